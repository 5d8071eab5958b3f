#pragma once
#include <memory>
#include <vector>

#include "platform/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

/// How code without windows reaches the user.
///
/// One `IUserInterface` is installed for the process: the console one by
/// default (messages to stderr, every question answered with its default
/// button), the Qt one under the application window, a recording one in
/// tests. All calls come from the thread that runs the command.

// Message box buttons (low nibble), icons and default button.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// The default button of a message box type: what a user who only presses
/// Enter would answer.
PLATFORM_API int DefaultButtonOf(UINT type);

/// A long operation's view of its progress display. `IsCancelled` is polled
/// once per unit of work; it is also the place where a window stays responsive.
class PLATFORM_API IProgress {
public:
    virtual ~IProgress();
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void StepIt() = 0;
    virtual void SetText(const CString& text) = 0;
    virtual bool IsCancelled() = 0;
};

class PLATFORM_API IUserInterface {
public:
    virtual ~IUserInterface();
    /// Shows a message; returns the button pressed (IDOK, IDCANCEL, IDYES, ...).
    /// An empty caption means the application's name.
    virtual int MessageBox(const CString& text, const CString& caption, UINT type) = 0;
    /// Nested calls count; the cursor returns when the count is back at 0.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    /// Sends `message` synchronously to the main window. Returns false when
    /// there is no main window (nothing is sent).
    virtual bool SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    /// Opens a progress display titled `title`; the display closes when the
    /// returned object is destroyed. Never null.
    virtual std::unique_ptr<IProgress> BeginProgress(const CString& title) = 0;
    /// Shows the loading notice ("読み込み中...") with `text`, usually a
    /// file name, owned by `parent` (a window handle of the window layer;
    /// null: the main window); when it is shown already, only its text
    /// changes. Without windows nothing is shown.
    virtual void ShowLoading(void* parent, const CString& text);
    /// Closes the loading notice; nothing when none is shown.
    virtual void CloseLoading();
    /// The warning box: `text` with OK, and Cancel when `cancel`; `caption`
    /// empty means the application's name. Returns IDOK or IDCANCEL. The
    /// default is a message box with the warning icon.
    virtual int WarningBox(const CString& text, const CString& caption, BOOL cancel);
};

/// The installed interface (the console one unless another was installed).
PLATFORM_API IUserInterface& AfxGetUserInterface();
/// Installs `ui` (not owned; must outlive its use) and returns the previous
/// one; null restores the console interface.
PLATFORM_API IUserInterface* AfxSetUserInterface(IUserInterface* ui);

/// Installs an interface for the lifetime of the guard (tests, windows).
class PLATFORM_API CUserInterfaceScope {
public:
    explicit CUserInterfaceScope(IUserInterface& ui) : m_previous(AfxSetUserInterface(&ui)) {}
    ~CUserInterfaceScope() { AfxSetUserInterface(m_previous); }
    CUserInterfaceScope(const CUserInterfaceScope&) = delete;
    CUserInterfaceScope& operator=(const CUserInterfaceScope&) = delete;

private:
    IUserInterface* m_previous;
};

/// Shows the loading notice for its lifetime (see IUserInterface::ShowLoading).
class PLATFORM_API CLoadingNotice {
public:
    CLoadingNotice(void* parent, const CString& text) {
        AfxGetUserInterface().ShowLoading(parent, text);
    }
    ~CLoadingNotice() { AfxGetUserInterface().CloseLoading(); }
    CLoadingNotice(const CLoadingNotice&) = delete;
    CLoadingNotice& operator=(const CLoadingNotice&) = delete;
};

/// The message box of the framework; the caption is the application's name.
PLATFORM_API int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
/// The same with the text of string resource `idPrompt`.
PLATFORM_API int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = 0);

/// The application's name (captions, settings): "" until set.
PLATFORM_API const CString& AfxGetAppName();
PLATFORM_API void AfxSetAppName(const CString& name);

/// Shows the wait cursor for its lifetime.
class PLATFORM_API CWaitCursor {
public:
    CWaitCursor() { AfxGetUserInterface().BeginWaitCursor(); }
    ~CWaitCursor() { AfxGetUserInterface().EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};

/// The console interface: messages to stderr, the default button answered.
class PLATFORM_API CConsoleUserInterface : public IUserInterface {
public:
    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool SendToMainWindow(UINT, WPARAM, LPARAM) override { return false; }
    std::unique_ptr<IProgress> BeginProgress(const CString& title) override;
};

/// Records every message and answers with queued buttons (then the default
/// button); used by tests to assert what the user was told.
class PLATFORM_API CRecordingUserInterface : public IUserInterface {
public:
    struct Message {
        CString text;
        CString caption;
        UINT type;
    };
    struct MainWindowMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    void BeginWaitCursor() override { ++m_waitDepth; }
    void EndWaitCursor() override { --m_waitDepth; }
    bool SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::unique_ptr<IProgress> BeginProgress(const CString& title) override;
    void ShowLoading(void* parent, const CString& text) override;
    void CloseLoading() override { m_loadingShown = false; }

    std::vector<Message> m_messages;
    /// Loading notice: every text shown, and whether it is shown now.
    std::vector<CString> m_loadingTexts;
    bool m_loadingShown = false;
    std::vector<int> m_answers; ///< consumed from the front
    bool m_hasMainWindow = false;
    std::vector<MainWindowMessage> m_mainWindowMessages;
    int m_waitDepth = 0;
    /// Progress: titles opened, steps taken, and the step after which
    /// `IsCancelled` starts answering true (-1: never).
    std::vector<CString> m_progressTitles;
    int m_progressSteps = 0;
    int m_cancelAfterSteps = -1;
};
