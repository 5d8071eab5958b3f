// The sheet "Consistency" end to end on the demo vehicle: the stand-in host
// and spreadsheet, the saved workbook read back by openpyxl. The maps are
// compared with values computed here from the host's measured and model
// ratios and from the project's exported modal densities; the calibration
// must find the demo's planted microphone fault and nothing on the clean
// demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovSettingsRules.h"
#include "checker/host/HostProxies.h"
#include "checker/testsupport/DemoProject.h"
#include "checker/testsupport/StringLists.h"
#include "checker/testsupport/WorkbookJson.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// The rows of a table of the sheet: from the row below the header whose
/// column A reads `header`, while column A holds text.
std::vector<int> TableRows(const json& cells, const std::string& sheet, const std::string& header,
                           int* headerRow = nullptr) {
    // Scans column A of rows 1 to 399 for the first cell equal to header, then collects the rows
    // below while column A holds text; a missing or numeric cell ends the table. Only the first
    // match counts, so map 2's "Group" header is searched for separately.
    std::vector<int> rows;
    for (int r = 1; r < 400; ++r) {
        const std::string at = testsupport::CellKey(sheet, r, 1);
        if (cells.contains(at) && cells[at]["value"] == header) {
            if (headerRow)
                *headerRow = r;
            for (int k = r + 1; cells.contains(testsupport::CellKey(sheet, k, 1)) &&
                                cells[testsupport::CellKey(sheet, k, 1)]["value"].is_string();
                 ++k)
                rows.push_back(k);
            break;
        }
    }
    return rows;
}

// Empty for a missing or non-text cell, so a number reads as "".
std::string Text(const json& cells, const std::string& sheet, int row, int column) {
    const std::string at = testsupport::CellKey(sheet, row, column);
    return cells.contains(at) && cells[at]["value"].is_string()
               ? cells[at]["value"].get<std::string>()
               : std::string();
}

/// The number of a cell, NaN when it is empty.
double Value(const json& cells, const std::string& sheet, int row, int column) {
    // Also NaN for a text cell, so a label never passes as a number.
    const std::string at = testsupport::CellKey(sheet, row, column);
    return cells.contains(at) && cells[at]["value"].is_number() ? cells[at]["value"].get<double>()
                                                                : std::nan("");
}

// Runs the validity passes on generated demo projects and reads the saved workbook back as JSON
// cells keyed by sheet, row and column.
class AConsistencySheet : public ::testing::Test {
protected:
    // One temporary folder serves the whole suite, and the three projects are built once here,
    // each path asserted non-empty.
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        for (const char* which : {"demo", "clean", "small"})
            ASSERT_FALSE(Project(which).empty());
    }
    /// The demo, its --clean twin or a small one, by name.
    static const std::string& Project(const std::string& which) {
        if (which == "clean")
            return testsupport::DemoProject({"--clean"});
        // Four panels of two or three points, two microphones each.
        if (which == "small")
            return testsupport::DemoProject({"--panels", "4", "--points-min", "2", "--points-max",
                                             "3", "--mics-min", "2", "--mics-max", "2"});
        return testsupport::DemoProject();
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    /// The document of a run on project `which`: the demo's input groups,
    /// the default range (100 Hz to 1 kHz), the result beside it.
    void Prepare(const std::string& which) {
        // Naming the output by project and test keeps each test's workbook apart; any old one is
        // removed so a stale file cannot pass for a new result.
        m_project = Project(which);
        m_output = s_folder->Path() + "/" + which + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xlsx";
        fs::remove(m_output);
        CTrovCheckerDoc& doc = m_core.GetDocument();
        doc.m_strProjectPath = m_project.c_str();
        // The host supplies the frequency list and input groups 0, 1 and 2 as front, rear and
        // centre.
        CVibrixDriver& host = m_core.AcquireHost(m_project.c_str(), nullptr, FALSE);
        doc.m_freqList.RemoveAll();
        host.GetFreqList(doc.m_freqList);
        CTrovValidationSetting& s = doc.GetValidationSetting();
        host.GetInputSubsystemList(0, s.m_frontList);
        host.GetInputSubsystemList(1, s.m_rearList);
        host.GetInputSubsystemList(2, s.m_centerList);
        DefaultBandRange(doc.m_freqList, s.m_strLowerFreq, s.m_strUpperFreq);
        s.m_strOutputFile = m_output.c_str();
        s.m_nState = kTrovStateConfirmed;
        // Records the indices of the range's first and last labels, compared after trimming
        // leading spaces; a label not found leaves its index at -1.
        for (int k = 0; k < doc.m_freqList.GetCount(); ++k) {
            CString label = doc.m_freqList.GetAt(doc.m_freqList.FindIndex(k));
            label.TrimLeft(' ');
            if (label == s.m_strLowerFreq)
                m_first = k;
            if (label == s.m_strUpperFreq)
                m_last = k;
        }
        m_core.ShutdownServers();
    }

    // The run must end as kDone; the servers are shut down after it.
    CValiditySummary Run() {
        CValiditySummary summary;
        EXPECT_EQ(RunValidityPasses(m_core, summary), TrovRunOutcome::kDone);
        m_core.ShutdownServers();
        return summary;
    }

    /// Subsystem -> (offset, suspect) of the calibration table.
    static std::map<std::string, std::pair<double, std::string>>
    Calibration(const json& cells, const std::string& sheet) {
        std::map<std::string, std::pair<double, std::string>> table;
        int r = 1;
        while (r < 400 && Text(cells, sheet, r, 2) != "Calibration offset [dB]")
            ++r;
        EXPECT_EQ(Text(cells, sheet, r, 1), "Subsystem");
        EXPECT_EQ(Text(cells, sheet, r, 3), "Suspect");
        for (++r; !Text(cells, sheet, r, 3).empty(); ++r)
            table[Text(cells, sheet, r, 1)] = {Value(cells, sheet, r, 2), Text(cells, sheet, r, 3)};
        return table;
    }

    CRecordingUserInterface m_ui;
    // Declared after m_ui, so it is built after the interface it takes.
    CUserInterfaceScope m_scope{m_ui};
    CTrovCheckerCore m_core;
    std::string m_project, m_output;
    // -1 until Prepare finds the range labels.
    int m_first = -1, m_last = -1;
    static testsupport::TempFolder* s_folder;
};

testsupport::TempFolder* AConsistencySheet::s_folder = nullptr;

// The demo carries a fault on the cabin: its offset must come out near 6 dB (within 1.5) and
// suspect, every panel within 3 dB and not suspect.
TEST_F(AConsistencySheet, FindsTheDemosMiscalibratedCabinAndNothingElse) {
    Prepare("demo");
    const CValiditySummary summary = Run();
    EXPECT_EQ(summary.consistency.sheet, CString("Consistency"));
    EXPECT_TRUE(summary.consistency.densityOffered);
    EXPECT_EQ(summary.consistency.densityNote, CString(""));
    const json book = testsupport::ReadWorkbookJson(m_output);
    ASSERT_FALSE(book.is_null());
    const json& cells = book["cells"];
    const auto table = Calibration(cells, "Consistency");
    ASSERT_EQ(table.size(), 13u); // twelve panels and the cabin
    for (const auto& [name, row] : table) {
        SCOPED_TRACE(name);
        const auto& [offset, suspect] = row;
        if (name == "Cabin") {
            EXPECT_NEAR(offset, 6.0, 1.5);
            EXPECT_EQ(suspect, "yes");
        } else {
            EXPECT_LE(std::fabs(offset), 3.0);
            EXPECT_EQ(suspect, "no");
        }
    }
    // The summary lists the cabin alone as suspect.
    EXPECT_EQ(summary.consistency.suspects, std::vector<CString>{CString("Cabin")});
}

// On the clean twin all 13 offsets stay within 3 dB and nothing is suspect.
TEST_F(AConsistencySheet, FindsNothingSuspectOnTheCleanDemo) {
    Prepare("clean");
    const CValiditySummary summary = Run();
    const json book = testsupport::ReadWorkbookJson(m_output);
    ASSERT_FALSE(book.is_null());
    const auto table = Calibration(book["cells"], "Consistency");
    ASSERT_EQ(table.size(), 13u);
    for (const auto& [name, row] : table) {
        EXPECT_LE(std::fabs(row.first), 3.0) << name;
        EXPECT_EQ(row.second, "no") << name;
    }
    EXPECT_TRUE(summary.consistency.suspects.empty());
}

// Recomputes all three maps of the small project from the host's own data, compares the sheet's
// cells with them, then checks the colour scales.
TEST_F(AConsistencySheet, MapsHoldTheValuesComputedFromTheHostsData) {
    Prepare("small");
    // What the maps should show, read here through the client and from the
    // project's JSON form.
    std::map<std::pair<std::string, std::string>, std::vector<double>> measured, model;
    const CTrovValidationSetting& s = m_core.GetDocument().GetValidationSetting();
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"Front", testsupport::NamesOf(s.m_frontList)},
        {"Rear", testsupport::NamesOf(s.m_rearList)},
        {"Center", testsupport::NamesOf(s.m_centerList)}};
    {
        // Measured ratios come from the DAQ data and model ratios from CalcMultiExpERs, asked only
        // for groups of two or more names, the only ones with pairs.
        CVibrixDriver& host = m_core.AcquireHost(m_project.c_str(), nullptr, FALSE);
        CDAQDataProxy data;
        ASSERT_TRUE(host.GetDAQData(data));
        for (const auto& [group, names] : groups) {
            CMultiERProxy ers;
            CStringList list;
            for (const auto& n : names)
                list.AddTail(n.c_str());
            if (names.size() > 1) {
                ASSERT_TRUE(host.CalcMultiExpERs(list, ers));
            }
            for (const auto& p : names)
                for (const auto& q : names) {
                    if (p == q)
                        continue;
                    // Both keep the whole frequency list, so the cells are compared at offset
                    // m_first.
                    ASSERT_TRUE(data.GetExpEnergyRatio(p.c_str(), q.c_str(), measured[{p, q}]));
                    CQoCOM_Func f;
                    ASSERT_TRUE(ers.GetEnergyRatio(p.c_str(), q.c_str(), f));
                    for (int b = 0; b < f.GetDataCount(); ++b)
                        model[{p, q}].push_back(f.GetValue(b));
                }
        }
        m_core.ShutdownServers();
    }
    // The exported project's JSON carries the modal densities per subsystem and band.
    const auto exported =
        testsupport::RunProgram(VIBRIX_HOST, {"export", m_project}, s_folder->Path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    const json project = json::parse(exported.out);

    Run();
    const json book = testsupport::ReadWorkbookJson(m_output);
    ASSERT_FALSE(book.is_null());
    const json& cells = book["cells"];
    const std::string sheet = "Consistency";
    // The marker in A1 marks the sheet as the check's own.
    EXPECT_EQ(Text(cells, sheet, 1, 1), kConsistencyMarker);
    const int bands = m_last - m_first + 1;

    // Map 1 and 2 share their row titles; map 1 comes first.
    int header1 = 0, header2 = 0;
    std::vector<int> rows1 = TableRows(cells, sheet, "Group", &header1);
    ASSERT_EQ(Text(cells, sheet, header1, 2), "SS1");
    // Map 1 holds one row per unordered pair i < j, groups in the order Front, Rear, Center, with
    // at walking rows1 alongside. A cell is 10·log10 of the product of the measured ratios both
    // ways: 0.5 and 4 give 2, about 3.01 dB.
    std::size_t at = 0;
    for (const auto& [group, names] : groups)
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            for (std::size_t j = i + 1; j < names.size(); ++j, ++at) {
                ASSERT_LT(at, rows1.size());
                const int r = rows1[at];
                EXPECT_EQ(Text(cells, sheet, r, 1), group);
                EXPECT_EQ(Text(cells, sheet, r, 2), names[i]);
                EXPECT_EQ(Text(cells, sheet, r, 3), names[j]);
                for (int k = 0; k < bands; ++k) {
                    const double x =
                        measured[{names[i], names[j]}][std::size_t(m_first) + std::size_t(k)] *
                        measured[{names[j], names[i]}][std::size_t(m_first) + std::size_t(k)];
                    EXPECT_NEAR(Value(cells, sheet, r, 4 + k), 10 * std::log10(x), 1e-9);
                }
            }
    // Every row of map 1 must be one of these pairs.
    EXPECT_EQ(at, rows1.size());
    // The second "Group" header starts map 2.
    for (int r = rows1.empty() ? header1 + 1 : rows1.back() + 1; r < 400 && !header2; ++r)
        if (Text(cells, sheet, r, 1) == "Group")
            header2 = r;
    ASSERT_GT(header2, 0);
    EXPECT_EQ(Text(cells, sheet, header2, 2), "Excited");
    // Map 2 is read by position: one row per ordered pair p ≠ q, so a group of three gives six. A
    // cell is 10·log10(model / measured), NaN unless both are positive; r ends one past the last
    // row, the range's end below.
    int r = header2 + 1;
    for (const auto& [group, names] : groups)
        for (const auto& p : names)
            for (const auto& q : names) {
                if (p == q)
                    continue;
                EXPECT_EQ(Text(cells, sheet, r, 2), p);
                EXPECT_EQ(Text(cells, sheet, r, 3), q);
                for (int k = 0; k < bands; ++k) {
                    const double e = measured[{p, q}][std::size_t(m_first) + std::size_t(k)];
                    const double m = model[{p, q}][std::size_t(m_first) + std::size_t(k)];
                    const double cell = Value(cells, sheet, r, 4 + k);
                    if (e > 0 && m > 0)
                        EXPECT_NEAR(cell, 10 * std::log10(m / e), 1e-9);
                    else
                        EXPECT_TRUE(std::isnan(cell)); // no path: no value
                }
                ++r;
            }

    // Map 3: the exported densities times the width of the exact (base-ten)
    // one-third octave; nominal labels are within 1 % of it.
    int header3 = 0;
    const std::vector<int> rows3 = TableRows(cells, sheet, "Subsystem", &header3);
    ASSERT_FALSE(rows3.empty());
    const std::vector<std::string> panels = {"FloorFront", "FloorRear", "Dash", "Roof"};
    std::size_t counted = 0;
    for (int row : rows3) {
        const std::string name = Text(cells, sheet, row, 1);
        // Rows whose name has no exported density are not compared.
        if (!project["model"]["modalDensity"].contains(name))
            continue;
        ++counted;
        for (int k = 0; k < bands; ++k) {
            // Band index 0 is taken as 100 Hz on a base-ten spacing, so index 10 is 1000 Hz; the
            // width factor 2^(1/6) − 2^(−1/6) is about 0.2316, and cells may differ by 1.5 %.
            const double centre = std::pow(10.0, 2 + (m_first + k) / 10.0); // band 0: 100 Hz
            const double width = centre * (std::pow(2.0, 1.0 / 6) - std::pow(2.0, -1.0 / 6));
            const double n =
                project["model"]["modalDensity"][name][std::size_t(m_first) + std::size_t(k)];
            EXPECT_NEAR(Value(cells, sheet, row, 4 + k), n * width, 0.015 * n * width) << name;
        }
    }
    EXPECT_EQ(counted, 4u) << "the four panels of the groups";

    // Each map has its live colour scale over its value block.
    const auto scales = testsupport::RunProgram(
        "/usr/bin/python3",
        {std::string(TROV_SOURCE_DIR) + "/checker/spreadsheet/tests/read_color_scales.py",
         m_output},
        s_folder->Path());
    ASSERT_EQ(scales.status, 0) << scales.err;
    const json found = json::parse(scales.out)[sheet];
    ASSERT_EQ(found.size(), 3u);
    // The last value column is the single letter D + bands − 1; 10 bands end at M.
    const std::string last = std::string(1, char('D' + bands - 1));
    const auto range = [&](int first, int lastRow) {
        return "D" + std::to_string(first) + ":" + last + std::to_string(lastRow);
    };
    // Entry 1 of each scale must be numeric at 0 for maps 1 and 2 and at 1 for map 3, each with
    // its colour.
    EXPECT_EQ(found[range(rows1.front(), rows1.back())][1],
              json::parse(R"(["num", 0.0, "FFEB84"])"));
    EXPECT_EQ(found[range(header2 + 1, r - 1)][1], json::parse(R"(["num", 0.0, "FCFCFF"])"));
    EXPECT_EQ(found[range(rows3.front(), rows3.back())][1],
              json::parse(R"(["num", 1.0, "FFEB84"])"));
}

// With VIBRIX_HOST_WITHOUT naming GetModalDensity, map 3 must be left out and a note naming that
// call written instead; the variable is unset right after the run so later tests see a full host.
TEST_F(AConsistencySheet, WithoutModalDensitiesLeavesTheirRowsOutAndSaysSo) {
    Prepare("small");
    ASSERT_EQ(setenv("VIBRIX_HOST_WITHOUT", "GetModalDensity", 1), 0);
    const CValiditySummary summary = Run();
    unsetenv("VIBRIX_HOST_WITHOUT");
    EXPECT_FALSE(summary.consistency.densityOffered);
    EXPECT_NE(summary.consistency.densityNote.Find("GetModalDensity"), -1);
    const json book = testsupport::ReadWorkbookJson(m_output);
    ASSERT_FALSE(book.is_null());
    const json& cells = book["cells"];
    bool noted = false;
    for (int r = 1; r < 400; ++r) {
        // No row may start map 3, and some row of column A must carry the summary's note.
        EXPECT_NE(Text(cells, "Consistency", r, 1), "Subsystem") << r;
        noted = noted || Text(cells, "Consistency", r, 1) ==
                             std::string(summary.consistency.densityNote.GetString());
    }
    EXPECT_TRUE(noted);
}

// A "Consistency" sheet without the marker must survive: the check writes "Consistency (2)"
// instead, and a second run replaces that sheet rather than adding "Consistency (3)".
TEST_F(AConsistencySheet, ReplacesItsOwnSheetAndStepsAroundTheUsers) {
    Prepare("small");
    {
        // Builds the workbook at the output path with one sheet "Consistency" holding text in A1
        // before any run.
        CExcelDriver& excel = m_core.AcquireExcel();
        ASSERT_TRUE(excel.OpenWorkbook(nullptr));
        ASSERT_TRUE(excel.AddSheet("Consistency", 1));
        ASSERT_TRUE(excel.SetCellText(1, 1, "my notes"));
        ASSERT_TRUE(excel.SaveWorkbookAs(m_output.c_str(), 43));
        m_core.ShutdownServers();
    }
    EXPECT_EQ(Run().consistency.sheet, CString("Consistency (2)"));
    EXPECT_EQ(Run().consistency.sheet, CString("Consistency (2)"));
    const json book = testsupport::ReadWorkbookJson(m_output);
    ASSERT_FALSE(book.is_null());
    std::vector<std::string> sheets = book["sheets"];
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Consistency"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Consistency (2)"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Consistency (3)"), 0);
    EXPECT_EQ(book["cells"]["Consistency!A1"]["value"], "my notes");
    EXPECT_EQ(book["cells"]["Consistency (2)!A1"]["value"], kConsistencyMarker);
}

} // namespace
