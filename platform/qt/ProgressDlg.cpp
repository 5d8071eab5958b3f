/*
 * A single progress dialog kept in g_progress, driven through free functions. CreateProgress makes
 * and shows it, SetProgressRange, StepProgress and the title and message setters update it, and
 * PollProgressCancel pumps events so a Cancel click sets a flag that it then reads and clears. The
 * caption shows a time estimate from FormatProgressTime, based on readings of a clock that tests
 * can replace. Once Cancel is pressed, the caption shows the cancelling text and estimates stop
 * replacing it.
 */
#include "platform/qt/ProgressDlg.h"

#include <ctime>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Resources.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/qt/Translations.h"
#include "platform/ui/UiServices.h"

namespace {

// These strings are registered under module "platform_qt" and read through AfxLoadString, so an
// installed translator applies to them.
const StringResource kStrings[] = {
    {IDS_PROGRESS_CANCELLED, "処理が中断されました。"},
    {IDS_PROGRESS_CANCELLING, "中断中．．．"},
    {IDS_PROGRESS_TIME, "残り約 %02d:%02d:%02d，経過 %02d:%02d:%02d"},
};
const CStringTableRegistration kRegistration("platform_qt", kStrings,
                                             static_cast<int>(std::size(kStrings)));

CProgressDlg* g_progress = nullptr;
ProgressClock g_clock;

// A clock installed by SetProgressClock wins; an empty std::function tests false and falls back to
// time().
std::int64_t Now() {
    return g_clock ? g_clock() : static_cast<std::int64_t>(std::time(nullptr));
}

QString Load(UINT id) {
    CString text;
    AfxLoadString(id, text);
    return QString::fromUtf8(text.GetString());
}

} // namespace

// Example: 0..100 at position 10 after 125 seconds gives 12 seconds per step and 90 × 12 = 1080
// remaining, shown as 00:18:00 left and 00:02:00 elapsed. Remaining hours are not wrapped at 24,
// elapsed hours are. The check at pos == low keeps the division below from dividing by zero.
QString FormatProgressTime(int low, int high, int pos, std::int64_t elapsed) {
    if (pos == low)
        return {};
    const std::int64_t perStep = elapsed / (pos - low);
    const std::int64_t remaining = static_cast<std::int64_t>(high - pos) * perStep;
    // The format comes from the string table, so a translated version must keep six integer
    // conversions in the same order.
    return QString::asprintf(
        Load(IDS_PROGRESS_TIME).toUtf8().constData(), static_cast<int>(remaining / 3600),
        static_cast<int>(remaining % 3600 / 60), 0, static_cast<int>(elapsed / 3600 % 24),
        static_cast<int>(elapsed / 60 % 60), 0);
}

void SetProgressClock(ProgressClock clock) {
    g_clock = std::move(clock);
}

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("progress%1").arg(IDD_PROGRESS));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Shown without blocking the run, but the only window that takes input:
    // the events CheckCancel processes must not start a second command.
    setWindowModality(Qt::ApplicationModal);
    m_title = new QLabel(this);
    m_title->setObjectName("1039");
    m_line2 = new QLabel(this);
    m_line2->setObjectName("1058");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("1059");
    m_bar->setTextVisible(false);
    m_message = new QLabel(this);
    m_message->setObjectName("51103");
    m_cancel = new QPushButton(AfxTr("ｷｬﾝｾﾙ"), this);
    m_cancel->setObjectName("2");
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlg::OnCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_line2);
    layout->addWidget(m_bar);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    m_bar->setRange(0, 100);
    m_start = Now();
}

CProgressDlg::~CProgressDlg() {
    if (g_progress == this)
        g_progress = nullptr;
}

// m_high keeps the high given here, so Step clamps to it even when the bar's own maximum became
// low + 1. Each call also restarts the estimate's clock.
void CProgressDlg::SetRange(int low, int high, int step) {
    m_low = low;
    m_high = high;
    m_step = step;
    // An empty range (a run without work) shows an empty bar, not a busy one.
    m_bar->setRange(low, high > low ? high : low + 1);
    m_bar->setValue(low);
    m_start = Now();
}

void CProgressDlg::SetTitle(const QString& text) {
    // left(60) counts UTF-16 units, not bytes.
    m_title->setText(text.left(60));
}

void CProgressDlg::SetMessage(const QString& text) {
    m_message->setText(text);
}

// Example: range 0..10 with step 3 at position 9 moves to 12, which is clamped to 10. The lower
// clamp keeps a negative step from going under low.
void CProgressDlg::Step() {
    int pos = m_bar->value() + m_step;
    if (pos > m_high)
        pos = m_high; // the bar stops at its end like the native control
    m_bar->setValue(std::max(pos, m_low));
    UpdateTimeCaption();
}

int CProgressDlg::GetPos() const {
    return m_bar->value();
}

QString CProgressDlg::GetTitle() const {
    return m_title->text();
}

QString CProgressDlg::GetMessage() const {
    return m_message->text();
}

// This is a one-shot: a second call returns false until Cancel is pressed again.
bool CProgressDlg::TakeCancelRequest() {
    const bool requested = m_bCancelRequested;
    m_bCancelRequested = false;
    return requested;
}

void CProgressDlg::UpdateTimeCaption() {
    const int pos = m_bar->value();
    // Comparing the caption with the cancelling text keeps that caption after the request has been
    // taken. At low no estimate is possible.
    if (pos == m_low || windowTitle() == Load(IDS_PROGRESS_CANCELLING))
        return;
    setWindowTitle(FormatProgressTime(m_low, m_high, pos, Now() - m_start));
}

// The run only stops when it next polls through PollProgressCancel or CheckCancel.
void CProgressDlg::OnCancel() {
    m_bCancelRequested = true;
    setWindowTitle(Load(IDS_PROGRESS_CANCELLING));
}

// QDialog::reject is not called, so Escape requests a cancel but leaves the dialog open.
void CProgressDlg::reject() {
    OnCancel();
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

// adjustSize runs before centring so rect() has its final size; the dialog's local centre is moved
// onto the parent frame's centre. With no parent and no main window it stays uncentred. The event
// pass paints it before the run continues.
CProgressDlg* CreateProgress(QWidget* parent) {
    if (g_progress)
        return g_progress;
    if (!parent)
        parent = AfxGetMainWindow();
    g_progress = new CProgressDlg(parent);
    g_progress->adjustSize();
    if (parent) {
        const QRect outer = parent->frameGeometry();
        g_progress->move(outer.center() - g_progress->rect().center());
    }
    g_progress->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return g_progress;
}

CProgressDlg* GetProgress() {
    return g_progress;
}

void CloseProgress() {
    delete g_progress; // clears the pointer
}

void SetProgressRange(int low, int high, int step) {
    if (g_progress)
        g_progress->SetRange(low, high, step);
}

void SetProgressTitle(const CString& text, BOOL update) {
    if (!g_progress)
        return;
    g_progress->SetTitle(QString::fromUtf8(text.GetString()));
    // repaint paints synchronously, unlike update, so runs that do not pump events still show the
    // text.
    if (update)
        g_progress->repaint();
}

void SetProgressMessage(const CString& text, BOOL update) {
    if (!g_progress)
        return;
    g_progress->SetMessage(QString::fromUtf8(text.GetString()));
    if (update)
        g_progress->repaint();
}

void StepProgress() {
    if (g_progress)
        g_progress->Step();
}

BOOL PollProgressCancel() {
    if (!g_progress)
        return FALSE;
    // User input is included here, unlike the other event passes, so a Cancel click is delivered.
    // Application modality keeps that input on the dialog.
    QApplication::processEvents();
    // Processing may have run code that closed the dialog.
    if (!g_progress)
        return FALSE;
    g_progress->UpdateTimeCaption();
    return g_progress->TakeCancelRequest() ? TRUE : FALSE;
}

// The message box appears only when a request was actually taken.
BOOL CheckCancel() {
    if (!PollProgressCancel())
        return FALSE;
    AfxMessageBox(IDS_PROGRESS_CANCELLED, MB_OK | MB_ICONINFORMATION);
    return TRUE;
}
