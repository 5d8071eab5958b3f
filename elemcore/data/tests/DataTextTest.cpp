/*
 * Tests of CQoData's text form: the exact layout Export writes for each frequency domain, and a
 * round trip that must reproduce name, bands and subsystems bit for bit and then write the same
 * text again. They also check the single message Import or Export shows when a text or a data set
 * cannot be handled, and what an interrupted import leaves behind. Helpers fill a data set with
 * bands and names and wrap the shared file helpers, so each test handles only strings. A recording
 * user interface installed for each case's scope captures the messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/BitExact.h"
#include "elemcore/testsupport/TextFiles.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/ui/UiServices.h"

using testsupport::Bits;
using testsupport::ExportText;
using testsupport::ImportText;
using testsupport::TempTextFile;

namespace {

// Centre, lower and upper frequency of one band, in the order AddFreqInfo and the text's band
// lines take them.
struct Band {
    double centre, lower, upper;
};

// Bands are added only when the manager is the extended one, so for other domain types the band
// list is ignored; the names replace any earlier ones through SetSubsystemTable.
void Fill(CQoData& data, const std::vector<Band>& bands,
          const std::vector<const char*>& subsystems) {
    if (auto* list = dynamic_cast<COctaveManagerEx*>(data.GetOctaveManager()))
        for (const Band& b : bands)
            list->AddFreqInfo(b.centre, b.lower, b.upper, 3);
    CQoSubsystemTable names;
    for (const char* name : subsystems)
        names.Add(name);
    data.SetSubsystemTable(&names);
}

// Returns the export's own result and stores the written file contents in text.
int Export(CQoData& data, std::string& text) {
    int result = -1;
    text = ExportText(data, &result);
    return result;
}

// Returns the import's result; the text goes through a temporary file, since Import reads from a
// file.
int Import(CQoData& data, const std::string& text) {
    return ImportText(data, text);
}

// Each case pins the whole file: bracketed name, domain keyword, start and end frequency, one
// tab-separated line per user-defined band, the subsystem names, and a closing empty line.
// User-defined bands are written in ascending order of centre, 100 before 1000, though they were
// added the other way. Their limits are written as the first and last centres (100 and 1000), not
// the 1.0 and 2.0 given; with no bands the given 5 and 7.5 are written.
TEST(ADataSetText, IsWrittenInTheExchangeLayout) {
    struct Case {
        const char* what;
        int type;
        double start, end;
        std::vector<Band> bands;
        const char* expected;
    };
    const Case cases[] = {
        {"one-third octave",
         0,
         100.0,
         8000.0,
         {},
         "[set]\nONE_THIRD_OCTAVE_FREQUENCY_DOMAIN\n100\n8000\nPLATE-F\n空洞\n\n"},
        {"octave",
         1,
         31.5,
         16000.0,
         {},
         "[set]\nOCTAVE_FREQUENCY_DOMAIN\n31.5\n16000\nPLATE-F\n空洞\n\n"},
        {"user-defined",
         3,
         1.0,
         2.0,
         {{1000.0, 891.0, 1122.0}, {100.0, 89.1, 112.0}},
         "[set]\nUSER_DEFINED_FREQUENCY_DOMAIN\n100\n1000\n100\t89.1\t112\n1000\t891\t1122\n"
         "PLATE-F\n空洞\n\n"},
        {"user-defined without bands",
         3,
         5.0,
         7.5,
         {},
         "[set]\nUSER_DEFINED_FREQUENCY_DOMAIN\n5\n7.5\nPLATE-F\n空洞\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQoData data("set", nullptr, 1, c.type, c.start, c.end);
        Fill(data, c.bands, {"PLATE-F", "空洞"});
        std::string text;
        EXPECT_EQ(Export(data, text), 1);
        EXPECT_EQ(text, c.expected);
    }
}

// Exporting, importing into a default data set and exporting again must reproduce everything
// without a message. The name holds brackets and non-ASCII text, and the band values include 0.1 +
// 0.2, a third, and numbers near both ends of the double range, so rounding in either direction
// would show.
TEST(ADataSetText, ReadsBackWhatItWroteBitForBit) {
    struct Case {
        const char* what;
        int type;
        double start, end;
        std::vector<Band> bands;
        std::vector<const char*> subsystems;
    };
    const Case cases[] = {
        {"one-third octave", 0, 100.0, 8000.0, {}, {"PLATE-F", "ROOF-L-S", "空洞"}},
        {"octave, no subsystems", 1, 2.0, 16000.0, {}, {}},
        {"user-defined, awkward numbers",
         3,
         0.0,
         0.0,
         {{0.1 + 0.2, 0.25, 1.0 / 3.0},
          {1234.5678901234567, 1e-300, 5e-324},
          {1e300, 9.999999999999999e299, 1.7976931348623157e308}},
         {"A", "B"}},
        // Two bands on the end frequency: both are read as bands.
        {"user-defined, shared end centre",
         3,
         0.0,
         0.0,
         {{100.0, 90.0, 110.0}, {200.0, 180.0, 220.0}, {200.0, 190.0, 210.0}},
         {"A"}},
        {"user-defined, one band", 3, 0.0, 0.0, {{63.0, 56.2, 70.8}}, {"A"}},
        {"user-defined, no bands", 3, 5.0, 7.5, {}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQoData data("名前 [x]", nullptr, 1, c.type, c.start, c.end);
        Fill(data, c.bands, c.subsystems);
        std::string text;
        ASSERT_EQ(Export(data, text), 1);

        CRecordingUserInterface ui;
        CUserInterfaceScope scope(ui);
        CQoData copy;
        // The exported text is printed on failure to show which line was refused.
        ASSERT_EQ(Import(copy, text), 1) << text;
        EXPECT_TRUE(ui.m_messages.empty());
        EXPECT_EQ(copy.GetName(), data.GetName());
        EXPECT_EQ(copy.GetFreqDomainType(), c.type);
        ASSERT_EQ(copy.GetFreqCount(), data.GetFreqCount());
        const COctaveManager* a = data.GetOctaveManager();
        const COctaveManager* b = copy.GetOctaveManager();
        for (unsigned k = 0; k < unsigned(data.GetFreqCount()); ++k) {
            // Raw bits are compared, so even values that operator== treats as equal, such as 0.0
            // and -0.0, must match exactly.
            EXPECT_EQ(Bits(b->GetFreq(k)), Bits(a->GetFreq(k)));
            EXPECT_EQ(Bits(b->GetLowerFreq(k)), Bits(a->GetLowerFreq(k)));
            EXPECT_EQ(Bits(b->GetUpperFreq(k)), Bits(a->GetUpperFreq(k)));
        }
        ASSERT_EQ(copy.GetSubsystemCount(), int(c.subsystems.size()));
        for (unsigned i = 0; i < c.subsystems.size(); ++i)
            EXPECT_EQ(copy.GetSubsystem(i), c.subsystems[i]);

        std::string again;
        EXPECT_EQ(Export(copy, again), 1);
        EXPECT_EQ(again, text);
    }
}

// Import stops right after the empty line that closes the subsystem list, leaving the file
// positioned at the following line for the caller. The octave domain from 125 to 250 Hz gives 2
// bands.
TEST(ADataSetText, LeavesTheFileAfterTheClosingEmptyLine) {
    CQoData data;
    TempTextFile temp;
    temp.Write("[a]\nOCTAVE_FREQUENCY_DOMAIN\n125\n250\nX\n\nnext line\n");
    CStdioFile file(temp.Path().c_str(), CFile::modeRead | CFile::typeText);
    ASSERT_EQ(data.Import(file), 1);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "next line");
    EXPECT_EQ(data.GetFreqCount(), 2);
}

// Each failure returns 0 and shows exactly one message starting with the general failure sentence.
// When the file ends early, a fixed end-of-file explanation follows. Otherwise a reason follows,
// and the offending line comes last. Limits are checked together once the end has been read: with
// 99 and 8000 the reported line is 8000, and with 8000 and 100 it is 100. Keywords are
// case-sensitive, and band lines need three finite numbers separated by tabs.
TEST(ADataSetText, ToldTheUserWhatIsWrongWithAMalformedText) {
    const char* third = "[s]\nONE_THIRD_OCTAVE_FREQUENCY_DOMAIN\n";
    const char* user = "[u]\nUSER_DEFINED_FREQUENCY_DOMAIN\n";
    const std::string kFailed = "データをテキストから読み込めませんでした。";
    const std::string kEndOfFile =
        kFailed + "ファイルが途中で終わっています（サブシステム名の後には空行が必要です）。";
    struct Case {
        const char* what;
        std::string text;
        std::string reason; ///< empty for the end of the file
        const char* line;
    };
    const Case cases[] = {
        {"empty file", "", "", ""},
        {"name without brackets", "set\nONE_THIRD_OCTAVE_FREQUENCY_DOMAIN\n",
         "名前の行は「[名前]」の形で書いてください。", "set"},
        {"unknown domain", "[s]\nNARROW_BAND\n100\n", "周波数領域のキーワードが正しくありません。",
         "NARROW_BAND"},
        {"domain keyword in lower case", "[s]\none_third_octave_frequency_domain\n",
         "周波数領域のキーワードが正しくありません。", "one_third_octave_frequency_domain"},
        {"frequency not a number", std::string(third) + "100 Hz\n8000\n",
         "周波数は数値で書いてください。", "100 Hz"},
        {"limit not a band centre", std::string(third) + "99\n8000\n",
         "開始・終了周波数には、この周波数領域のバンド中心周波数を小さい順に書いてください。",
         "8000"},
        {"limits descending", std::string(third) + "8000\n100\n",
         "開始・終了周波数には、この周波数領域のバンド中心周波数を小さい順に書いてください。",
         "100"},
        {"missing end frequency", std::string(third) + "100\n", "", ""},
        // The band lines never reach the end frequency: the subsystem name is
        // not taken for a band line and lost.
        {"bands short of the end frequency", std::string(user) + "100\n200\n100\t90\t110\nA\n\n",
         "バンドの行は「中心周波数<TAB>下限周波数<TAB>上限周波数」の3つの数値で書き、", "A"},
        {"band line of two numbers", std::string(user) + "100\n200\n100\t90\t110\n200\t190\n\n",
         "バンドの行は", "200\t190"},
        {"band line with a word", std::string(user) + "100\n200\n100\t90\t110\n200\tx\t210\n",
         "バンドの行は", "200\tx\t210"},
        {"band centre that is no number",
         std::string(user) + "100\n200\n100\t90\t110\nnan\t190\t210\n", "バンドの行は",
         "nan\t190\t210"},
        {"band limit that is infinite",
         std::string(user) + "100\n200\n100\t90\t110\n200\t190\tinf\n", "バンドの行は",
         "200\t190\tinf"},
        {"end frequency that is no number", std::string(user) + "100\nnan\n",
         "周波数は数値で書いてください。", "nan"},
        {"no closing empty line", std::string(third) + "100\n125\nA\nB\n", "", ""},
        {"bands cut off", std::string(user) + "100\n200\n100\t90\t110\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingUserInterface ui;
        CUserInterfaceScope scope(ui);
        CQoData data("before", nullptr, 1, 0, 100.0, 125.0);
        EXPECT_EQ(Import(data, c.text), 0);
        ASSERT_EQ(ui.m_messages.size(), 1u);
        const std::string message = ui.m_messages[0].text.str();
        if (c.reason.empty()) {
            EXPECT_EQ(message, kEndOfFile);
        } else {
            // rfind at position 0 returning 0 means the message starts with the failure sentence
            // followed by the reason.
            EXPECT_EQ(message.rfind(kFailed + c.reason, 0), 0u) << message;
            const std::string tail = std::string("次の行が正しくありません：\n") + c.line;
            // The message must end with the fixed lead-in and then the offending line.
            EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
        }
    }
}

// A failed import is not rolled back. Name, domain type and the 4 octave bands from 125 to 1000 Hz
// are already applied, and so are the two names read before the file ended without its empty line.
TEST(ADataSetText, KeepsWhatWasReadBeforeAFailure) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CQoData data("before", nullptr, 1, 0, 100.0, 125.0);
    CQoSubsystemTable names;
    names.Add("old");
    data.SetSubsystemTable(&names);
    // Built on the data set's own table, so it is resized along with the names during the import.
    auto* density = new CQoVecFunc("density", data.GetSubsystemTable(), 4, &data, 4);
    data.AddChild(density);

    EXPECT_EQ(Import(data, "[after]\nOCTAVE_FREQUENCY_DOMAIN\n125\n1000\nA\nB\n"), 0);
    EXPECT_EQ(data.GetName(), "after");
    EXPECT_EQ(data.GetFreqDomainType(), 1);
    EXPECT_EQ(data.GetFreqCount(), 4);
    EXPECT_EQ(data.GetSubsystemCount(), 2);
    EXPECT_EQ(density->GetSubsystemCount(), 2u) << "the functions follow the new names";
}

// Export refuses a data set that could not be read back, writes nothing and shows one message
// naming it. This covers type -1, which has no keyword, a start of 99 Hz, which is no
// one-third-octave centre, an empty subsystem name, and a line feed or carriage return in a name.
TEST(ADataSetText, RefusesWhatItCouldNotReadBack) {
    struct Case {
        const char* what;
        int type;
        double start, end;
        std::vector<const char*> subsystems;
        const char* dataName;
        const char* reason;
    };
    const char* kDomain =
        "周波数領域にキーワードがないか、開始・終了周波数がバンド中心周波数ではありません。";
    const char* kName = "名前に改行が含まれているか、空のサブシステム名があります。";
    const Case cases[] = {
        {"domain without keyword", -1, 0.0, 0.0, {"A"}, "set", kDomain},
        {"limit not a band centre", 0, 99.0, 8000.0, {"A"}, "set", kDomain},
        {"empty subsystem name", 0, 100.0, 125.0, {"A", ""}, "set", kName},
        {"line feed in a subsystem name", 0, 100.0, 125.0, {"A\nB"}, "set", kName},
        {"carriage return in the name", 0, 100.0, 125.0, {"A"}, "set\r", kName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingUserInterface ui;
        CUserInterfaceScope scope(ui);
        CQoData data(c.dataName, nullptr, 1, c.type, c.start, c.end);
        CQoSubsystemTable names;
        for (const char* name : c.subsystems)
            names.Add(name);
        data.SetSubsystemTable(&names);
        std::string text;
        EXPECT_EQ(Export(data, text), 0);
        // The file exists but stays empty, so no part of the refused data set is written.
        EXPECT_EQ(text, "") << "nothing is written";
        ASSERT_EQ(ui.m_messages.size(), 1u);
        EXPECT_EQ(ui.m_messages[0].text,
                  CString("データ「") + c.dataName + "」をテキストに書き出せません：" + c.reason);
    }
}

} // namespace
