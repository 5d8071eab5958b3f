/*
 * Tests the default-button table, the stacking of installed interfaces, the order in which string
 * tables are searched, message boxes by resource id, and the cancel point of recorded progress.
 * Tests install interfaces and string tables through scope objects, so their setup ends with the
 * test body.
 */
#include <gtest/gtest.h>

#include "platform/core/Resources.h"
#include "platform/ui/UiServices.h"

namespace {

TEST(DefaultButton, IsWhatEnterWouldAnswer) {
    struct Row {
        UINT type;
        int expected;
    };
    const Row rows[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {0x000E, IDOK}, // unknown kinds fall back to OK
    };
    for (const Row& row : rows) {
        // On a failure the type value is printed, so the row at fault can be found.
        SCOPED_TRACE(row.type);
        EXPECT_EQ(DefaultButtonOf(row.type), row.expected);
    }
}

// The outer scope restores whatever interface was installed before this test once the test ends.
TEST(AMessageBox, ReachesTheInstalledInterfaceAndRestoresThePreviousOne) {
    CRecordingUserInterface outer;
    CUserInterfaceScope outerScope(outer);
    {
        CRecordingUserInterface inner;
        inner.m_answers = {IDNO};
        CUserInterfaceScope innerScope(inner);
        EXPECT_EQ(AfxMessageBox("保存しますか？", MB_YESNO), IDNO);
        // The queue held one answer, so the second box falls back to the default of MB_YESNO.
        EXPECT_EQ(AfxMessageBox("二度目", MB_YESNO), IDYES); // queue used up: default
        ASSERT_EQ(inner.m_messages.size(), 2u);
        EXPECT_EQ(inner.m_messages[0].text, "保存しますか？");
    }
    AfxMessageBox("外側");
    ASSERT_EQ(outer.m_messages.size(), 1u);
    EXPECT_EQ(outer.m_messages[0].text, "外側");
}

// Both tables hold 61001, so the lookup shows which table wins.
const StringResource kProgramStrings[] = {{61001, "プログラムの文"}};
const StringResource kLibraryStrings[] = {{61001, "ライブラリの文"}, {61002, "ライブラリだけ"}};

TEST(StringResources, SearchTheProgramBeforeTheLibraries) {
    CStringTableRegistration library("lib", kLibraryStrings, 2);
    CString text;
    ASSERT_TRUE(AfxLoadString(61001, text));
    EXPECT_EQ(text, "ライブラリの文");
    {
        // A table registered with the trailing true is searched before the library, yet ids it
        // lacks, such as 61002, still come from the library.
        CStringTableRegistration program("prog", kProgramStrings, 1, true);
        ASSERT_TRUE(AfxLoadString(61001, text));
        EXPECT_EQ(text, "プログラムの文");
        ASSERT_TRUE(AfxLoadString(61002, text));
        EXPECT_EQ(text, "ライブラリだけ");
    }
    ASSERT_TRUE(AfxLoadString(61001, text));
    EXPECT_EQ(text, "ライブラリの文");
    // A failed lookup also leaves the output string empty.
    EXPECT_FALSE(AfxLoadString(61999, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(AMessageBoxById, ShowsTheResourceText) {
    CStringTableRegistration library("lib", kLibraryStrings, 2);
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    AfxMessageBox(61002, MB_OK | MB_ICONERROR);
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_EQ(ui.m_messages[0].text, "ライブラリだけ");
    EXPECT_EQ(ui.m_messages[0].type, MB_OK | MB_ICONERROR);
}

TEST(RecordedProgress, AnswersCancelAfterTheGivenSteps) {
    CRecordingUserInterface ui;
    ui.m_cancelAfterSteps = 2;
    // The title is recorded on the interface when the display opens, before any step.
    auto progress = ui.BeginProgress("計算");
    EXPECT_FALSE(progress->IsCancelled());
    progress->StepIt();
    EXPECT_FALSE(progress->IsCancelled());
    progress->StepIt();
    EXPECT_TRUE(progress->IsCancelled());
    EXPECT_EQ(ui.m_progressTitles.at(0), "計算");
}

} // namespace
