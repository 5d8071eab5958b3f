/*
 * Drives CQtUserInterface through real modal dialogs on the test application. Each modal check
 * registers WhenModalOpens before the blocking call. Its timer then finds and answers the dialog
 * from inside that call's event loop. The captured title, text or button state is checked after
 * the call returns.
 */
#include "platform/qt/QtUserInterface.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/qt/ProgressDlg.h"
#include "platform/qt/WarningDlg.h"
#include "platform/qt/tests/ModalHelpers.h"

class TheQtInterface : public testing::Test {
protected:
    void SetUp() override { AfxSetAppName("TrovChecker"); }
    CQtUserInterface ui;
};

TEST_F(TheQtInterface, AnswersWithThePressedButtonUnderTheApplicationsName) {
    QString caption;
    QString text;
    // Registered first, because MessageBox blocks until the timer clicks No.
    WhenModalOpens([&](QWidget* box) {
        caption = box->windowTitle();
        ClickButton(box, "いいえ(&N)");
    });
    // The empty caption gives the application's name set in SetUp, and the No button maps to IDNO.
    EXPECT_EQ(ui.MessageBox("保存しますか?\r\n", "", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(caption, "TrovChecker");

    WhenModalOpens([&](QWidget* box) { ClickButton(box, "キャンセル"); });
    EXPECT_EQ(ui.MessageBox("x", "Check", MB_OKCANCEL), IDCANCEL);
}

TEST_F(TheQtInterface, ShowsTheWarningBoxWithCancelOnlyWhenAsked) {
    bool cancelShown = true;
    QString message;
    WhenModalOpens([&](QWidget* box) {
        auto* dlg = qobject_cast<CWarningDlg*>(box);
        ASSERT_NE(dlg, nullptr);
        cancelShown = dlg->GetCancelButton()->isVisible();
        message = dlg->GetMessage();
        dlg->GetOkButton()->click();
    });
    // FALSE hides Cancel; OK returns IDOK, and the stored message has lost its carriage return.
    EXPECT_EQ(ui.WarningBox("古い\r\nバージョン", "", FALSE), IDOK);
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(message, "古い\nバージョン");

    WhenModalOpens([&](QWidget* box) {
        auto* dlg = qobject_cast<CWarningDlg*>(box);
        cancelShown = dlg->GetCancelButton()->isVisible();
        dlg->GetCancelButton()->click();
    });
    // TRUE shows Cancel, and pressing it returns IDCANCEL.
    EXPECT_EQ(ui.WarningBox("continue?", "Check", TRUE), IDCANCEL);
    EXPECT_TRUE(cancelShown);
}

TEST_F(TheQtInterface, RunsProgressInTheDialogAndLeavesANestedOneOpen) {
    {
        std::unique_ptr<IProgress> outer = ui.BeginProgress("構造入力妥当性チェッカー");
        outer->SetRange(0, 4);
        outer->SetText("Checking...");
        outer->StepIt();
        CProgressDlg* dlg = GetProgress();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->GetMessage(), "Checking...");
        EXPECT_EQ(dlg->GetPos(), 1);
        { std::unique_ptr<IProgress> inner = ui.BeginProgress("inner"); }
        EXPECT_EQ(GetProgress(), dlg);
        dlg->GetCancelButton()->click();
        // One click is reported to the first IsCancelled only.
        EXPECT_TRUE(outer->IsCancelled());
        EXPECT_FALSE(outer->IsCancelled());
    }
    // Destroying the outer progress closes the dialog.
    EXPECT_EQ(GetProgress(), nullptr);
}

TEST_F(TheQtInterface, CountsNestedWaitCursors) {
    ui.BeginWaitCursor();
    ui.BeginWaitCursor();
    ui.EndWaitCursor();
    // One Begin is still open, so the override cursor stays.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ui.EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ui.EndWaitCursor(); // an unmatched end is harmless
    // The depth stays at 0 after the unmatched end.
    EXPECT_EQ(ui.GetWaitDepth(), 0);
}
