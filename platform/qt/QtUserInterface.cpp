/*
 * The Qt side of the user-interface service. It builds message boxes from MB_ flags, keeps a
 * nested wait cursor, runs progress through CDialogProgress over the progress dialog's free
 * functions, forwards the loading notice and the warning dialog, tracks the main window and
 * installs Qt's own Japanese texts.
 */
#include "platform/qt/QtUserInterface.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>

#include "platform/qt/LoadDlg.h"
#include "platform/qt/ProgressDlg.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/Translations.h"
#include "platform/qt/WarningDlg.h"

namespace {

// QPointer turns null when the window is destroyed, so AfxGetMainWindow returns null rather than a
// dangling pointer.
QPointer<QWidget> g_mainWindow;

/// The dialog's own progress functions behind the interface of the checks.
class CDialogProgress : public IProgress {
public:
    // Only the object created while no dialog existed closes it, so a nested BeginProgress ending
    // leaves the outer run's dialog open.
    explicit CDialogProgress(bool owner) : m_bOwner(owner) {}
    ~CDialogProgress() override {
        if (m_bOwner)
            CloseProgress();
    }
    void SetRange(int lower, int upper) override { SetProgressRange(lower, upper, 1); }
    // This only moves forward: at 3, SetPos(6) steps three times and a lower target does nothing.
    // Breaking when a step does not move the bar, at high or with a zero step, prevents an endless
    // loop.
    void SetPos(int pos) override {
        if (CProgressDlg* dlg = GetProgress()) {
            // Position through steps of one from the start keeps the estimate.
            while (dlg->GetPos() < pos) {
                const int before = dlg->GetPos();
                dlg->Step();
                if (dlg->GetPos() == before)
                    break;
            }
        }
    }
    void StepIt() override { StepProgress(); }
    void SetText(const CString& text) override { SetProgressMessage(text); }
    // Polling consumes the request, so each press is reported once.
    bool IsCancelled() override { return PollProgressCancel() != FALSE; }

private:
    bool m_bOwner;
};

struct ButtonSpec {
    const char* text;
    int id;
    QMessageBox::ButtonRole role;
};

// Texts are translated through AfxTr when the buttons are added; any unlisted type gets a single
// OK.
std::vector<ButtonSpec> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{"OK", IDOK, QMessageBox::AcceptRole},
                {"キャンセル", IDCANCEL, QMessageBox::RejectRole}};
    case MB_ABORTRETRYIGNORE:
        return {{"中止(&A)", IDABORT, QMessageBox::RejectRole},
                {"再試行(&R)", IDRETRY, QMessageBox::AcceptRole},
                {"無視(&I)", IDIGNORE, QMessageBox::AcceptRole}};
    case MB_YESNOCANCEL:
        return {{"はい(&Y)", IDYES, QMessageBox::YesRole},
                {"いいえ(&N)", IDNO, QMessageBox::NoRole},
                {"キャンセル", IDCANCEL, QMessageBox::RejectRole}};
    case MB_YESNO:
        return {{"はい(&Y)", IDYES, QMessageBox::YesRole},
                {"いいえ(&N)", IDNO, QMessageBox::NoRole}};
    case MB_RETRYCANCEL:
        return {{"再試行(&R)", IDRETRY, QMessageBox::AcceptRole},
                {"キャンセル", IDCANCEL, QMessageBox::RejectRole}};
    default:
        return {{"OK", IDOK, QMessageBox::AcceptRole}};
    }
}

} // namespace

bool AfxInstallJapaneseQtTexts() {
    if (!qApp)
        return false;
    // With qApp as parent, the translator lives as long as the application; a file that fails to
    // load is deleted and false is returned.
    auto* translator = new QTranslator(qApp); // lives as long as the application
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QWidget* AfxGetMainWindow() {
    return g_mainWindow.data();
}

void AfxSetMainWindow(QWidget* window) {
    g_mainWindow = window;
}

int CQtUserInterface::MessageBox(const CString& text, const CString& caption, UINT type) {
    QString body = ToQString(text);
    // Removing carriage returns turns CRLF breaks into single line breaks.
    body.remove(QLatin1Char('\r'));
    QMessageBox box(AfxGetMainWindow());
    box.setWindowTitle(caption.IsEmpty() ? ToQString(AfxGetAppName()) : ToQString(caption));
    box.setText(body);
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const int defaultId = DefaultButtonOf(type);
    std::vector<std::pair<QAbstractButton*, int>> ids;
    QAbstractButton* escape = nullptr;
    for (const ButtonSpec& spec : ButtonsOf(type)) {
        QPushButton* button = box.addButton(AfxTr(spec.text), spec.role);
        ids.emplace_back(button, spec.id);
        if (spec.id == defaultId)
            box.setDefaultButton(button);
        // Escape answers Cancel, else No, else the single OK.
        if (spec.id == IDCANCEL || (spec.id == IDNO && !escape) || (type & MB_TYPEMASK) == MB_OK)
            escape = button;
    }
    box.setEscapeButton(escape);
    box.exec();
    // When the clicked button is none of the added ones, the default button's id is returned.
    for (const auto& [button, id] : ids)
        if (box.clickedButton() == button)
            return id;
    return defaultId;
}

void CQtUserInterface::BeginWaitCursor() {
    // A depth counter makes nested Begin/End pairs push one override cursor; an End without a
    // matching Begin is ignored.
    if (m_waitDepth++ == 0 && qApp)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtUserInterface::EndWaitCursor() {
    if (m_waitDepth == 0)
        return;
    if (--m_waitDepth == 0 && qApp)
        QApplication::restoreOverrideCursor();
}

bool CQtUserInterface::SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    // Returns false with no main window or no handler, and otherwise the handler's own result.
    if (!AfxGetMainWindow() || !m_handler)
        return false;
    return m_handler(message, wParam, lParam);
}

std::unique_ptr<IProgress> CQtUserInterface::BeginProgress(const CString& title) {
    // Ownership is decided before CreateProgress, which returns an existing dialog unchanged; the
    // title is set on either dialog.
    const bool owner = GetProgress() == nullptr;
    CreateProgress();
    SetProgressTitle(title);
    return std::make_unique<CDialogProgress>(owner);
}

void CQtUserInterface::ShowLoading(void* parent, const CString& text) {
    // The leading :: reaches the free function rather than this member of the same name.
    SetLoadingText(::ShowLoading(static_cast<QWidget*>(parent)), ToQString(text));
}

void CQtUserInterface::CloseLoading() {
    ::CloseLoading();
}

int CQtUserInterface::WarningBox(const CString& text, const CString& caption, BOOL cancel) {
    CWarningDlg dlg(ToQString(text), ToQString(caption), cancel != FALSE, AfxGetMainWindow());
    // Any result other than Accepted counts as IDCANCEL.
    return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
