// String-table entries and other texts in the user's language, through the
// translator the window layer installs.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Resources.h"
#include "platform/core/Translation.h"

namespace {

// Entry 64003 has no dictionary entry, so its lookup comes back as written.
const StringResource kTable[] = {
    {64001, "処理が終了しました。"},
    {64002, "%s への変更を保存しますか?"},
    {64003, "\t%.17g"}, // a format of a file, never translated
};
// The listing test below finds this table by the module name "translation_test".
const CStringTableRegistration kRegistration("translation_test", kTable, 3);

/// English for two of the entries, in the contexts the lookups use.
class ADictionary : public testing::Test {
protected:
    void SetUp() override {
        // Each call records its context, then looks up "context|text"; an unknown key returns an
        // empty CString, which the lookups treat as leaving the text as written.
        AfxSetTextTranslator([this](const char* context, const char* text) {
            asked.emplace_back(context);
            const auto it = words.find(std::string(context) + "|" + text);
            return it == words.end() ? CString() : CString(it->second.c_str());
        });
    }
    // Removing the translator keeps it from reaching other tests after this fixture.
    void TearDown() override { AfxSetTextTranslator({}); }

    std::map<std::string, std::string> words{
        {"StringTable|処理が終了しました。", "The run is finished."},
        {"StringTable|%s への変更を保存しますか?", "Save changes to %s?"},
        {"CommandLine|cannot read %s", "%s を読み込めません"},
    };
    // Contexts in the order the translator was asked.
    std::vector<std::string> asked;
};

TEST_F(ADictionary, TranslatesEveryTableEntryItKnowsAndLeavesTheRestAsWritten) {
    CString text;
    ASSERT_TRUE(AfxLoadString(64001, text));
    EXPECT_EQ(text, "The run is finished.");
    CString format;
    format.LoadString(64002);
    text.Format(format.GetString(), "car.trov");
    EXPECT_EQ(text, "Save changes to car.trov?");
    ASSERT_TRUE(AfxLoadString(64003, text));
    EXPECT_EQ(text, "\t%.17g");
    // An unknown id returns false and empties text that held an earlier result; the three recorded
    // contexts show it never reached the translator.
    EXPECT_FALSE(AfxLoadString(64999, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(asked, (std::vector<std::string>{"StringTable", "StringTable", "StringTable"}));

    EXPECT_EQ(AfxTranslateText("CommandLine", "cannot read %s"), "%s を読み込めません");
    // The same text under a context with no entry comes back unchanged.
    EXPECT_EQ(AfxTranslateText("TrovChecker", "cannot read %s"), "cannot read %s");
}

TEST_F(ADictionary, IsLeftOutWhenRemoved) {
    // Removing the translator mid-test makes lookups return the table text without calling the old
    // function.
    AfxSetTextTranslator({});
    CString text;
    ASSERT_TRUE(AfxLoadString(64001, text));
    EXPECT_EQ(text, "処理が終了しました。");
    EXPECT_TRUE(asked.empty());
}

TEST(StringTables, AreListedAsWrittenWithTheirModule) {
    std::vector<std::pair<UINT, std::string>> seen;
    // The filter keeps only this file's table out of every registered module, and the entries come
    // in table order, untranslated.
    AfxForEachString([&seen](const char* module, UINT id, const char* text) {
        if (std::string(module) == "translation_test")
            seen.emplace_back(id, text);
    });
    EXPECT_EQ(seen,
              (std::vector<std::pair<UINT, std::string>>{{64001, "処理が終了しました。"},
                                                         {64002, "%s への変更を保存しますか?"},
                                                         {64003, "\t%.17g"}}));
}

} // namespace
