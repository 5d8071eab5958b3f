/*
 * Checks the pure rules the settings dialogs rely on. These are lenient number parsing, band label
 * lookup that ignores leading blanks, two-column setting names, renumbering and lookup of sensor
 * settings within a group, and filling the two evaluation targets from flagged subsystems.
 */
#include "checker/dialogs/SettingsRules.h"

#include <gtest/gtest.h>

#include "checker/document/TrovSettings.h"
#include "checker/testsupport/StringLists.h"

namespace {

TEST(SettingsNumbers, ReadLikeTheChecksExpectWhateverTheText) {
    struct Case {
        const char* text;
        double value;
    };
    // Leading blanks, tabs and a sign are accepted, text after the number is ignored, and no
    // number gives 0; a comma ends the number, so "1,5" reads as 1.
    const Case cases[] = {
        {"-3", -3.0}, {" -7.5", -7.5}, {"+2", 2.0}, {"1e3", 1000.0}, {"12abc", 12.0},
        {"abc", 0.0}, {"", 0.0},       {"-", 0.0},  {"1,5", 1.0},    {"\t0.25", 0.25},
    };
    // The streamed text names the failing case.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseSettingDouble(c.text), c.value) << '"' << c.text << '"';
}

TEST(SettingsNumbers, WholeNumbersDropTheFractionAndRefuseWhatDoesNotFit) {
    EXPECT_EQ(ParseSettingInt("30"), 30);
    EXPECT_EQ(ParseSettingInt("3.7"), 3);
    EXPECT_EQ(ParseSettingInt(" 0"), 0);
    EXPECT_EQ(ParseSettingInt("x1"), 0);
    // 1e12 does not fit an int, so the result is 0 rather than a clamped value.
    EXPECT_EQ(ParseSettingInt("1e12"), 0);
}

TEST(BandLabels, AreFoundWithoutTheirLeadingBlanks) {
    const CStringList labels = testsupport::ListOf({"   80", "  100", " 1000"});
    EXPECT_EQ(FindBandLabel(labels, "100"), 1);
    EXPECT_EQ(FindBandLabel(labels, "1000"), 2);
    EXPECT_EQ(FindBandLabel(labels, "10"), -1);
    // The key itself is not stripped, so "  100" matches none of the stripped labels.
    EXPECT_EQ(FindBandLabel(labels, "  100"), -1);
    EXPECT_EQ(StripBandLabel("  100"), CString("100"));
}

TEST(SensorSettingNames, HaveTwoColumns) {
    EXPECT_EQ(SensorSettingName(1), CString(" 1"));
    EXPECT_EQ(SensorSettingName(9), CString(" 9"));
    EXPECT_EQ(SensorSettingName(10), CString("10"));
}

TEST(SensorSettingGroup, RenumbersInChildOrderAndFindsOnlyItsOwnSettings) {
    CTrovSensorSettingG group;
    // A subsystem named like a setting number must not be taken for one.
    const CStringList candidates = testsupport::ListOf({" 2", "Door"});
    // The candidate " 2" gives every setting a subsystem named like the second setting, so
    // FindSensorSetting must look only at the group's own settings.
    for (int i = 0; i < 3; ++i)
        group.AddSensorSetting(candidates, "Cabin")->m_strSheetName.Format("sheet%d", i + 1);

    ASSERT_EQ(FindSensorSetting(group, " 2"), group.GetSetting(1));
    group.DeleteChild(1, TRUE);
    // After " 2" is deleted, renumbering turns the former " 3" (sheet3) into " 2".
    RenumberSensorSettings(group);

    ASSERT_EQ(group.GetChildCount(), 2);
    EXPECT_EQ(group.GetSetting(0)->GetName(), CString(" 1"));
    EXPECT_EQ(group.GetSetting(1)->GetName(), CString(" 2"));
    EXPECT_EQ(FindSensorSetting(group, " 2")->m_strSheetName, CString("sheet3"));
    EXPECT_EQ(FindSensorSetting(group, " 3"), nullptr);
}

TEST(EvalTargets, FollowChildOrderAndForgetEarlierTargets) {
    CTrovSensorSetting setting(nullptr, " 1", nullptr, "Cabin");
    for (const char* name : {"A", "B", "C", "D"})
        setting.AddChild(new CSSSetting(name, &setting));
    setting.m_strEvalTarget2 = "Stale";
    setting.FindSubsystem("B")->m_bEvalTarget = true;
    setting.FindSubsystem("C")->m_bEvalTarget = true; // flagged, but not processing
    setting.FindSubsystem("D")->m_bEvalTarget = true;

    // The predicate rejects C, so C is skipped and marked not processing, while B and D fill the
    // two targets in child order.
    const int count = AssignEvalTargets(setting, [](const CString& name) { return name != "C"; });

    EXPECT_EQ(count, 2);
    EXPECT_EQ(setting.m_strEvalTarget1, CString("B"));
    EXPECT_EQ(setting.m_strEvalTarget2, CString("D"));
    EXPECT_TRUE(setting.FindSubsystem("A")->m_bProcessing);
    EXPECT_FALSE(setting.FindSubsystem("C")->m_bProcessing);

    setting.FindSubsystem("C")->m_bEvalTarget = false;
    setting.FindSubsystem("D")->m_bEvalTarget = false;
    EXPECT_EQ(AssignEvalTargets(setting, [](const CString&) { return true; }), 1);
    EXPECT_EQ(setting.m_strEvalTarget1, CString("B"));
    // With only one flagged subsystem, the second target is emptied rather than kept.
    EXPECT_TRUE(setting.m_strEvalTarget2.IsEmpty());
}

} // namespace
