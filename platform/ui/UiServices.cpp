/*
 * Implements the user-interface services: the process-wide interface switch, the default-button
 * table, and the console and recording interfaces with their progress objects. AfxGetUserInterface
 * reads an atomic pointer and falls back to a console interface built on first use when the
 * pointer is null. AfxSetUserInterface swaps the pointer and hands back the old one, which
 * CUserInterfaceScope puts back. Both AfxMessageBox overloads go through whatever interface is
 * installed, so a test that installs the recording one sees every prompt and answers it from its
 * queue.
 */
#include "platform/ui/UiServices.h"

#include <atomic>
#include <cstdio>

#include "platform/core/Resources.h"

IProgress::~IProgress() = default;
IUserInterface::~IUserInterface() = default;

void IUserInterface::ShowLoading(void*, const CString&) {}

void IUserInterface::CloseLoading() {}

// Any answer other than IDCANCEL becomes IDOK, and IDCANCEL counts only when Cancel was offered;
// an interface that answers IDNO therefore yields IDOK here.
int IUserInterface::WarningBox(const CString& text, const CString& caption, BOOL cancel) {
    const int answer = MessageBox(text, caption, (cancel ? MB_OKCANCEL : MB_OK) | MB_ICONWARNING);
    return cancel && answer == IDCANCEL ? IDCANCEL : IDOK;
}

// Each call adds its text, even when the notice is already shown; the parent handle is ignored.
void CRecordingUserInterface::ShowLoading(void*, const CString& text) {
    m_loadingTexts.push_back(text);
    m_loadingShown = true;
}

// Rows are indexed by the button kind (the low nibble) and columns by the default-button number
// (bits 8 to 11). For MB_YESNO | MB_DEFBUTTON2 = 0x0104, kind is 4 and which is 1, giving IDNO.
int DefaultButtonOf(UINT type) {
    static constexpr int buttons[][3] = {
        {IDOK, IDOK, IDOK},            // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},    // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},           // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL}, // MB_RETRYCANCEL
    };
    UINT kind = type & MB_TYPEMASK;
    // Kinds without a row, such as 0x000E, are answered as a plain OK box.
    if (kind > MB_RETRYCANCEL)
        kind = MB_OK;
    UINT which = (type & MB_DEFMASK) >> 8;
    // The mask lets through values up to 15, but only the first three buttons exist, so anything
    // else means the first button.
    if (which > 2)
        which = 0;
    return buttons[kind][which];
}

namespace {

// Keeps no state; the console display never reports a cancel.
class ConsoleProgress : public IProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void StepIt() override {}
    void SetText(const CString&) override {}
    bool IsCancelled() override { return false; }
};

// Steps are counted on the owning interface rather than here, so every display it opens adds to
// one count, and the owner must outlive the display.
class RecordingProgress : public IProgress {
public:
    explicit RecordingProgress(CRecordingUserInterface& owner) : m_owner(owner) {}
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void StepIt() override { ++m_owner.m_progressSteps; }
    void SetText(const CString&) override {}
    // With m_cancelAfterSteps = 2 this is false after 0 and 1 steps and true from the second step
    // on; a value of 0 cancels before any step.
    bool IsCancelled() override {
        return m_owner.m_cancelAfterSteps >= 0 &&
               m_owner.m_progressSteps >= m_owner.m_cancelAfterSteps;
    }

private:
    CRecordingUserInterface& m_owner;
};

// A function-local static, built on the first call that finds no interface installed.
CConsoleUserInterface& ConsoleInterface() {
    static CConsoleUserInterface ui;
    return ui;
}

// Null means no interface is installed and the console one answers.
std::atomic<IUserInterface*> g_ui{nullptr};

CString& AppName() {
    static CString name;
    return name;
}

} // namespace

// An empty caption falls back to the application name; when that is empty too, only the text is
// printed.
int CConsoleUserInterface::MessageBox(const CString& text, const CString& caption, UINT type) {
    const CString& title = caption.IsEmpty() ? AfxGetAppName() : caption;
    if (title.IsEmpty())
        std::fprintf(stderr, "%s\n", text.GetString());
    else
        std::fprintf(stderr, "%s: %s\n", title.GetString(), text.GetString());
    return DefaultButtonOf(type);
}

std::unique_ptr<IProgress> CConsoleUserInterface::BeginProgress(const CString&) {
    return std::make_unique<ConsoleProgress>();
}

// Queued answers are taken front first and returned as given, without checking that they fit the
// box type.
int CRecordingUserInterface::MessageBox(const CString& text, const CString& caption, UINT type) {
    m_messages.push_back({text, caption, type});
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    }
    return DefaultButtonOf(type);
}

// Without a main window the message is neither recorded nor sent.
bool CRecordingUserInterface::SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hasMainWindow)
        return false;
    m_mainWindowMessages.push_back({message, wParam, lParam});
    return true;
}

std::unique_ptr<IProgress> CRecordingUserInterface::BeginProgress(const CString& title) {
    m_progressTitles.push_back(title);
    return std::make_unique<RecordingProgress>(*this);
}

IUserInterface& AfxGetUserInterface() {
    IUserInterface* ui = g_ui.load();
    return ui ? *ui : ConsoleInterface();
}

IUserInterface* AfxSetUserInterface(IUserInterface* ui) {
    IUserInterface* previous = g_ui.exchange(ui);
    return previous;
}

// The help id is ignored, and the empty caption makes the interface use the application name.
int AfxMessageBox(const char* text, UINT type, UINT) {
    return AfxGetUserInterface().MessageBox(CString(text), CString(), type);
}

// When the id is unknown the box shows whatever text AfxLoadString left behind; the string tests
// show that text is empty.
int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
    CString text;
    AfxLoadString(idPrompt, text);
    return AfxMessageBox(text.GetString(), type, helpId);
}

const CString& AfxGetAppName() {
    return AppName();
}
void AfxSetAppName(const CString& name) {
    AppName() = name;
}
