// The rules of the application window that need no servers: step looks,
// version texts, the about box's line.
#include <gtest/gtest.h>

#include "checker/shell/AboutDlg.h"
#include "checker/shell/HostVersion.h"
#include "checker/shell/TrovCheckerView.h"

// Each case reads state, low and high. The button is expected to be enabled once the state reaches
// low, blue once it reaches high, lilac in between, and grey while the state is still below low.
// For example, state 1 in 1..2 is enabled but below 2, so it is lilac.
TEST(StepButtons, AreGreyBeforeTheirStepLilacWhileToDoAndBlueWhenDone) {
    struct Case {
        int state, low, high;
        bool enabled;
        QColor face;
    };
    const Case cases[] = {
        {0, 0, 1, true, kStepToDo}, {1, 0, 1, true, kStepDone}, {0, 1, 2, false, kStepDisabled},
        {1, 1, 2, true, kStepToDo}, {2, 1, 2, true, kStepDone}, {1, 2, 3, false, kStepDisabled},
        {2, 2, 3, true, kStepToDo}, // results are never blue: the step stops at 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " in " << c.low << ".." << c.high);
        const CStepLook look = StepLook(c.state, c.low, c.high);
        EXPECT_EQ(look.enabled, c.enabled);
        EXPECT_EQ(look.face, c.face);
    }
    // Pins both faces to exact RGB values, so a change to the constants fails here and not only in
    // the window.
    EXPECT_EQ(kStepToDo, QColor(204, 153, 255));
    EXPECT_EQ(kStepDone, QColor(158, 160, 238));
}

// Expected parses: characters after a field's digits are ignored, a field that starts with a
// non-digit reads 0, a missing field or build stays -1, and a build too large for int stops at
// 2147483647.
TEST(ParseVersion, SplitsNumbersAndBuildAndStartsEveryFieldAtMinusOne) {
    struct Case {
        const char* text;
        int major, minor, patch, build;
    };
    const Case cases[] = {
        {"2.20.2 build(15440)", 2, 20, 2, 15440},
        {"3.0.1 build(15000)", 3, 0, 1, 15000},
        {"2.20.2 build(15440)))", 2, 20, 2, 15440},
        {"2.20.2", 2, 20, 2, -1},
        {"4 build(7)", 4, -1, -1, 7},
        {"2.x1.3b build(12a)", 2, 0, 3, 12},
        {"", 0, -1, -1, -1},
        {"9.9.9 build(99999999999)", 9, 9, 9, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting every field at 0 makes each -1 in the table prove that ParseVersion wrote it.
        int major = 0, minor = 0, patch = 0, build = 0;
        ParseVersion(c.text, major, minor, patch, build);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(patch, c.patch);
        EXPECT_EQ(build, c.build);
    }
}

// Only the build is compared with 15440. Major 1 with build 20000 passes, major 3 with build 15000
// fails, and a text with no build fails.
TEST(HostVersionCheck, ComparesOnlyTheBuildNumbers) {
    EXPECT_FALSE(IsHostVersionSufficient("3.0.0 build(15000)"));
    EXPECT_TRUE(IsHostVersionSufficient("1.0.0 build(20000)"));
    EXPECT_TRUE(IsHostVersionSufficient("2.20.2 build(15440)"));
    EXPECT_FALSE(IsHostVersionSufficient("2.20.2"));
    EXPECT_FALSE(IsHostVersionSufficient(""));
}

TEST(AboutBox, ShowsDescriptionAndTheFourVersionNumbers) {
    CVersionInfo info;
    info.description = "構造入力準備チェッカー";
    info.major = 1;
    info.minor = 2;
    info.patch = 3;
    info.build = 456;
    EXPECT_EQ(AboutFirstLine(info), "構造入力準備チェッカー\nVersion. 1.2.3 build(456)");
}
