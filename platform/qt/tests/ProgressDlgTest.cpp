/*
 * Tests the progress dialog's free functions and the loading notice against a fake clock. Each
 * fixture test installs a clock that returns `now` and a recording user interface, so moving `now`
 * sets the elapsed time and reported messages land in ui.m_messages. TearDown closes the dialog
 * and clears the clock, so no test sees another's dialog. The table checks FormatProgressTime on
 * its own.
 */
#include "platform/qt/ProgressDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/qt/LoadDlg.h"
#include "platform/ui/UiServices.h"

// One row of FormatProgressTime: the range, the position, the elapsed seconds and the expected
// caption.
struct TimeCase {
    int low, high, pos;
    std::int64_t elapsed;
    const char* caption;
};

class TheTimeCaption : public testing::TestWithParam<TimeCase> {};

TEST_P(TheTimeCaption, TruncatesPerStepAndShowsNoSeconds) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(FormatProgressTime(c.low, c.high, c.pos, c.elapsed).toStdString(), c.caption);
}

// Worked rows: 100 seconds for 10 of 100 steps is 10 per step with 90 left, 900 seconds or
// 00:15:00; 1 of 10 steps in 3700 seconds leaves 9 × 3700 = 33300 seconds, 09:15:00, and the
// elapsed 01:01:40 shows as 01:01:00; at 5..7 position 6, 90000 seconds remain, 25:00:00, while
// the elapsed 25 hours wrap to 01:00:00; a position equal to low has no step done and gives an
// empty caption.
INSTANTIATE_TEST_SUITE_P(Table, TheTimeCaption,
                         testing::Values(
                             // Half a second per step truncates to none left.
                             TimeCase{0, 100, 10, 5, "残り約 00:00:00，経過 00:00:00"},
                             TimeCase{0, 100, 10, 100, "残り約 00:15:00，経過 00:01:00"},
                             TimeCase{0, 10, 1, 3700, "残り約 09:15:00，経過 01:01:00"},
                             // Elapsed hours wrap at a day; a range not starting at 0.
                             TimeCase{5, 7, 6, 90000, "残り約 25:00:00，経過 01:00:00"},
                             TimeCase{3, 50, 3, 40, ""}));

class TheProgressDialog : public testing::Test {
protected:
    void SetUp() override {
        // The clock reads the member, so the tests move time by changing `now`.
        SetProgressClock([this] { return now; });
        AfxSetAppName("TrovChecker");
    }
    void TearDown() override {
        // Closing here keeps the shared dialog from leaking into the next test.
        CloseProgress();
        SetProgressClock({});
    }
    std::int64_t now = 1000;
    CRecordingUserInterface ui;
    CUserInterfaceScope scope{ui};
};

TEST_F(TheProgressDialog, ShowsTheEstimateAfterEachStep) {
    CProgressDlg* dlg = CreateProgress();
    ASSERT_NE(dlg, nullptr);
    // A second CreateProgress returns the open dialog rather than a new one.
    EXPECT_EQ(CreateProgress(), dlg);
    SetProgressRange(0, 100, 1);
    // 5 seconds over 10 steps matches the table's first row; adding 95 more makes it the second
    // row.
    now += 5;
    for (int i = 0; i < 10; ++i)
        StepProgress();
    EXPECT_EQ(dlg->GetPos(), 10);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "残り約 00:00:00，経過 00:00:00");
    now += 95;
    // Besides answering false when nobody cancelled, CheckCancel refreshes the caption.
    EXPECT_FALSE(CheckCancel());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "残り約 00:15:00，経過 00:01:00");
}

TEST_F(TheProgressDialog, CutsTheTitleAtSixtyCharacters) {
    CreateProgress();
    const QString kana = QString(70, QChar(0x30C1)); // one character, three bytes each
    SetProgressTitle(CString(kana.toUtf8().constData()));
    SetProgressMessage("Checking...");
    // The cut counts characters: 60 of them, where a 60-byte cut would keep only 20.
    EXPECT_EQ(GetProgress()->GetTitle(), kana.left(60));
    EXPECT_EQ(GetProgress()->GetMessage(), "Checking...");
}

TEST_F(TheProgressDialog, KeepsCancellingCaptionUntilPolledAndReportsOnce) {
    CProgressDlg* dlg = CreateProgress();
    SetProgressRange(0, 10, 1);
    StepProgress();
    dlg->GetCancelButton()->click();
    // A second click must not produce a second report.
    dlg->GetCancelButton()->click();
    now += 30;
    StepProgress();
    // While cancelling, the caption replaces the time estimate, even after a step and 30 more
    // seconds.
    EXPECT_EQ(dlg->windowTitle().toStdString(), "中断中．．．");
    EXPECT_TRUE(dlg->isVisible());

    // The first poll reports the cancellation once; the second finds it consumed and answers
    // false, yet the cancelling caption stays.
    EXPECT_TRUE(CheckCancel());
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_EQ(ui.m_messages[0].text, "処理が中断されました。");
    EXPECT_FALSE(CheckCancel());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "中断中．．．");
}

TEST_F(TheProgressDialog, TreatsEscapeAsCancelAndStaysOpen) {
    CProgressDlg* dlg = CreateProgress();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg, &escape);
    EXPECT_TRUE(dlg->isVisible());
    // Escape cancels like the button does, and PollProgressCancel answers it without reporting
    // anything, unlike CheckCancel.
    EXPECT_TRUE(PollProgressCancel());
    EXPECT_TRUE(ui.m_messages.empty());
}

// Without CreateProgress, each call is ignored.
TEST_F(TheProgressDialog, CallsWithoutADialogDoNothing) {
    SetProgressRange(0, 5);
    StepProgress();
    SetProgressTitle("x");
    EXPECT_FALSE(CheckCancel());
    CloseProgress();
    EXPECT_EQ(GetProgress(), nullptr);
}

TEST_F(TheProgressDialog, StopsAtTheEndOfItsRange) {
    CProgressDlg* dlg = CreateProgress();
    // A range of 0 to 0 has no step to take, so the position stays at 0.
    SetProgressRange(0, 0, 1); // a validity run without subsystems
    StepProgress();
    EXPECT_EQ(dlg->GetPos(), 0);
}

TEST(TheLoadingNotice, SwallowsEscapeAndIsReusedUntilClosed) {
    CLoadDlg* notice = ShowLoading();
    SetLoadingText(notice, "model.rvp");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(notice, &escape);
    // The notice accepts the key itself, so Escape goes no further and the notice stays open.
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(ShowLoading(), notice);
    EXPECT_EQ(notice->GetText(), "model.rvp");
    CloseLoading();
    EXPECT_EQ(GetLoading(), nullptr);
    // Closing with no notice open is allowed.
    CloseLoading();
}
