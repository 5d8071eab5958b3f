// The sheets the checks add beyond their own tables, on the demo vehicle with
// docs/samples/demo-settings.json: the record sheets, the step charts, the
// column widths and pages, the CSV files. Every expected value is worked out
// here from the project file, the settings and the Parts' own cells as an
// independent reader (openpyxl) sees them, never from the check's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/checks/ResultSheets.h"
#include "checker/checks/RunCheck.h"
#include "checker/checks/SensorCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovSettingsJson.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "checker/testsupport/DemoProject.h"
#include "checker/testsupport/WorkbookJson.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/TextFiles.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Returns a reference to one static null when the key is missing or its value is null, so callers
// can test is_null or is_number without checking that the cell exists. Keys come from
// testsupport::CellKey, the same form the workbook reader uses.
const json& CellOf(const json& book, const std::string& sheet, int row, int column) {
    static const json none;
    const auto& cells = book["cells"];
    const auto it = cells.find(testsupport::CellKey(sheet, row, column));
    return it == cells.end() || (*it)["value"].is_null() ? none : (*it)["value"];
}

// Strings come back as they are, a missing or null cell as "" and anything else as its JSON text
// (a number 3 reads "3"). The loops below rely on "" to mark the end of a table.
std::string TextOf(const json& book, const std::string& sheet, int row, int column) {
    const json& v = CellOf(book, sheet, row, column);
    return v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump();
}

/// The record's rows: label (column A, carried down over continuation rows)
/// -> values (column B) in order.
std::map<std::string, std::vector<std::string>> RecordRows(const json& book,
                                                           const std::string& sheet) {
    std::map<std::string, std::vector<std::string>> rows;
    std::string label;
    // Row 1 holds the sheet's title, so the scan starts at row 2 and reads no row past 1999. A row
    // with a blank column B adds nothing, and a value before any label is filed under "".
    for (int r = 2; r < 2000; ++r) {
        const std::string a = TextOf(book, sheet, r, 1);
        if (!a.empty())
            label = a;
        const std::string b = TextOf(book, sheet, r, 2);
        if (!b.empty())
            rows[label].push_back(b);
    }
    return rows;
}

// Gives "" for a label that is missing or has no values, so a comparison fails with a readable
// mismatch instead of throwing as rows.at would.
std::string First(const std::map<std::string, std::vector<std::string>>& rows,
                  const std::string& label) {
    auto it = rows.find(label);
    return it == rows.end() || it->second.empty() ? std::string() : it->second.front();
}

// sha256sum prints the hash, then spaces and the path, so the hash is everything before the first
// space. EXPECT rather than ASSERT because the function has to return a value.
std::string Sha256Of(const std::string& path) {
    const auto run =
        testsupport::RunProgram("/usr/bin/sha256sum", {path}, fs::path(path).parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.substr(0, run.out.find(' '));
}

std::vector<std::string> CsvLines(const std::string& path) {
    std::vector<std::string> lines;
    // Binary mode keeps any '\r', which the loop strips, so LF and CRLF files give the same lines.
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// getline drops a trailing empty field, so "a,b," would give two fields; the check below restores
// the third as "". Quoted fields are not parsed, so a comma inside quotes splits the field.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    if (!line.empty() && line.back() == ',')
        fields.push_back("");
    return fields;
}

/// Width of a column as saved (libxlsxwriter stores the width plus its
/// padding of 0.71 characters); 0 when the column has none of its own.
double WidthOf(const json& book, const std::string& sheet, const std::string& column) {
    // Looks in layout.<sheet>.widths of the reader's JSON, keyed by the column letter, e.g. "F".
    const json& widths = book["layout"][sheet]["widths"];
    return widths.contains(column) ? widths[column].get<double>() : 0.0;
}

// The demo project's path and its SHA-256 are found once for the whole suite. Each test gets a
// fresh core, document and output folder, so one test's workbooks never reach another.
class TheResultSheets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        s_project = testsupport::DemoProject();
        ASSERT_FALSE(s_project.empty());
        // The hash is taken before any test runs, so the records are checked against the file as
        // it was when the suite started.
        s_sha = Sha256Of(s_project);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override {
        m_dir = std::make_unique<testsupport::TempFolder>();
        // Every test starts a new document on the same demo project.
        ASSERT_TRUE(m_core.NewDocument(CString(s_project.c_str())));
        json settings = json::parse(testsupport::ReadText(std::string(TROV_SOURCE_DIR) +
                                                          "/docs/samples/demo-settings.json"));
        // The sample's outputFile names are made absolute inside this test's folder. m_validity
        // and m_sensor below assume the sample names them validity.xlsx and sensor.xlsx.
        for (const char* check : {"validation", "sensor"})
            settings[check]["outputFile"] =
                m_dir->Path() + "/" + settings[check]["outputFile"].get<std::string>();
        TrovImportSettingsJson(settings.dump(), m_core.GetDocument());
        m_validity = m_dir->Path() + "/validity.xlsx";
        m_sensor = m_dir->Path() + "/sensor.xlsx";
    }
    // Stops the spreadsheet servers the core started, so none outlives the test.
    void TearDown() override { m_core.ShutdownServers(); }

    CTrovRunReport Run(TrovCheck check) {
        // The callback returns true for every call, so a run never stops on it.
        return RunTrovCheck(m_core, check, [](const auto&) { return true; });
    }

    // Declaration order matters: m_scope is built after m_ui and before m_core, so the recording
    // interface is in place while the core is built and used, and it is removed before m_ui is
    // destroyed.
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope{m_ui};
    CTrovCheckerCore m_core;
    std::unique_ptr<testsupport::TempFolder> m_dir;
    std::string m_validity, m_sensor;

    static testsupport::TempFolder* s_folder;
    static std::string s_project, s_sha;
};

testsupport::TempFolder* TheResultSheets::s_folder = nullptr;
std::string TheResultSheets::s_project, TheResultSheets::s_sha;

TEST_F(TheResultSheets, ValidityRecordTracesTheWorkbookToWhatMadeIt) {
    // The settings are taken as JSON before the run, so that the record's JSON rows can be
    // compared with them at the end.
    const std::string settingsJson = TrovSettingsToJson(m_core.GetDocument());
    const CTrovRunReport report = Run(TrovCheck::kValidity);
    ASSERT_EQ(report.outcome, TrovRunOutcome::kDone);
    EXPECT_EQ(report.sheets,
              (std::vector<CString>{"Output1", "Output2", "Consistency", "Validity record"}));

    std::string why;
    const json book = testsupport::ReadWorkbookJson(m_validity, &why);
    ASSERT_FALSE(book.is_null()) << why;
    const std::vector<std::string> sheets = book["sheets"];
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets.back(), "Validity record") << "the record comes after the check's sheets";
    EXPECT_EQ(TextOf(book, "Validity record", 1, 1), "TrovChecker: Validity record");

    const auto rows = RecordRows(book, "Validity record");
    EXPECT_EQ(First(rows, "Path"), s_project);
    EXPECT_EQ(First(rows, "Size"), std::to_string(fs::file_size(s_project)) + " bytes");
    EXPECT_EQ(First(rows, "SHA-256"), s_sha);
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(First(rows, "Host version").rfind("2.", 0), 0u) << First(rows, "Host version");
    EXPECT_EQ(First(rows, "Tool").rfind("TrovChecker ", 0), 0u);
    // ISO 8601 with the offset: 2026-12-17T11:24:05+01:00.
    const std::string started = First(rows, "Started");
    // The layout "YYYY-MM-DDTHH:MM:SS+HH:MM" is 25 characters long, with 'T' at index 10, the
    // offset's sign at 19 and its colon at 22.
    ASSERT_EQ(started.size(), 25u) << started;
    EXPECT_EQ(started[10], 'T');
    EXPECT_TRUE(started[19] == '+' || started[19] == '-') << started;
    EXPECT_EQ(started[22], ':');

    EXPECT_EQ(First(rows, "Range"), "100 Hz to 1000 Hz");
    EXPECT_EQ(First(rows, "Front"), "Dash, FloorFront, FloorRear, DoorFL, DoorFR");
    EXPECT_EQ(First(rows, "差分[dB] <"), "-3 dB");
    EXPECT_EQ(First(rows, "実験ER[dB] >"), "-5 dB");
    // Every band header of Output1 is in the band list.
    const std::string bands = First(rows, "Band list [Hz]");
    // Band headers run along row 2 from column E until a blank cell. Each loses its leading spaces
    // and the two letters "Hz", so "  125Hz" is looked up as "125".
    for (int c = 5; !TextOf(book, "Output1", 2, c).empty(); ++c) {
        std::string label = TextOf(book, "Output1", 2, c);
        label = label.substr(label.find_first_not_of(' '));
        label.resize(label.size() - 2); // "Hz"
        EXPECT_NE(bands.find(label), std::string::npos) << label;
    }

    // The smallest product, which Output1 shows as "0.0", from Output1's own
    // cells.
    double smallest = HUGE_VAL;
    std::string at;
    // Pairs run down from row 3 for as long as column C names one. The location is built as "C-D,
    // <band header>", e.g. "A-B, 125Hz".
    for (int r = 3; !TextOf(book, "Output1", r, 3).empty(); ++r)
        for (int c = 5; !TextOf(book, "Output1", 2, c).empty(); ++c) {
            const double x = CellOf(book, "Output1", r, c).get<double>();
            if (x < smallest) {
                smallest = x;
                std::string label = TextOf(book, "Output1", 2, c);
                at = TextOf(book, "Output1", r, 3) + "-" + TextOf(book, "Output1", r, 4) + ", " +
                     label.substr(label.find_first_not_of(' '), std::string::npos);
            }
        }
    ASSERT_LT(smallest, 0.05) << "the demo should have a product shown as 0.0";
    char figure[32];
    // %.4g keeps four significant digits, e.g. 0.0123456 prints as "0.01235".
    std::snprintf(figure, sizeof figure, "%.4g", smallest);
    // The header's trailing "Hz" becomes " Hz", so "A-B, 125Hz" turns into "A-B, 125 Hz", the form
    // the record uses.
    at.replace(at.size() - 2, 2, " Hz");
    EXPECT_EQ(First(rows, "Output1 smallest"), std::string(figure) + " at " + at);

    // The demo's data leave nothing out and nothing grey.
    EXPECT_EQ(First(rows, "Pairs left out"), "(none)");
    EXPECT_EQ(First(rows, "Grey bands"), "(none)");

    // A legend row for each colour each Parts' sheet shows, its swatch in
    // that colour.
    std::map<std::string, std::set<std::string>> shown, explained;
    // Cell keys have the form "sheet!cell", so the sheet is the text before the '!'. Only cells
    // with a string fill count as colours shown.
    for (const auto& [key, cell] : book["cells"].items()) {
        const std::string sheet = key.substr(0, key.find('!'));
        if ((sheet == "Output1" || sheet == "Output2") && cell["fill"].is_string())
            shown[sheet].insert(cell["fill"].get<std::string>());
    }
    // A legend row names its sheet in column A and carries the swatch's fill in column B.
    for (int r = 2; r < 400; ++r) {
        const std::string sheet = TextOf(book, "Validity record", r, 1);
        // Rows without a swatch have no cell there: value(), as operator[]
        // of a const object must not be asked for a missing key.
        const json swatch =
            book["cells"].value(testsupport::CellKey("Validity record", r, 2), json::object());
        const json fill = swatch.value("fill", json());
        if ((sheet == "Output1" || sheet == "Output2") && fill.is_string())
            explained[sheet].insert(fill.get<std::string>());
    }
    // Every colour shown must have a legend row for the same sheet. Legend rows beyond those shown
    // do not fail the test.
    for (const auto& [sheet, fills] : shown)
        for (const std::string& fill : fills)
            EXPECT_TRUE(explained[sheet].count(fill)) << sheet << " shows " << fill;

    // The settings JSON verbatim, one line per row.
    std::string rejoined;
    // rows.at throws if the record has no JSON label, which fails the test. Adding "\n" after
    // every row means the match holds only if the settings text ends with a newline and has one
    // line per row.
    for (const std::string& line : rows.at("JSON"))
        rejoined += line + "\n";
    EXPECT_EQ(rejoined, settingsJson);
}

TEST_F(TheResultSheets, SensorRecordListsTheWorkingCopiesAndTheChartsDrawEveryStep) {
    const CTrovRunReport report = Run(TrovCheck::kSensor);
    ASSERT_EQ(report.outcome, TrovRunOutcome::kDone);
    EXPECT_EQ(report.sheets,
              (std::vector<CString>{"Floor panels", "Calc", "Confidence", "Sensor record"}));
    std::string why;
    const json book = testsupport::ReadWorkbookJson(m_sensor, &why);
    ASSERT_FALSE(book.is_null()) << why;
    EXPECT_EQ(std::vector<std::string>(book["sheets"]).back(), "Sensor record");

    // The step tables' rows: pass 1 from row 25, pass 2 from row 47, as long
    // as column C holds a count.
    const auto rowsFrom = [&](int first) {
        int n = 0;
        while (CellOf(book, "Floor panels", first + n, 3).is_number())
            ++n;
        return n;
    };
    const int pass1 = rowsFrom(25), pass2 = rowsFrom(47);
    ASSERT_GT(pass1, 2) << "the demo's setting should take several steps";
    ASSERT_GT(pass2, 1);
    // The charts draw every row of both tables, whatever row count the
    // macros were called with (G - 2 and G - 1).
    const std::string last1 = std::to_string(25 + pass1 - 1),
                      last2 = std::to_string(47 + pass2 - 1);
    // Series references from all of the sheet's charts are gathered into one set. Each expected
    // range only has to appear in some chart.
    std::set<std::string> refs;
    for (const json& chart : book["charts"]["Floor panels"])
        for (const json& v : chart["values"])
            refs.insert(v.get<std::string>());
    for (const std::string& expected :
         {"'Floor panels'!$D$25:$D$" + last1, "'Floor panels'!$E$25:$E$" + last1,
          "'Floor panels'!$D$47:$D$" + last2, "'Floor panels'!$E$47:$E$" + last2})
        EXPECT_TRUE(refs.count(expected)) << expected;

    const auto rows = RecordRows(book, "Sensor record");
    EXPECT_EQ(First(rows, "SHA-256"), s_sha);
    EXPECT_EQ(First(rows, "Evaluation targets"), "FloorFront, FloorRear");
    EXPECT_EQ(First(rows, "Target cavity"), "Cabin");
    // One working copy per pass-2 step, in step order, each on disk.
    std::vector<std::string> copies;
    copies.reserve(std::size_t(pass2));
    for (int k = 0; k < pass2; ++k)
        copies.push_back(
            CSensorCheck::WorkingCopyPath(CString(s_project.c_str()), "Floor panels", k).str());
    EXPECT_EQ(rows.at("Working copies"), copies);
    for (const std::string& copy : copies)
        EXPECT_TRUE(fs::exists(copy)) << copy;
    // The legend names the yellow of the setting's sheet.
    bool yellow = false;
    // Looks for a legend row in which column A reads "Floor panels" and column B "yellow (6)".
    for (int r = 2; r < 400; ++r)
        yellow = yellow || (TextOf(book, "Sensor record", r, 1) == "Floor panels" &&
                            TextOf(book, "Sensor record", r, 2) == "yellow (6)");
    EXPECT_TRUE(yellow);
}

TEST_F(TheResultSheets, EverySheetWrittenPrintsLandscapeOnePageWideWithWholeNames) {
    ASSERT_EQ(Run(TrovCheck::kValidity).outcome, TrovRunOutcome::kDone);
    ASSERT_EQ(Run(TrovCheck::kSensor).outcome, TrovRunOutcome::kDone);
    // Each workbook holds only one check's sheets, so sheets a book lacks are skipped.
    for (const std::string& path : {m_validity, m_sensor}) {
        const json book = testsupport::ReadWorkbookJson(path);
        ASSERT_FALSE(book.is_null());
        for (const std::string sheet :
             {"Output1", "Output2", "Validity record", "Floor panels", "Calc", "Sensor record"}) {
            if (!book["layout"].contains(sheet))
                continue;
            SCOPED_TRACE(sheet);
            const json& page = book["layout"][sheet];
            // A fitToHeight of 0 leaves the height unbounded, so the print fits one page wide and
            // as many pages tall as it needs.
            EXPECT_EQ(page["orientation"], "landscape");
            EXPECT_TRUE(page["fitToPage"].get<bool>());
            EXPECT_EQ(page["fitToWidth"], 1);
            EXPECT_EQ(page["fitToHeight"], 0);
        }
    }
    // Name columns: the longest name plus three ("WheelhouseL" and
    // "WheelhouseR" no longer both read "Wheelhous").
    const json validity = testsupport::ReadWorkbookJson(m_validity);
    // Columns 3 and 4 are C and D, the pair names. 'A' + column - 1 yields a letter only for
    // single-letter columns, and empty rows add length 0.
    for (const std::string sheet : {"Output1", "Output2"})
        for (int column : {3, 4}) {
            std::size_t longest = 0;
            for (int r = 3; r < 200; ++r)
                longest = std::max(longest, TextOf(validity, sheet, r, column).size());
            const std::string letter(1, char('A' + column - 1));
            EXPECT_GE(WidthOf(validity, sheet, letter), double(longest) + 3)
                << sheet << " column " << letter;
        }
    // The sensor sheet's point lists.
    const json sensor = testsupport::ReadWorkbookJson(m_sensor);
    std::size_t longest = 0;
    // Column F of the pass-1 step rows holds the point lists.
    for (int r = 25; CellOf(sensor, "Floor panels", r, 3).is_number(); ++r)
        longest = std::max(longest, TextOf(sensor, "Floor panels", r, 6).size());
    EXPECT_GE(WidthOf(sensor, "Floor panels", "F"), double(longest) + 3);
}

TEST_F(TheResultSheets, CsvFilesHoldEverySheetTheRunWroteWithNumbersAsNumbers) {
    const CTrovRunReport report = Run(TrovCheck::kValidity);
    ASSERT_EQ(report.outcome, TrovRunOutcome::kDone);
    const std::string folder = m_dir->Path() + "/csv";
    const auto files =
        TrovWriteSheetsCsv(m_core, CString(m_validity.c_str()), report.sheets, folder);
    // Stops the servers the CSV export used before the saved workbook is read again.
    m_core.ShutdownServers();
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/Output1.csv", folder + "/Output2.csv",
                                               folder + "/Consistency.csv",
                                               folder + "/Validity record.csv"}));
    const json book = testsupport::ReadWorkbookJson(m_validity);
    ASSERT_FALSE(book.is_null());

    // Output1's used cells start at B2: one header row as in the sheet, then
    // a row per pair; every value the number the sheet holds.
    const std::vector<std::string> lines = CsvLines(folder + "/Output1.csv");
    ASSERT_GT(lines.size(), 1u);
    const std::vector<std::string> header = Split(lines[0]);
    ASSERT_GE(header.size(), 4u);
    EXPECT_EQ(header[0], "");
    EXPECT_EQ(header[1], "SS1");
    EXPECT_EQ(header[2], "SS2");
    EXPECT_EQ(header[3], TextOf(book, "Output1", 2, 5));
    int pairs = 0;
    // CSV line i holds sheet row i + 2, and field c holds column c + 2. Its first field is the
    // pair's number, i, and field 3 onward are the band values from column E. Values must match
    // exactly after strtod.
    for (std::size_t i = 1; i < lines.size(); ++i, ++pairs) {
        const std::vector<std::string> f = Split(lines[i]);
        const int row = int(i) + 2;
        ASSERT_EQ(f.size(), header.size()) << lines[i];
        EXPECT_EQ(std::stoi(f[0]), row - 2);
        EXPECT_EQ(f[1], TextOf(book, "Output1", row, 3));
        for (std::size_t c = 3; c < f.size(); ++c)
            EXPECT_EQ(std::strtod(f[c].c_str(), nullptr),
                      CellOf(book, "Output1", row, int(c) + 2).get<double>())
                << lines[i];
    }
    EXPECT_EQ(pairs, 21);
    // The record's JSON lines hold commas and quotes: quoted fields.
    const std::string record = testsupport::ReadText(folder + "/Validity record.csv");
    // The record's JSON text is quoted and its inner quotes doubled, so the line   "hostProject":
    // ... is written as "  ""hostProject"": ...
    EXPECT_NE(record.find("\"  \"\"hostProject\"\": "), std::string::npos);
}

TEST_F(TheResultSheets, ARerunReplacesItsRecordAndLeavesAUsersSheetOfTheSameName) {
    {
        // Before any run, a workbook is written at the output path holding a user's sheet named
        // like the record.
        CExcelDriver& excel = m_core.AcquireExcel();
        ASSERT_TRUE(excel.OpenWorkbook(nullptr));
        ASSERT_TRUE(excel.AddSheet("Validity record", 1));
        ASSERT_TRUE(excel.SetCellText(1, 1, "my notes"));
        ASSERT_TRUE(excel.SaveWorkbookAs(m_validity.c_str(), 43));
        m_core.ShutdownServers();
    }
    // Running twice checks that the second run replaces the "(2)" record from the first instead of
    // adding a "(3)".
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(Run(TrovCheck::kValidity).outcome, TrovRunOutcome::kDone);
    const json book = testsupport::ReadWorkbookJson(m_validity);
    ASSERT_FALSE(book.is_null());
    const std::vector<std::string> sheets = book["sheets"];
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Validity record"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Validity record (2)"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Validity record (3)"), 0);
    EXPECT_EQ(TextOf(book, "Validity record", 1, 1), "my notes");
    EXPECT_EQ(TextOf(book, "Validity record (2)", 1, 1), "TrovChecker: Validity record");
}

// The cases show the rules: slashes, backslashes and the characters :*?"<>| and tab become '_'.
// Spaces around a name are dropped, and a name that is blank after trimming or starts with '.'
// gets a leading '_'. Non-ASCII names stay as they are.
TEST(CsvFileNames, StayInTheirFolder) {
    const struct {
        const char* sheet;
        const char* file;
    } cases[] = {
        {"Output1", "Output1.csv"},
        {"Floor panels", "Floor panels.csv"},
        {"a/b\\c", "a_b_c.csv"},
        {"..", "_...csv"},
        {".", "_..csv"},
        {"   ", "_.csv"},
        {"  x  ", "x.csv"},
        {"結果", "結果.csv"},
        {"a:b*c?\"<>|\t", "a_b_c______.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrovCsvFileName(CString(c.sheet)), c.file) << c.sheet;
}

} // namespace
