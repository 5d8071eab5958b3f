// The validity check end to end: a small generated host project, the stand-in
// host and spreadsheet, and the saved workbook read back by openpyxl. Every
// expected cell is computed here from the project's own numbers and the
// host's model ratios, never taken from the check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/checks/Decibel.h"
#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/host/HostProxies.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "checker/testsupport/StringLists.h"
#include "checker/testsupport/WorkbookJson.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::vector<std::string> kNames = {"FloorFront", "FloorRear", "Dash"};
using Table = std::map<std::pair<std::string, std::string>, std::vector<double>>;

/// The saved workbook as openpyxl sees it.
json ReadWorkbook(const std::string& path) {
    return testsupport::ReadWorkbookJson(path);
}

std::string Cell(const std::string& sheet, int row, int column) {
    return testsupport::CellKey(sheet, row, column);
}

const char* Fill(int colour) {
    switch (colour) {
    case 2:
        return "FFFFFF";
    case 3:
        return "FF0000";
    case 15:
        return "C0C0C0";
    case 36:
        return "FFFF99";
    default:
        return "99CCFF";
    }
}

double Db(double x) {
    return x == 0.0 ? 0.0 : 10.0 * std::log10(x);
}

/// What "%g" text becomes in the sheet; nullopt for a value with no finite
/// form (an empty cell).
std::optional<double> Shown(double x) {
    if (!std::isfinite(x))
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return std::strtod(text, nullptr);
}

class AValidityCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        s_project = s_folder->Path() + "/demo.rvp";
        // A small noisy demo: measured and model ratios differ.
        const auto run = testsupport::RunProgram(
            VIBRIX_HOST,
            {"make-demo", s_project, "--panels", "4", "--points-min", "2", "--points-max", "3",
             "--mics-min", "2", "--mics-max", "2", "--experiments-max", "2"},
            s_folder->Path());
        ASSERT_EQ(run.status, 0) << run.err;
        ReadModelRatios();
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    /// The host's band labels, measured ratios and model ratios of the group,
    /// read here through the client.
    static void ReadModelRatios() {
        CRecordingUserInterface ui;
        CUserInterfaceScope scope(ui);
        CTrovCheckerCore core;
        CVibrixDriver& host = core.AcquireHost(s_project.c_str(), nullptr, FALSE);
        host.GetFreqList(s_labels);
        CMultiERProxy model;
        ASSERT_TRUE(host.CalcMultiExpERs(testsupport::ListOf(kNames), model));
        CDAQDataProxy data;
        ASSERT_TRUE(host.GetDAQData(data));
        for (const auto& p : kNames)
            for (const auto& q : kNames) {
                if (p == q)
                    continue;
                ASSERT_TRUE(data.GetExpEnergyRatio(p.c_str(), q.c_str(), s_measured[{p, q}]));
                CQoCOM_Func f;
                ASSERT_TRUE(model.GetEnergyRatio(p.c_str(), q.c_str(), f));
                for (int b = 0; b < s_labels.GetCount(); ++b)
                    s_model[{p, q}].push_back(f.GetValue(b));
            }
        core.ShutdownServers();
    }

    static std::string Label(int band) {
        return s_labels.GetAt(s_labels.FindIndex(band)).GetString();
    }

    void SetUp() override {
        ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "scripts/install-deps installs python3";
        m_output = s_folder->Path() + "/" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xlsx";
        fs::remove(m_output);
        CTrovCheckerDoc& doc = m_core.GetDocument();
        doc.m_strProjectPath = s_project.c_str();
        doc.m_freqList = s_labels;
        CTrovValidationSetting& s = doc.GetValidationSetting();
        s.m_frontList = testsupport::ListOf(kNames);
        s.m_rearList = testsupport::ListOf({"Roof"});
        s.m_centerList = testsupport::ListOf({});
        // Reverse order on purpose: the same columns must come out.
        s.m_strLowerFreq = "250";
        s.m_strUpperFreq = "125";
        s.m_strOutputFile = m_output.c_str();
        s.m_nState = kTrovStateConfirmed;
        // Threshold edges from the host's data: E equal to T for
        // FloorFront -> FloorRear at 160 Hz, diff equal to D for
        // FloorRear -> Dash at 200 Hz.
        s.m_dExpERThreshold = Db(s_measured[{"FloorFront", "FloorRear"}][2]);
        s.m_dDiffThreshold =
            Db(s_model[{"FloorRear", "Dash"}][3]) - Db(s_measured[{"FloorRear", "Dash"}][3]);
    }
    void TearDown() override { m_core.ShutdownServers(); }

    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope{m_ui};
    CTrovCheckerCore m_core;
    std::string m_output;

    static testsupport::TempFolder* s_folder;
    static std::string s_project;
    static Table s_measured, s_model;
    static CStringList s_labels;
};

testsupport::TempFolder* AValidityCheck::s_folder = nullptr;
std::string AValidityCheck::s_project;
Table AValidityCheck::s_measured, AValidityCheck::s_model;
CStringList AValidityCheck::s_labels;

/// Checks one framed cell: value (number, text or empty) and fill.
void ExpectCell(const json& cells, const std::string& at, const json& value, int colour) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(cells.contains(at));
    const json& c = cells[at];
    if (value.is_number() && c["value"].is_number())
        EXPECT_DOUBLE_EQ(c["value"].get<double>(), value.get<double>());
    else
        EXPECT_EQ(c["value"], value);
    EXPECT_EQ(c["fill"], Fill(colour));
    EXPECT_EQ(c["borders"],
              json::parse(R"([["thin",null],["thin",null],["thin",null],["thin",null]])"));
}

json Number(std::optional<double> v) {
    return v ? json(*v) : json();
}

TEST_F(AValidityCheck, WritesEveryCellAsComputedFromTheHostsData) {
    int refreshed = 0;
    m_core.SetRefreshListener([&] { ++refreshed; });
    ASSERT_TRUE(RunValidityCheck(m_core));
    EXPECT_EQ(m_core.GetValidityState(), kTrovStateComputed);
    EXPECT_EQ(refreshed, 1);
    // Both servers were ended after the run.
    EXPECT_FALSE(m_core.Excel().HasApplication());
    EXPECT_FALSE(m_core.Host().HasApplication());
    ASSERT_FALSE(m_ui.m_messages.empty());
    EXPECT_EQ(m_ui.m_messages.back().text, CString("処理が終了しました。"));
    EXPECT_EQ(m_ui.m_progressTitles, std::vector<CString>{CString("構造入力妥当性チェッカー")});

    const json book = ReadWorkbook(m_output);
    ASSERT_FALSE(book.is_null());
    const json& cells = book["cells"];
    const int first = 1, last = 4; // 125 Hz ... 250 Hz

    // Output1: headers, then the three unordered pairs of Front; Rear (one
    // name) and Center (none) add nothing.
    ExpectCell(cells, Cell("Output1", 2, 3), "SS1", 37);
    ExpectCell(cells, Cell("Output1", 2, 4), "SS2", 37);
    for (int k = first; k <= last; ++k)
        ExpectCell(cells, Cell("Output1", 2, k - first + 5), Label(k) + "Hz", 37);
    int row = 3, written = 2 + (last - first + 1);
    for (std::size_t i = 0; i + 1 < kNames.size(); ++i)
        for (std::size_t j = i + 1; j < kNames.size(); ++j, ++row) {
            ExpectCell(cells, Cell("Output1", row, 2), row - 2, 2);
            ExpectCell(cells, Cell("Output1", row, 3), kNames[i], 36);
            ExpectCell(cells, Cell("Output1", row, 4), kNames[j], 36);
            written += 3;
            for (int k = first; k <= last; ++k, ++written) {
                const double x =
                    s_measured[{kNames[i], kNames[j]}][k] * s_measured[{kNames[j], kNames[i]}][k];
                ExpectCell(cells, Cell("Output1", row, k - first + 5), Number(Shown(x)),
                           x > 1.0 ? 3 : 2);
                EXPECT_EQ(cells[Cell("Output1", row, k - first + 5)]["format"], "0.0");
            }
        }

    // Output2: two rows per ordered pair, (i, j) then (j, i).
    ExpectCell(cells, Cell("Output2", 2, 3), "加振サブシステム", 37);
    ExpectCell(cells, Cell("Output2", 2, 4), "応答サブシステム", 37);
    ExpectCell(cells, Cell("Output2", 2, 5), json(), 37);
    for (int k = first; k <= last; ++k)
        ExpectCell(cells, Cell("Output2", 2, k - first + 6), Label(k) + "Hz", 37);
    const CTrovValidationSetting& s = m_core.GetDocument().GetValidationSetting();
    int flagged = 0;
    row = 3;
    for (std::size_t i = 0; i + 1 < kNames.size(); ++i)
        for (std::size_t j = i + 1; j < kNames.size(); ++j)
            for (const auto& [p, q] :
                 {std::pair(kNames[i], kNames[j]), std::pair(kNames[j], kNames[i])}) {
                ExpectCell(cells, Cell("Output2", row, 2), (row - 3) / 2 + 1, 2);
                ExpectCell(cells, Cell("Output2", row, 3), p, 36);
                ExpectCell(cells, Cell("Output2", row, 4), q, 36);
                ExpectCell(cells, Cell("Output2", row, 5), "Diff [dB]", 37);
                ExpectCell(cells, Cell("Output2", row + 1, 2), json(), 2);
                ExpectCell(cells, Cell("Output2", row + 1, 3), json(), 36);
                ExpectCell(cells, Cell("Output2", row + 1, 4), json(), 36);
                ExpectCell(cells, Cell("Output2", row + 1, 5), "Exp ER [dB]", 37);
                for (int k = first; k <= last; ++k) {
                    const double e = s_measured[{p, q}][k];
                    const double m = s_model[{p, q}][k];
                    const double E = e < 0 ? std::nan("") : Db(e);
                    // No model path (m exactly 0) or a ratio without dB:
                    // no difference, grey unless a missing path hides a
                    // measured level above T.
                    const bool gap = m <= 0 || e < 0;
                    const double diff = gap ? std::nan("") : Db(m) - E;
                    const bool red = m == 0 ? (e != 0 && E > s.m_dExpERThreshold)
                                            : E > s.m_dExpERThreshold && diff < s.m_dDiffThreshold;
                    const int colour = red ? 3 : gap ? 15 : 2;
                    flagged += red;
                    ExpectCell(cells, Cell("Output2", row, k - first + 6), Number(Shown(diff)),
                               colour);
                    ExpectCell(cells, Cell("Output2", row + 1, k - first + 6), Number(Shown(E)),
                               colour);
                }
                row += 2;
            }
    EXPECT_GT(flagged, 0) << "the project should flag some bands";
    EXPECT_LT(flagged, 6 * (last - first + 1)) << "and leave others white";
    // Threshold edges stay white: E == T (FloorFront -> FloorRear, 160 Hz)
    // and diff == D (FloorRear -> Dash, 200 Hz).
    EXPECT_EQ(cells[Cell("Output2", 4, 7)]["fill"], "FFFFFF");
    EXPECT_EQ(cells[Cell("Output2", 11, 8)]["fill"], "FFFFFF");

    // Nothing beyond the tables: no other cell holds a value or a style.
    int output1 = 0, output2 = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        output1 += it.key().rfind("Output1!", 0) == 0;
        output2 += it.key().rfind("Output2!", 0) == 0;
    }
    EXPECT_EQ(output1, written);
    EXPECT_EQ(output2, 3 + (last - first + 1) + 6 * 2 * (4 + (last - first + 1)));
}

TEST_F(AValidityCheck, WritesTheSameCellsInBlocksAsCellByCell) {
    // Both paths over the same data: values, fills, frames and number formats
    // must come out the same, and the blocks in far fewer round trips.
    std::uint64_t calls = AfxGetAutomationCallCount();
    ASSERT_TRUE(RunValidityCheck(m_core));
    const std::uint64_t blockCalls = AfxGetAutomationCallCount() - calls;
    const json blocks = ReadWorkbook(m_output);
    ASSERT_FALSE(blocks.is_null());
    fs::remove(m_output);

    m_core.Excel().AllowBlockWrites(FALSE);
    calls = AfxGetAutomationCallCount();
    const bool ok = RunValidityCheck(m_core);
    const std::uint64_t cellCalls = AfxGetAutomationCallCount() - calls;
    m_core.Excel().AllowBlockWrites(TRUE);
    ASSERT_TRUE(ok);
    const json cells = ReadWorkbook(m_output);
    ASSERT_FALSE(cells.is_null());

    EXPECT_EQ(blocks["sheets"], cells["sheets"]);
    ASSERT_GT(cells["cells"].size(), 60u);
    // The record tells each run's own start time and the step it began at.
    const auto record = [](const std::string& at) { return at.rfind("Validity record!", 0) == 0; };
    std::size_t compared = 0;
    for (const auto& [at, cell] : cells["cells"].items()) {
        if (record(at))
            continue;
        EXPECT_EQ(blocks["cells"].value(at, json()), cell) << at;
        ++compared;
    }
    for (const auto& [at, cell] : blocks["cells"].items())
        compared -= !record(at);
    EXPECT_EQ(compared, 0u) << "the runs wrote different numbers of cells";
    // The host reads (the same either way) are most of what is left.
    EXPECT_LT(2 * blockCalls, cellCalls)
        << blockCalls << " calls in blocks, " << cellCalls << " cell by cell";
}

TEST_F(AValidityCheck, ReadsWholeFunctionsIntoTheSameCellsAsBandByBand) {
    // The host's whole-function members and the check's reads kept for the
    // sheet "Consistency" against every value asked by itself: the same
    // workbook, in fewer round trips.
    std::uint64_t calls = AfxGetAutomationCallCount();
    ASSERT_TRUE(RunValidityCheck(m_core));
    const std::uint64_t wholeCalls = AfxGetAutomationCallCount() - calls;
    const json whole = ReadWorkbook(m_output);
    ASSERT_FALSE(whole.is_null());
    fs::remove(m_output);

    m_core.Host().AllowFunctionBlocks(FALSE);
    calls = AfxGetAutomationCallCount();
    const bool ok = RunValidityCheck(m_core);
    const std::uint64_t bandCalls = AfxGetAutomationCallCount() - calls;
    m_core.Host().AllowFunctionBlocks(TRUE);
    ASSERT_TRUE(ok);
    const json bands = ReadWorkbook(m_output);
    ASSERT_FALSE(bands.is_null());

    EXPECT_EQ(whole["sheets"], bands["sheets"]);
    const auto record = [](const std::string& at) { return at.rfind("Validity record!", 0) == 0; };
    std::size_t compared = 0, consistency = 0;
    for (const auto& [at, cell] : bands["cells"].items()) {
        if (record(at))
            continue;
        EXPECT_EQ(whole["cells"].value(at, json()), cell) << at;
        ++compared;
        consistency += at.rfind("Consistency!", 0) == 0;
    }
    for (const auto& [at, cell] : whole["cells"].items())
        compared -= !record(at);
    EXPECT_EQ(compared, 0u) << "the runs wrote different numbers of cells";
    EXPECT_GT(consistency, 20u);
    EXPECT_LT(wholeCalls, bandCalls)
        << wholeCalls << " calls with whole functions, " << bandCalls << " band by band";
}

TEST_F(AValidityCheck, RerunRebuildsItsSheetsAndKeepsTheOthers) {
    {
        // A workbook of the user's with a sheet of notes.
        CExcelDriver& excel = m_core.AcquireExcel();
        ASSERT_TRUE(excel.OpenWorkbook(nullptr));
        ASSERT_TRUE(excel.AddSheet("Notes", 1));
        ASSERT_TRUE(excel.SetCellText(1, 1, "keep me"));
        ASSERT_TRUE(excel.SaveWorkbookAs(m_output.c_str(), 43));
        m_core.ShutdownServers();
    }
    ASSERT_TRUE(RunValidityCheck(m_core));
    m_core.GetDocument().GetValidationSetting().m_frontList =
        testsupport::ListOf({"FloorFront", "FloorRear"});
    ASSERT_TRUE(RunValidityCheck(m_core));

    const json book = ReadWorkbook(m_output);
    ASSERT_FALSE(book.is_null());
    std::vector<std::string> sheets = book["sheets"];
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Notes"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Output1"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Output2"), 1);
    EXPECT_EQ(book["cells"]["Notes!A1"]["value"], "keep me");
    // The second run's one pair only: nothing of the first run's rows is left.
    EXPECT_TRUE(book["cells"].contains(Cell("Output1", 3, 3)));
    EXPECT_FALSE(book["cells"].contains(Cell("Output1", 4, 3)));
    EXPECT_FALSE(book["cells"].contains(Cell("Output2", 5 + 2, 3)));
}

TEST_F(AValidityCheck, RefusesARangeEndMissingFromTheBandList) {
    m_core.GetDocument().GetValidationSetting().m_strUpperFreq = "999";
    EXPECT_FALSE(RunValidityCheck(m_core));
    EXPECT_EQ(m_core.GetValidityState(), kTrovStateConfirmed);
    EXPECT_FALSE(fs::exists(m_output));
    EXPECT_FALSE(m_core.Excel().HasApplication());
    // One box lists the problem with its key and the bands to choose from.
    ASSERT_EQ(m_ui.m_messages.size(), 1u);
    const std::string text = m_ui.m_messages[0].text.GetString();
    EXPECT_NE(text.find("error: /validation/upperFreq: \"999\" is not in the band list"),
              std::string::npos)
        << text;
    std::string lowest = Label(0);
    lowest.erase(0, lowest.find_first_not_of(' '));
    EXPECT_NE(text.find("(bands: " + lowest + ", "), std::string::npos) << text;
}

TEST_F(AValidityCheck, CancelLeavesTheWorkbookUnsavedAndTheStepUnchanged) {
    int refreshed = 0;
    m_core.SetRefreshListener([&] { ++refreshed; });
    for (int after : {0, 2}) {
        SCOPED_TRACE(after);
        m_ui.m_messages.clear();
        m_ui.m_progressSteps = 0;
        m_ui.m_cancelAfterSteps = after;
        EXPECT_FALSE(RunValidityCheck(m_core));
        EXPECT_EQ(m_core.GetValidityState(), kTrovStateConfirmed);
        EXPECT_FALSE(fs::exists(m_output));
        ASSERT_EQ(m_ui.m_messages.size(), 2u);
        EXPECT_EQ(m_ui.m_messages[0].text, CString("処理が中断されました。"));
        EXPECT_EQ(m_ui.m_messages[1].text, CString("処理に失敗しました。"));
    }
    EXPECT_EQ(refreshed, 0);
}

TEST(ValidityValues, HaveNoNonFiniteForm) {
    EXPECT_EQ(TrovDb(0.0), 0.0);
    EXPECT_DOUBLE_EQ(TrovDb(100.0), 20.0);
    EXPECT_DOUBLE_EQ(TrovDb(1e-300), -3000.0);
    for (double bad : {-1.0, -1e-300, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_TRUE(std::isnan(TrovDb(bad))) << bad;
        EXPECT_EQ(CValidityCheck::FormatValue(TrovDb(bad)), CString(""));
    }
    EXPECT_EQ(CValidityCheck::FormatValue(HUGE_VAL * -1), CString(""));
    EXPECT_EQ(CValidityCheck::FormatValue(0.000123456789), CString("0.000123457"));
}

TEST(ValidityBandCells, ShowAMissingPathOrANegativeRatioAsSuch) {
    // D = -3 dB, T = -5 dB.
    struct Case {
        double e, m;
        const char* diff;
        const char* exp;
        int colour;
        bool noPath, noDb;
    };
    const Case cases[] = {
        {0.1, 0.01, "-10", "-10", kValidityWhite, false, false}, // E = -10 is not above T
        {1.0, 0.1, "-10", "0", kValidityRed, false, false},      // E > T, diff < D
        {1.0, 0.0, "", "0", kValidityRed, true, false},          // no path, E > T
        {0.01, 0.0, "", "-20", kValidityGrey, true, false},      // no path, E below T
        {0.0, 0.0, "", "0", kValidityGrey, true, false},         // neither has a ratio
        {-0.5, 0.0, "", "", kValidityGrey, true, false},         // no path, E without dB
        {-0.5, 0.1, "", "", kValidityGrey, false, true},         // negative measured
        {1.0, -0.1, "", "0", kValidityGrey, false, true},        // negative model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "e " << c.e << ", m " << c.m);
        const CValidityBandCell cell = ValidityBandCell(c.e, c.m, -3.0, -5.0);
        EXPECT_EQ(cell.diff, CString(c.diff));
        EXPECT_EQ(cell.expEr, CString(c.exp));
        EXPECT_EQ(cell.colour, c.colour);
        EXPECT_EQ(cell.noModelPath, c.noPath);
        EXPECT_EQ(cell.noDb, c.noDb);
    }
}

} // namespace
