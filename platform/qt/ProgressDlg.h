#pragma once
// The progress dialog of long runs (dialog 24128): a bar, a title line, a
// message line, a Cancel button and a time estimate in the caption. One
// exists at most; it is reached through the functions below, and every one
// of them does nothing while no dialog exists.
#include <cstdint>
#include <functional>

#include <QDialog>

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "platform/qt/QtExport.h"

class QLabel;
class QProgressBar;
class QPushButton;

constexpr UINT IDD_PROGRESS = 24128;
constexpr UINT IDS_PROGRESS_CANCELLED = 35305;  ///< "処理が中断されました。"
constexpr UINT IDS_PROGRESS_CANCELLING = 35306; ///< "中断中．．．"
constexpr UINT IDS_PROGRESS_TIME = 36155;       ///< the time estimate of the caption

/// Seconds on some fixed scale; the dialog only subtracts two readings.
using ProgressClock = std::function<std::int64_t()>;

class PLATFORM_QT_API CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    void SetRange(int low, int high, int step);
    void SetTitle(const QString& text);
    void SetMessage(const QString& text);
    void Step();
    /// Reads and clears the cancel request; the caption keeps "中断中．．．".
    bool TakeCancelRequest();
    bool IsCancelRequested() const { return m_bCancelRequested; }
    /// The time estimate of the caption for the current position (see
    /// FormatProgressTime); nothing changes at the range's low end or once
    /// cancelling.
    void UpdateTimeCaption();

    int GetPos() const;
    QString GetTitle() const;
    QString GetMessage() const;
    QPushButton* GetCancelButton() const { return m_cancel; }

protected:
    /// Escape and the window's close button press Cancel; the dialog stays.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCancel();

    QProgressBar* m_bar;
    QLabel* m_title;
    QLabel* m_line2;
    QLabel* m_message;
    QPushButton* m_cancel;
    bool m_bCancelRequested = false;
    std::int64_t m_start = 0;
    int m_low = 0;
    int m_high = 100;
    int m_step = 1;
};

/// The caption for `pos` of `low`..`high` after `elapsed` seconds: per step
/// is elapsed ÷ (pos − low) truncated to whole seconds, remaining is
/// (high − pos) × per step; both seconds fields always show 00 (the estimate
/// is coarse on purpose). Empty when pos equals low.
PLATFORM_QT_API QString FormatProgressTime(int low, int high, int pos, std::int64_t elapsed);

/// Replaces the clock of the time estimate (tests); an empty function
/// restores the wall clock (seconds since the epoch).
PLATFORM_QT_API void SetProgressClock(ProgressClock clock);

/// Creates the dialog modeless, centred on `parent` (null: the main window)
/// and shown; returns the existing one when there is one.
PLATFORM_QT_API CProgressDlg* CreateProgress(QWidget* parent = nullptr);
/// The current dialog or null.
PLATFORM_QT_API CProgressDlg* GetProgress();
/// Destroys the dialog; nothing when none exists.
PLATFORM_QT_API void CloseProgress();
/// Range low..high, step size, position low; the time estimate starts now.
PLATFORM_QT_API void SetProgressRange(int low, int high, int step = 1);
/// The title line: the first 60 characters of `text`. `update` repaints at
/// once (a run that does not pump events still shows it).
PLATFORM_QT_API void SetProgressTitle(const CString& text, BOOL update = TRUE);
/// The message line.
PLATFORM_QT_API void SetProgressMessage(const CString& text, BOOL update = TRUE);
/// Advances one step, then refreshes the time estimate.
PLATFORM_QT_API void StepProgress();
/// Processes all pending events (the Cancel button works meanwhile),
/// refreshes the time estimate; when a cancel was requested shows
/// "処理が中断されました。", clears the request and returns TRUE.
PLATFORM_QT_API BOOL CheckCancel();
/// As CheckCancel but without the message, for callers that report the
/// cancellation themselves.
PLATFORM_QT_API BOOL PollProgressCancel();
