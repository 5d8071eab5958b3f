/*
 * Ties the window-free core to the window program. The constructor picks a settings store, builds
 * the main frame, registers it as the main window and hooks the core's loading notice and refresh
 * callback to the view. InitInstance then runs the start dialog or opens a named document, shows
 * the frame and may check the host. Every file command asks SaveModified first, then replaces or
 * writes the core's document and ends in DocumentChanged or UpdateTitle. A successful open or save
 * also moves the file to the head of the recent list, which is written back to the settings at
 * once and announced through RecentFilesChanged.
 */
#include "checker/shell/TrovCheckerApp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "checker/resources/CheckerStrings.h"
#include "checker/shell/AboutDlg.h"
#include "checker/shell/FileDialogs.h"
#include "checker/shell/HostVersion.h"
#include "checker/shell/MainFrame.h"
#include "checker/shell/ShellStrings.h"
#include "checker/shell/StartDlg.h"
#include "checker/shell/TrovCheckerView.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/Translations.h"

namespace {

// Settings group that holds the recent list as the keys File1, File2 and so on, up to
// kRecentFiles.
const char* const kRecentSection = "Recent File List";

} // namespace

/// The loading notice while the spreadsheet opens a workbook, through the
/// user interface in place (a test's recording one included).
class CTrovCheckerApp::CExcelNotice : public IExcelLoadingNotice {
public:
    void Show(const CString& fileName) override {
        AfxGetUserInterface().ShowLoading(AfxGetMainWindow(), fileName);
    }
    void Close() override { AfxGetUserInterface().CloseLoading(); }
};

CTrovCheckerApp::CTrovCheckerApp(QSettings* settings) {
    AfxSetAppName(TrovLoadString(IDS_APP_NAME));
    // Without a caller's store the app makes its own, and m_ownSettings keeps it alive for as long
    // as m_settings points at it.
    if (!settings) {
        m_ownSettings = std::make_unique<QSettings>(QStringLiteral("Talvane and Associates"),
                                                    QStringLiteral("TrovChecker"));
        settings = m_ownSettings.get();
    }
    m_settings = settings;
    // The frame must exist before it is registered as the main window and before the refresh
    // listener, which reaches the view through it.
    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    AfxSetMainWindow(m_pMainWnd.get());
    m_excelNotice = std::make_unique<CExcelNotice>();
    m_core.SetExcelLoadingNotice(m_excelNotice.get());
    // GetView is null once m_pMainWnd is gone, so the callback checks it before refreshing.
    m_core.SetRefreshListener([this] {
        if (CTrovCheckerView* view = GetView())
            view->OnUpdate();
    });
    // Reads the list and emits RecentFilesChanged before any start dialog can show it.
    LoadRecentFiles();
    UpdateTitle();
}

// Unhooks the core's callbacks and clears the main-window registration first, so nothing the core
// does later reaches the frame that is released last here.
CTrovCheckerApp::~CTrovCheckerApp() {
    m_core.SetRefreshListener({});
    m_core.SetExcelLoadingNotice(nullptr);
    AfxSetMainWindow(nullptr);
    m_pMainWnd.reset();
}

CTrovCheckerView* CTrovCheckerApp::GetView() const {
    return m_pMainWnd ? m_pMainWnd->GetView() : nullptr;
}

BOOL CTrovCheckerApp::InitInstance(const QStringList& args, bool checkHost) {
    // With no arguments the start dialog decides, parented to the frame that is not yet shown;
    // otherwise only the first argument is used, as a document path.
    if (args.isEmpty()) {
        CStartDlg start(*this, m_pMainWnd.get());
        if (start.exec() != QDialog::Accepted)
            return FALSE;
    } else if (!OpenDocumentFile(args.front())) {
        return FALSE;
    }
    // Reached only once a document exists, made by the start dialog or opened by OpenDocumentFile.
    m_pMainWnd->show();
    m_pMainWnd->RecalcLayout();
    if (checkHost) {
        try {
            CheckHostVersion(m_core); // an old host is reported; the start goes on
        } catch (const CUserException&) {
            return FALSE; // the host could not be started: the user was told
        } catch (const CException& e) {
            // Any other failure of the check is shown, and the start still succeeds.
            AfxMessageBox(e.what(), MB_OK | MB_ICONERROR);
        }
    }
    return TRUE;
}

// Missing or empty keys are skipped, so gaps close up. For example, with only File1 and File3 set
// the list has two entries and File3's path comes second.
void CTrovCheckerApp::LoadRecentFiles() {
    m_recent.clear();
    m_settings->beginGroup(kRecentSection);
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString path = m_settings->value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty())
            m_recent.append(path);
    }
    m_settings->endGroup();
    emit RecentFilesChanged();
}

void CTrovCheckerApp::SaveRecentFiles() {
    m_settings->beginGroup(kRecentSection);
    // An empty key inside the group removes every key of that group, so a list that shrank from
    // five entries to three leaves no stale File4 or File5 behind.
    m_settings->remove(QString());
    for (int i = 0; i < m_recent.size(); ++i)
        m_settings->setValue(QStringLiteral("File%1").arg(i + 1), m_recent[i]);
    m_settings->endGroup();
    // Pending changes are written to storage at once, and the signal lets listeners refill their
    // lists.
    m_settings->sync();
    emit RecentFilesChanged();
}

// Absolute paths make one file that is reached by two relative paths appear once. Example with the
// list A B C D E: adding C gives C A B D E, and adding a new F gives F A B C D, with E dropped by
// the trim.
void CTrovCheckerApp::AddToRecentFiles(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    m_recent.removeAll(full);
    m_recent.prepend(full);
    while (m_recent.size() > kRecentFiles)
        m_recent.removeLast();
    SaveRecentFiles();
}

QString CTrovCheckerApp::GetWindowTitle() const {
    // An untitled document shows the IDS_UNTITLED text; otherwise only the file name, without its
    // folder, comes before the program's translated title.
    const CString& path = m_core.GetDocument().GetPathName();
    const CString untitled = TrovLoadString(IDS_UNTITLED);
    const QString title =
        path.IsEmpty() ? ToQString(untitled) : QFileInfo(ToQString(path)).fileName();
    return QStringLiteral("%1 - %2").arg(title, AfxTr(kWindowTitle));
}

void CTrovCheckerApp::UpdateTitle() {
    if (m_pMainWnd)
        m_pMainWnd->setWindowTitle(GetWindowTitle());
}

// Records that a document exists, which HasDocument and SaveModified read, then refreshes the
// title and the form.
void CTrovCheckerApp::DocumentChanged() {
    m_bHasDocument = true;
    UpdateTitle();
    if (CTrovCheckerView* view = GetView())
        view->OnUpdate();
}

// There is nothing to ask before any document was made or opened, or when it is unchanged. Yes
// saves, and a failed or cancelled save counts as a cancel. No discards the changes, and Cancel or
// a closed box stops the caller.
BOOL CTrovCheckerApp::SaveModified() {
    if (!m_bHasDocument || !m_core.GetDocument().IsModified())
        return TRUE;
    const CString format = TrovLoadString(IDS_SAVE_CHANGES);
    // The prompt names only the part of the window title before " - ".
    const QString title = GetWindowTitle().section(QStringLiteral(" - "), 0, 0);
    CString prompt;
    prompt.Format(format.GetString(), title.toUtf8().constData());
    switch (AfxMessageBox(prompt.GetString(), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return OnFileSave();
    case IDNO:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CTrovCheckerApp::OnFileNew() {
    if (!SaveModified())
        return FALSE;
    // The test's chooser is used instead of the dialog when one is set.
    const QString project = m_choosers.hostProject ? m_choosers.hostProject(m_pMainWnd.get())
                                                   : ChooseHostProjectFile(m_pMainWnd.get());
    // Only a null string means cancelled; an empty string that is not null goes on.
    if (project.isNull())
        return FALSE; // cancelled
    // A typed path counts from the working folder; an empty one is passed on
    // and fails to open like any wrong path.
    const QString full = project.isEmpty() ? project : QFileInfo(project).absoluteFilePath();
    try {
        // FALSE from the core ends the command with nothing shown here. CUserException means the
        // user was already told, and any other failure is shown.
        if (!m_core.NewDocument(FromQString(full)))
            return FALSE;
    } catch (const CUserException&) {
        return FALSE;
    } catch (const CException& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // The host was only needed for its lists.
    m_core.QuitHost();
    DocumentChanged();
    return TRUE;
}

BOOL CTrovCheckerApp::OnFileOpen() {
    if (!SaveModified())
        return FALSE;
    const QString path = m_choosers.openDocument ? m_choosers.openDocument(m_pMainWnd.get())
                                                 : ChooseDocumentToOpen(m_pMainWnd.get());
    // An empty path covers both a cancelled chooser and an empty answer.
    if (path.isEmpty())
        return FALSE;
    return OpenDocumentFile(path);
}

BOOL CTrovCheckerApp::OpenDocumentFile(const QString& path) {
    // The file is read into a new document first, and only a successful read replaces the core's
    // document, so a failed open keeps the current one.
    auto doc = std::make_unique<CTrovCheckerDoc>();
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!doc->OnOpenDocument(FromQString(full)))
        return FALSE;
    m_core.SetDocument(std::move(doc));
    AddToRecentFiles(full);
    DocumentChanged();
    return TRUE;
}

BOOL CTrovCheckerApp::OpenRecentFile(int index) {
    if (index < 0 || index >= m_recent.size())
        return FALSE;
    // The path is copied before SaveModified, which may save and so reorder m_recent through
    // AddToRecentFiles; the index could then point at another entry.
    const QString path = m_recent[index];
    if (!SaveModified())
        return FALSE;
    if (OpenDocumentFile(path))
        return TRUE;
    // Every copy of a path that no longer opens is removed, and the shorter list is written back.
    m_recent.removeAll(path);
    SaveRecentFiles();
    return FALSE;
}

BOOL CTrovCheckerApp::OnFileSave() {
    CTrovCheckerDoc& doc = m_core.GetDocument();
    // A document that was never saved goes to Save As to get a name.
    if (doc.GetPathName().IsEmpty())
        return OnFileSaveAs();
    if (!doc.OnSaveDocument(doc.GetPathName()))
        return FALSE;
    AddToRecentFiles(ToQString(doc.GetPathName()));
    UpdateTitle();
    return TRUE;
}

BOOL CTrovCheckerApp::OnFileSaveAs() {
    CTrovCheckerDoc& doc = m_core.GetDocument();
    QString suggestion = ToQString(doc.GetPathName());
    // Example: a project /work/bridge.rvp with no document path suggests /work/bridge.trov.
    // completeBaseName keeps inner dots, so a.b.rvp gives a.b.trov.
    if (suggestion.isEmpty() && !doc.m_strProjectPath.IsEmpty()) {
        const QFileInfo project(ToQString(doc.m_strProjectPath));
        suggestion = project.absolutePath() + "/" + project.completeBaseName() + ".trov";
    }
    const QString path = m_choosers.saveDocument
                             ? m_choosers.saveDocument(m_pMainWnd.get(), suggestion)
                             : ChooseDocumentToSave(m_pMainWnd.get(), suggestion);
    if (path.isEmpty())
        return FALSE;
    if (!doc.OnSaveDocument(FromQString(path)))
        return FALSE;
    AddToRecentFiles(path);
    UpdateTitle();
    return TRUE;
}

void CTrovCheckerApp::OnAppAbout() {
    // The box is parented to the open modal dialog when there is one, such as the start dialog, so
    // it stacks above it; otherwise it goes on the frame.
    CAboutDlg about(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                      : m_pMainWnd.get());
    about.exec();
}
