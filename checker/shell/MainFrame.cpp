#include "checker/shell/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "checker/resources/CheckerStrings.h"
#include "checker/shell/TrovCheckerApp.h"
#include "checker/shell/TrovCheckerView.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/Translations.h"

namespace {

/// The status text of a command: the first line of its string.
QString StatusText(UINT id) {
    return QString::fromUtf8(TrovLoadString(id).GetString()).section('\n', 0, 0);
}

/// The tool tip of a command: the second line of its string.
QString ToolTip(UINT id) {
    return QString::fromUtf8(TrovLoadString(id).GetString()).section('\n', 1, 1);
}

} // namespace

CMainFrame::CMainFrame(CTrovCheckerApp& app) : m_app(app) {
    setObjectName("mainframe");
    // Caption and system menu only: no resize, no minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setWindowIcon(AfxLoadIcon(IDR_MAINFRAME));

    m_fileMenu = menuBar()->addMenu(AfxTr("ﾌｧｲﾙ(&F)"));
    AddCommand(m_fileMenu, ID_FILE_NEW, "新規作成(&N)")->setShortcut(QKeySequence("Ctrl+N"));
    AddCommand(m_fileMenu, ID_FILE_OPEN, "開く(&O)...")->setShortcut(QKeySequence("Ctrl+O"));
    AddCommand(m_fileMenu, ID_FILE_SAVE, "上書き保存(&S)")->setShortcut(QKeySequence("Ctrl+S"));
    AddCommand(m_fileMenu, ID_FILE_SAVE_AS, "名前を付けて保存(&A)...");
    m_fileMenu->addSeparator();
    m_recentPlaceholder = m_fileMenu->addAction(AfxTr("最近使ったﾌｧｲﾙ"));
    m_recentPlaceholder->setEnabled(false);
    m_recentEnd = m_fileMenu->addSeparator();
    AddCommand(m_fileMenu, ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)");

    QMenu* viewMenu = menuBar()->addMenu(AfxTr("表示(&V)"));
    QAction* toolBarAction = AddCommand(viewMenu, ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)");
    QAction* statusBarAction = AddCommand(viewMenu, ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)");
    QMenu* helpMenu = menuBar()->addMenu(AfxTr("ﾍﾙﾌﾟ(&H)"));
    AddCommand(helpMenu, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");

    // Accelerators without a menu entry.
    QAction* print = AddCommand(nullptr, ID_FILE_PRINT, "印刷");
    print->setShortcut(QKeySequence("Ctrl+P"));
    AddCommand(nullptr, ID_FILE_PRINT_PREVIEW, "印刷ﾌﾟﾚﾋﾞｭｰ");
    AddCommand(nullptr, ID_FILE_PRINT_SETUP, "印刷設定");
    AddCommand(nullptr, ID_FILE_PRINT_DIRECT, "直接印刷");
    AddEditCommands();

    m_toolBar = addToolBar(AfxTr("ﾂｰﾙ ﾊﾞｰ"));
    m_toolBar->setObjectName("toolbar128");
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(true);
    m_actions[ID_FILE_NEW]->setIcon(AfxLoadIcon(IDI_NEW_FILE));
    m_actions[ID_FILE_OPEN]->setIcon(AfxLoadIcon(IDI_OPEN_FILE));
    m_actions[ID_FILE_SAVE]->setIcon(AfxLoadIcon(IDI_SAVE_FILE));
    m_actions[ID_APP_ABOUT]->setIcon(AfxLoadIcon(IDR_MAINFRAME));
    m_toolBar->addAction(m_actions[ID_FILE_NEW]);
    m_toolBar->addAction(m_actions[ID_FILE_OPEN]);
    m_toolBar->addAction(m_actions[ID_FILE_SAVE]);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actions[ID_APP_ABOUT]);

    // Idle, the status bar says so; a menu's status tips are cleared with an
    // empty message when it closes.
    statusBar()->showMessage(AfxTr("ﾚﾃﾞｨ"));
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty())
            statusBar()->showMessage(AfxTr("ﾚﾃﾞｨ"));
    });
    for (const char* indicator : {"KANA", "CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(indicator), this);
        label->setEnabled(false); // the lock states are not known portably
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        statusBar()->addPermanentWidget(label);
    }

    toolBarAction->setCheckable(true);
    toolBarAction->setChecked(true);
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);
    connect(toolBarAction, &QAction::toggled, this, [this](bool on) {
        m_toolBar->setVisible(on);
        RecalcLayout();
    });
    connect(statusBarAction, &QAction::toggled, this, [this](bool on) {
        statusBar()->setVisible(on);
        RecalcLayout();
    });

    m_view = new CTrovCheckerView(app, this);
    setCentralWidget(m_view);

    connect(m_actions[ID_FILE_NEW], &QAction::triggered, &app, [&app] { app.OnFileNew(); });
    connect(m_actions[ID_FILE_OPEN], &QAction::triggered, &app, [&app] { app.OnFileOpen(); });
    connect(m_actions[ID_FILE_SAVE], &QAction::triggered, &app, [&app] { app.OnFileSave(); });
    connect(m_actions[ID_FILE_SAVE_AS], &QAction::triggered, &app, [&app] { app.OnFileSaveAs(); });
    connect(m_actions[ID_APP_ABOUT], &QAction::triggered, &app, [&app] { app.OnAppAbout(); });
    connect(m_actions[ID_APP_EXIT], &QAction::triggered, this, &QWidget::close);
    connect(print, &QAction::triggered, m_view, &CTrovCheckerView::OnFilePrint);
    connect(m_actions[ID_FILE_PRINT_PREVIEW], &QAction::triggered, m_view,
            &CTrovCheckerView::OnFilePrintPreview);
    connect(m_actions[ID_FILE_PRINT_SETUP], &QAction::triggered, m_view,
            &CTrovCheckerView::OnFilePrintSetup);
    connect(m_actions[ID_FILE_PRINT_DIRECT], &QAction::triggered, m_view,
            &CTrovCheckerView::OnFilePrintDirect);
    connect(&app, &CTrovCheckerApp::RecentFilesChanged, this, &CMainFrame::UpdateRecentFiles);

    app.GetUserInterface().SetMainWindowHandler([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMainWindowMessage(message, wParam, lParam);
    });
    UpdateRecentFiles();
    RecalcLayout();
}

CMainFrame::~CMainFrame() {
    m_app.GetUserInterface().SetMainWindowHandler({});
}

QAction* CMainFrame::AddCommand(QMenu* menu, UINT id, const char* text) {
    auto* action = new QAction(AfxTr(text), this);
    action->setObjectName(QString::number(id));
    action->setStatusTip(StatusText(id));
    const QString tip = ToolTip(id);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    if (menu)
        menu->addAction(action);
    else
        addAction(action); // shortcut only
    m_actions[id] = action;
    return action;
}

void CMainFrame::AddEditCommands() {
    struct Edit {
        UINT id;
        const char* text;
        QKeySequence keys[2];
        void (*act)(QLineEdit&);
    };
    const Edit edits[] = {
        {ID_EDIT_UNDO,
         "元に戻す",
         {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")},
         [](QLineEdit& f) { f.undo(); }},
        {ID_EDIT_CUT,
         "切り取り",
         {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")},
         [](QLineEdit& f) { f.cut(); }},
        {ID_EDIT_COPY,
         "コピー",
         {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")},
         [](QLineEdit& f) { f.copy(); }},
        {ID_EDIT_PASTE,
         "貼り付け",
         {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")},
         [](QLineEdit& f) { f.paste(); }},
    };
    for (const Edit& edit : edits) {
        QAction* action = AddCommand(nullptr, edit.id, edit.text);
        action->setShortcuts({edit.keys[0], edit.keys[1]});
        // The edit commands act on the text field that has the focus, as
        // the field's own keys would.
        connect(action, &QAction::triggered, this, [act = edit.act] {
            if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                act(*field);
        });
    }
    QAction* next = AddCommand(nullptr, ID_NEXT_PANE, "次のﾍﾟｲﾝ");
    next->setShortcut(QKeySequence(Qt::Key_F6));
    connect(next, &QAction::triggered, this, [this] { SwitchPane(+1); });
    QAction* previous = AddCommand(nullptr, ID_PREV_PANE, "前のﾍﾟｲﾝ");
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previous, &QAction::triggered, this, [this] { SwitchPane(-1); });
}

void CMainFrame::SwitchPane(int step) {
    // The panes of the frame: the tool bar and the form.
    std::vector<QWidget*> panes;
    if (m_toolBar->isVisible())
        panes.push_back(m_toolBar);
    panes.push_back(m_view);
    const QWidget* focus = QApplication::focusWidget();
    int current = static_cast<int>(panes.size()) - 1;
    for (int i = 0; i < static_cast<int>(panes.size()); ++i)
        if (focus && (focus == panes[i] || panes[i]->isAncestorOf(focus)))
            current = i;
    const int n = static_cast<int>(panes.size());
    QWidget* target = panes[static_cast<size_t>(((current + step) % n + n) % n)];
    // A pane takes the focus on its first control that accepts it.
    QWidget* first = target;
    for (QWidget* w = target->nextInFocusChain(); w && w != target; w = w->nextInFocusChain()) {
        if (target->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    }
    first->setFocus(Qt::ShortcutFocusReason);
}

QAction* CMainFrame::GetAction(UINT id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::RecalcLayout() {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    setFixedSize(sizeHint());
}

void CMainFrame::UpdateRecentFiles() {
    for (QAction* a : m_recentActions) {
        m_fileMenu->removeAction(a);
        a->deleteLater();
    }
    m_recentActions.clear();
    const QStringList files = m_app.GetRecentFiles();
    m_recentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        const QString shown = QDir::toNativeSeparators(files[i]);
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), this);
        action->setObjectName(QString::number(ID_FILE_MRU_FILE1 + i));
        action->setStatusTip(StatusText(ID_FILE_MRU_FILE1));
        connect(action, &QAction::triggered, &m_app, [this, i] { m_app.OpenRecentFile(i); });
        m_fileMenu->insertAction(m_recentEnd, action);
        m_recentActions.push_back(action);
    }
}

bool CMainFrame::OnMainWindowMessage(UINT, WPARAM wParam, LPARAM) {
    const unsigned index = static_cast<unsigned>(wParam) & 0xffffu;
    const unsigned count = (static_cast<unsigned>(wParam) >> 16) & 0xffffu;
    statusBar()->showMessage(QStringLiteral("%1 / %2").arg(index + 1).arg(count));
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_app.SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}
