#include "checker/shell/StartDlg.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "checker/shell/TrovCheckerApp.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/ScreenFit.h"
#include "platform/qt/Translations.h"

CStartDlg::CStartDlg(CTrovCheckerApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
    setObjectName("start130");
    setWindowTitle(AfxTr("構造入力準備チェッカー プロジェクトファイル"));
    m_new = new CIconButton(AfxTr("新規ファイル"), this);
    m_new->setObjectName("1002");
    m_open = new CIconButton(AfxTr("既存のファイルを開く"), this);
    m_open->setObjectName("1003");
    m_recent = new CIconButton(AfxTr("履歴から開く"), this);
    m_recent->setObjectName("1007");
    m_about = new QPushButton(AfxTr("バージョン情報"), this);
    m_about->setObjectName("1010");
    m_new->SetIcon(IDI_NEW_FILE, 24, 24);
    m_open->SetIcon(IDI_OPEN_FILE, 24, 24);
    m_recent->SetIcon(IDI_OPEN_FILE, 16, 16);
    m_recent->SetIconTextGap(-5);
    m_recent->setEnabled(false);
    for (CIconButton* b : {m_new, m_open})
        b->setMinimumSize(200, 40);
    m_recent->setMinimumSize(120, 26);

    m_list = new QTreeWidget(this);
    m_list->setObjectName("1006");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({AfxTr("ファイル"), AfxTr("フォルダ")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 250);
    m_list->setMinimumSize(380, 140);
    m_list->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_new);
    top->addWidget(m_open);
    auto* recentRow = new QHBoxLayout;
    recentRow->addStretch();
    recentRow->addWidget(m_recent);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_about);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list);
    layout->addLayout(recentRow);
    layout->addLayout(bottom);

    connect(m_new, &QPushButton::clicked, this, &CStartDlg::OnNew);
    connect(m_open, &QPushButton::clicked, this, &CStartDlg::OnOpen);
    connect(m_recent, &QPushButton::clicked, this, &CStartDlg::OnOpenRecent);
    connect(m_about, &QPushButton::clicked, &app, &CTrovCheckerApp::OnAppAbout);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CStartDlg::OnOpenRecent);
    FillList();
}

void CStartDlg::FillList() {
    m_list->clear();
    for (const QString& path : m_app.GetRecentFiles()) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        auto* item = new QTreeWidgetItem(
            {info.completeBaseName(), QDir::toNativeSeparators(info.absolutePath())});
        item->setToolTip(1, QDir::toNativeSeparators(path));
        m_list->addTopLevelItem(item);
    }
}

bool CStartDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::FocusIn)
        m_recent->setEnabled(true);
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QTreeWidgetItem* item = m_list->currentItem();
        // Without this the dialog's default button, New, would take the key.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && item && item->isSelected()) {
            OnOpenRecent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CStartDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!parentWidget() || !parentWidget()->isVisible())
        AfxCentreWindow(*this);
}

void CStartDlg::OnNew() {
    m_app.OnFileNew();
    done(m_app.HasDocument() ? QDialog::Accepted : QDialog::Rejected);
}

void CStartDlg::OnOpen() {
    m_app.OnFileOpen();
    done(m_app.HasDocument() ? QDialog::Accepted : QDialog::Rejected);
}

void CStartDlg::OnOpenRecent() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (m_app.OpenRecentFile(row) && m_app.HasDocument()) {
        accept();
        return;
    }
    FillList();
}
