#pragma once
// The application object of the window program: the window-free core, the
// profile with its recent-file list, the main window and the file commands.
#include <functional>
#include <memory>

#include <QObject>
#include <QSettings>
#include <QStringList>

#include "checker/core/TrovCheckerCore.h"
#include "checker/shell/Export.h"
#include "platform/qt/QtUserInterface.h"

class CMainFrame;
class CTrovCheckerView;

/// Where the file names of the file commands come from: the file dialogs,
/// or a test's answers. Each returns "" for a cancelled choice.
struct CFileChoosers {
    std::function<QString(QWidget*)> hostProject;                  ///< dialog 131, "*.rvp"
    std::function<QString(QWidget*)> openDocument;                 ///< "*.trov" to open
    std::function<QString(QWidget*, const QString&)> saveDocument; ///< "*.trov" to write
};

/// The program's translations, compiled into this library (base name for
/// AfxInstallTranslations).
inline constexpr const char* kTrovTranslations = ":/i18n/trovchecker";

class CHECKER_SHELL_API CTrovCheckerApp : public QObject {
    Q_OBJECT
public:
    /// Number of entries of the recent-file list.
    static constexpr int kRecentFiles = 5;

    /// `settings` (not owned; null: the user's profile under "Talvane and
    /// Associates"/"TrovChecker") keeps the recent-file list. Installs the
    /// Qt user interface for the application's lifetime.
    explicit CTrovCheckerApp(QSettings* settings = nullptr);
    ~CTrovCheckerApp() override;

    /// The start: main window, then the start dialog unless `args` name a
    /// document (which is opened), then the window is shown and the host's
    /// version checked when `checkHost`. FALSE when the start dialog ends
    /// without a document or the named document cannot be opened: the
    /// program then ends.
    BOOL InitInstance(const QStringList& args, bool checkHost = true);

    CTrovCheckerCore& GetCore() { return m_core; }
    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    CTrovCheckerView* GetView() const;
    /// Whether a document was made or opened (the start dialog's question).
    bool HasDocument() const { return m_bHasDocument; }

    // File commands; each returns whether it produced or kept a document.
    BOOL OnFileNew();
    BOOL OnFileOpen();
    /// Opens `path`; on success it heads the recent-file list.
    BOOL OpenDocumentFile(const QString& path);
    /// Opens entry `index` of the recent-file list; an entry that fails to
    /// open is dropped from the list.
    BOOL OpenRecentFile(int index);
    BOOL OnFileSave();
    BOOL OnFileSaveAs();
    /// Asks to save a modified document: FALSE when the user cancels.
    BOOL SaveModified();
    void OnAppAbout();

    QStringList GetRecentFiles() const { return m_recent; }
    void AddToRecentFiles(const QString& path);

    /// "<title> - 構造入力準備チェッカー".
    QString GetWindowTitle() const;
    void UpdateTitle();

    void SetFileChoosers(CFileChoosers choosers) { m_choosers = std::move(choosers); }
    CQtUserInterface& GetUserInterface() { return m_ui; }

signals:
    void RecentFilesChanged();

private:
    void LoadRecentFiles();
    void SaveRecentFiles();
    void DocumentChanged();

    class CExcelNotice;
    std::unique_ptr<CExcelNotice> m_excelNotice;
    std::unique_ptr<QSettings> m_ownSettings;
    QSettings* m_settings;
    CQtUserInterface m_ui;
    CUserInterfaceScope m_uiScope{m_ui};
    CTrovCheckerCore m_core;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    QStringList m_recent;
    bool m_bHasDocument = false;
    CFileChoosers m_choosers;
};
