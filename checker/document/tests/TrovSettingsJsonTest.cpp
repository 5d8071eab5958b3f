// The settings JSON: every field survives a trip through it, its keys are the
// documented ones, and text that cannot become settings is refused with the
// path of the offending value while the document stays as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettingsJson.h"
#include "checker/testsupport/StringLists.h"
#include "elemcore/testsupport/ArchiveBytes.h"

using testsupport::ByteVector;
using testsupport::StoreObject;

namespace {

// Every stored field away from its default, with texts in every row and
// column (the last row included), so that a field the JSON forgets changes
// the archive bytes of the records.
void FillEveryField(CTrovCheckerDoc& doc) {
    // The validation fields take non-default values. The -2.0000000000000004 needs all its
    // significant digits and 1e-300 is tiny, so the JSON must write doubles exactly for the
    // archive bytes to match.
    CTrovValidationSetting& v = doc.GetValidationSetting();
    v.m_nState = 2;
    v.m_strOutputFile = "/out/validity.xlsx";
    v.m_strLowerFreq = "125";
    v.m_strUpperFreq = "800";
    v.m_dDiffThreshold = -2.0000000000000004;
    v.m_dExpERThreshold = 1e-300;
    // The lists hold non-ASCII text with a slash, an embedded quote and an empty middle entry, so
    // escaping and empty items go through the writer and reader.
    v.m_frontList = testsupport::ListOf({"Dash", "板/前"});
    v.m_rearList = testsupport::ListOf({"Trunk \"lid\""});
    v.m_centerList = testsupport::ListOf({"Floor", "", "Roof"});

    CTrovSensorSettingG& g = doc.GetSensorSettings();
    g.m_nState = 1;
    g.m_strOutputFile = "/out/sensor.xlsx";
    // These are set before AddSensorSetting because a new setting takes its "target" and
    // subsystems from them, as the documented-key test shows.
    doc.m_inputSubsystems = testsupport::ListOf({"Dash", "板"});
    doc.m_strMainTarget = "Cabin";
    // Two settings differ in several fields (targets, thresholds -0.1 and -0.2, point mode,
    // tables), so a mix-up of their order would change the bytes.
    for (int n = 0; n < 2; ++n) {
        CTrovSensorSetting* s = doc.AddSensorSetting();
        s->m_strEvalTarget1 = "Dash";
        s->m_strEvalTarget2 = n ? "板" : "";
        // The tab in the sheet name must be escaped in the JSON.
        s->m_strSheetName = "Sheet\t" + std::to_string(n);
        s->m_strLowerFreq = "160";
        s->m_strUpperFreq = "630";
        s->m_dThreshold = -0.1 * (n + 1);
        s->m_nLocalPointMode = n ? 2 : 0;
        s->m_strDefaultRimSubsystem = "Roof";
        // Every row up to the last is filled, so a writer that dropped or trimmed any row would
        // lose data.
        for (int row = 0; row < kTrovTableRows; ++row) {
            s->m_defaultRimTable[row] = std::to_string(row + n);
            for (int column = 0; column < 3; ++column)
                s->m_localPoints[column][row] = std::to_string(100 * column + row) + "○×";
        }
        // Only the first subsystem is an evaluation target, so the flag is checked in both states.
        for (int i = 0; i < s->GetSubsystemCount(); ++i) {
            CSSSetting* ss = s->GetSubsystem(i);
            ss->m_bEvalTarget = i == 0;
            ss->m_bProcessing = true;
            ss->m_strExpNo = "30";
            ss->m_nUseMode = 1;
            ss->m_nSymmetry = 0;
            ss->m_nRimMode = 1;
            ss->m_strRimSubsystem = "Floor";
            for (int row = 0; row < kTrovTableRows; ++row) {
                // Empty entries at odd rows sit between full ones and must come back at the same
                // rows.
                ss->m_rimTable[row] = row % 2 ? "" : std::to_string(row);
                ss->m_lpTable[0][row] = std::to_string(row + 1);
                ss->m_lpTable[1][row] = std::to_string(row + 31);
                ss->m_lpTable[2][row] = row % 3 ? "○" : "x";
            }
        }
    }
    // A hole in a column: an empty row before a full one is kept.
    g.GetSetting(0)->m_defaultRimTable[3] = "";
}

// The sensor group's archive bytes followed by the validation setting's, so comparing the results
// compares every stored field without naming them.
ByteVector SettingsBytes(const CTrovCheckerDoc& doc) {
    ByteVector bytes = StoreObject(&doc.GetSensorSettings());
    const ByteVector v = StoreObject(&doc.GetValidationSetting());
    bytes.insert(bytes.end(), v.begin(), v.end());
    return bytes;
}

} // namespace

TEST(TheSettingsJson, RoundTripsEveryField) {
    CTrovCheckerDoc doc;
    FillEveryField(doc);
    // Re-exporting the imported copy must give the same text, which pins key order and number
    // formatting.
    const std::string json = TrovSettingsToJson(doc);

    CTrovCheckerDoc copy;
    TrovImportSettingsJson(json, copy);

    EXPECT_EQ(SettingsBytes(copy), SettingsBytes(doc));
    EXPECT_EQ(TrovSettingsToJson(copy), json);
    // The document's own lists are not settings and stay as they were.
    EXPECT_TRUE(copy.m_inputSubsystems.IsEmpty());
}

// The expected text pins each key, its order, the two-space indent and the trailing newline, and
// the defaults of an untouched setting, such as diffThreshold written as -3.0.
TEST(TheSettingsJson, HasOneDocumentedKeyPerField) {
    CTrovCheckerDoc doc;
    doc.m_inputSubsystems = testsupport::ListOf({"Dash"});
    doc.m_strMainTarget = "Cabin";
    CTrovSensorSetting* s = doc.AddSensorSetting();
    // The JSON writes "localPoints" as rows of the three columns up to the last non-empty row:
    // [2][1] appears as the second row's third text, and only two rows are written.
    s->m_localPoints[2][1] = "○";
    // "rimTable" then holds just ["2"], and the untouched "lpTable" is written as [].
    s->GetSubsystem(0)->m_rimTable[0] = "2";

    EXPECT_EQ(TrovSettingsToJson(doc), R"({
  "hostProject": "",
  "validation": {
    "state": 0,
    "outputFile": "",
    "lowerFreq": "100",
    "upperFreq": "1000",
    "diffThreshold": -3.0,
    "expERThreshold": -5.0,
    "front": [],
    "rear": [],
    "center": []
  },
  "sensor": {
    "state": 0,
    "outputFile": "",
    "settings": [
      {
        "name": " 1",
        "evalTarget1": "",
        "evalTarget2": "",
        "target": "Cabin",
        "sheetName": "",
        "lowerFreq": "100",
        "upperFreq": "1000",
        "threshold": 0.0,
        "localPointMode": 1,
        "localPoints": [
          [
            "",
            "",
            ""
          ],
          [
            "",
            "",
            "○"
          ]
        ],
        "defaultRimSubsystem": "",
        "defaultRimTable": [],
        "subsystems": [
          {
            "name": "Dash",
            "evalTarget": false,
            "processing": false,
            "expNo": "1",
            "useMode": 0,
            "symmetry": 1,
            "lpTable": [],
            "rimMode": 0,
            "rimSubsystem": "",
            "rimTable": [
              "2"
            ]
          }
        ]
      }
    ]
  }
}
)");
}

// Keys left out take the same defaults as a new document, and setting names follow their place in
// the array.
TEST(TheSettingsJson, GivesDefaultsForKeysLeftOut) {
    const CTrovSettingsPair read =
        TrovSettingsFromJson(R"({"sensor": {"settings": [{}, {"subsystems": [{"name": "A"}]}]}})");

    EXPECT_EQ(read.validation->m_dDiffThreshold, -3.0);
    EXPECT_EQ(read.validation->m_strUpperFreq, "1000");
    // The empty object {} still yields a setting, so the count is 2.
    ASSERT_EQ(read.sensor->GetChildCount(), 2);
    EXPECT_EQ(read.sensor->GetSetting(0)->GetName(), " 1");
    EXPECT_EQ(read.sensor->GetSetting(1)->GetName(), " 2");
    EXPECT_EQ(read.sensor->GetSetting(1)->m_nLocalPointMode, 1);
    const CSSSetting* a = read.sensor->GetSetting(1)->GetSubsystem(0);
    ASSERT_NE(a, nullptr);
    // The read subsystem is linked to the setting that holds it.
    EXPECT_EQ(a->GetParent(), read.sensor->GetSetting(1));
    EXPECT_EQ(a->m_strExpNo, "1");
    EXPECT_EQ(a->m_nSymmetry, 1);
}

struct BadJson {
    const char* text;
    const char* path;
    // Matched as a prefix, so the exception's reason may go on with details.
    const char* reason; ///< the start of the reason
};

class BadSettingsJson : public ::testing::TestWithParam<BadJson> {};

// Each bad text must throw CTrovSettingsJsonException whose path matches and whose what() contains
// the path. The stored settings must keep the same bytes, and the sensor group must stay the same
// object.
TEST_P(BadSettingsJson, IsRefusedWithThePathAndChangesNothing) {
    CTrovCheckerDoc doc;
    FillEveryField(doc);
    const ByteVector before = SettingsBytes(doc);
    // The address is recorded so that a failed import cannot replace the group object.
    const CTrovSensorSettingG* group = &doc.GetSensorSettings();

    try {
        TrovImportSettingsJson(GetParam().text, doc);
        // Reached only when nothing was thrown.
        FAIL() << "accepted";
    } catch (const CTrovSettingsJsonException& e) {
        EXPECT_EQ(e.m_strPath, GetParam().path);
        // Left compares only the first strlen(reason) characters.
        EXPECT_EQ(e.m_strReason.Left(int(strlen(GetParam().reason))), GetParam().reason)
            << e.what();
        const std::string what = e.what();
        EXPECT_NE(what.find(GetParam().path), std::string::npos);
    }
    EXPECT_EQ(SettingsBytes(doc), before);
    EXPECT_EQ(&doc.GetSensorSettings(), group);
}

// 31 entries, one more than the 30 rows the table expects to be refused.
std::string ThirtyOneRows() {
    std::string rows = R"({"sensor": {"settings": [{"defaultRimTable": [)";
    for (int i = 0; i < 31; ++i)
        rows += i ? ",\"1\"" : "\"1\"";
    return rows + "]}]}}";
}
// These strings live at namespace scope because the table below holds their c_str() pointers.
const std::string kThirtyOneRows = ThirtyOneRows();

// 50,000 brackets once crashed the import (a recursive copy of the value);
// unclosed ones cost 270 bytes of memory per byte of text.
std::string Nested(std::size_t depth, bool closed) {
    // With closed false only the brackets are written, so the text ends early. The expected depth
    // error rather than "not JSON" means the depth check fires while parsing.
    return R"({"sensor": {"settings": )" + std::string(depth, '[') +
           (closed ? std::string(depth, ']') + "}}" : std::string());
}
const std::string kDeep = Nested(50000, true);
// 1 << 22 gives 4,194,304 open brackets.
const std::string kUnclosed = Nested(1 << 22, false);
// Depth count: the root object is level 1, "sensor" 2, "settings" 3, and 62 more arrays reach 65,
// the first level deeper than 64.
std::string DeepPath() {
    std::string path = "/sensor/settings";
    for (int i = 0; i < 62; ++i)
        path += "/0";
    return path;
}
const std::string kDeepPath = DeepPath();

// Paths follow JSON Pointer escaping, where "~" becomes "~0" and "/" becomes "~1", so the key
// "a/b~" is reported as "a~1b~0". A duplicate or missing key is reported at the key's own path,
// and numbers beyond double range such as 1e400 are refused as out of range.
const BadJson kBadJson[] = {
    {"", "", "not JSON"},
    {"{\"validation\": {}", "", "not JSON"},
    {"[]", "", "must be an object"},
    {R"({"validation": {"state": 1, "state": 2}})", "/validation/state", "the key appears twice"},
    {R"({"sensor": {"settings": [{}, {"subsystems": [{"name": "A"}, {"name": "B", "name": "C"}]}]}})",
     "/sensor/settings/1/subsystems/1/name", "the key appears twice"},
    {R"({"validaton": {}})", "/validaton", "unknown key"},
    {R"({"sensor": {"a/b~": 1}})", "/sensor/a~1b~0", "unknown key"},
    {R"({"validation": []})", "/validation", "must be an object"},
    {R"({"validation": {"state": 3}})", "/validation/state", "must be 0, 1 or 2"},
    {R"({"validation": {"state": -1}})", "/validation/state", "must be 0, 1 or 2"},
    {R"({"validation": {"state": 18446744073709551615}})", "/validation/state",
     "must be 0, 1 or 2"},
    {R"({"validation": {"state": 1.5}})", "/validation/state", "must be a whole number"},
    {R"({"validation": {"state": "1"}})", "/validation/state", "must be a whole number"},
    {R"({"validation": {"diffThreshold": "-3"}})", "/validation/diffThreshold", "must be a number"},
    {R"({"validation": {"expERThreshold": null}})", "/validation/expERThreshold",
     "must be a number"},
    {R"({"validation": {"outputFile": 7}})", "/validation/outputFile", "must be a text"},
    {R"({"validation": {"front": "Dash"}})", "/validation/front", "must be an array"},
    {R"({"validation": {"rear": ["Dash", 1]}})", "/validation/rear/1", "must be a text"},
    {R"({"sensor": {"state": 4}})", "/sensor/state", "must be 0, 1 or 2"},
    {R"({"sensor": {"settings": {}}})", "/sensor/settings", "must be an array"},
    {R"({"sensor": {"settings": [{}, 5]}})", "/sensor/settings/1", "must be an object"},
    {R"({"sensor": {"settings": [{"localPointMode": 3}]}})", "/sensor/settings/0/localPointMode",
     "must be 0, 1 or 2"},
    {R"({"sensor": {"settings": [{"threshold": true}]}})", "/sensor/settings/0/threshold",
     "must be a number"},
    {R"({"sensor": {"settings": [{"localPoints": [["1", "2", "3"], ["1", "2"]]}]}})",
     "/sensor/settings/0/localPoints/1", "must be an array of 3 texts"},
    {R"({"sensor": {"settings": [{"localPoints": [["1", "2", 3]]}]}})",
     "/sensor/settings/0/localPoints/0/2", "must be a text"},
    {kThirtyOneRows.c_str(), "/sensor/settings/0/defaultRimTable", "has more than 30 rows"},
    {R"({"sensor": {"settings": [{"subsystems": [{"evalTarget": true}]}]}})",
     "/sensor/settings/0/subsystems/0/name", "missing key"},
    {R"({"sensor": {"settings": [{"subsystems": [{"name": "A", "evalTarget": 1}]}]}})",
     "/sensor/settings/0/subsystems/0/evalTarget", "must be true or false"},
    {R"({"sensor": {"settings": [{"subsystems": [{"name": "A", "useMode": 2}]}]}})",
     "/sensor/settings/0/subsystems/0/useMode", "must be 0 or 1"},
    {R"({"sensor": {"settings": [{"subsystems": [{"name": "A", "useFlags": [1]}]}]}})",
     "/sensor/settings/0/subsystems/0/useFlags", "unknown key"},
    {kDeep.c_str(), kDeepPath.c_str(), "arrays and objects are nested deeper than 64 levels"},
    {kUnclosed.c_str(), kDeepPath.c_str(), "arrays and objects are nested deeper than 64 levels"},
    // Once an uncaught out_of_range (an abort) without the key.
    {R"({"validation": {"diffThreshold": 1e400}})", "/validation/diffThreshold",
     "the number is out of range"},
    {R"({"sensor": {"settings": [{"threshold": 1}, {"threshold": -1e400}]}})",
     "/sensor/settings/1/threshold", "the number is out of range"},
    {R"({"validation": {"front": ["A", 2e308]}})", "/validation/front/1",
     "the number is out of range"},
};

/// "12_validation_state": the case's place in the table (paths repeat) and
/// the path it is refused at, cut short for the deep ones.
std::string BadJsonName(const ::testing::TestParamInfo<BadJson>& info) {
    // For example, index 0 with path "" becomes "0_document", and index 6 with "/validaton"
    // becomes "6_validaton".
    std::string name = std::to_string(info.index) + "_";
    // The + 1 skips the leading "/".
    std::string path = *info.param.path ? info.param.path + 1 : "document";
    // For the deep cases the 24 characters are "sensor/settings/0/0/0/0/", which become
    // "sensor_settings_0_0_0_0_".
    if (path.size() > 24)
        path.resize(24);
    for (char c : path)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The empty first argument gives the instantiation no prefix.
INSTANTIATE_TEST_SUITE_P(, BadSettingsJson, ::testing::ValuesIn(kBadJson), BadJsonName);

TEST(TheSettingsJson, ReadsTheExampleOfItsDocumentation) {
    std::ifstream in(std::string(TROV_SOURCE_DIR) + "/docs/settings-json.md");
    ASSERT_TRUE(in) << "docs/settings-json.md is missing";
    const std::string page{std::istreambuf_iterator<char>(in), {}};
    // Only the first ```json block of the page is read.
    const auto start = page.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    // The + 8 skips the 8 characters of "```json\n"; the search finds the newline before the
    // closing fence, which is left out of the text.
    const auto end = page.find("\n```", start + 8);
    ASSERT_NE(end, std::string::npos);

    // The length end - start - 8 runs from just after the opening fence to just before that
    // newline.
    const CTrovSettingsPair read = TrovSettingsFromJson(page.substr(start + 8, end - start - 8));

    EXPECT_EQ(read.validation->m_nState, 1);
    EXPECT_EQ(read.validation->m_centerList.GetHead(), "Roof");
    const CTrovSensorSetting* s = read.sensor->GetSetting(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_strTarget, "Cabin");
    ASSERT_EQ(s->GetSubsystemCount(), 2);
    EXPECT_EQ(s->GetSubsystem(0)->m_lpTable[1][2], "×");
    EXPECT_EQ(s->GetSubsystem(0)->m_lpTable[0][3], "");
}
