// A result workbook written through the client, saved, and read back by a
// new server process, by openpyxl and by LibreOffice.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "checker/spreadsheet/tests/SpreadsheetTestSupport.h"
#include "checker/testsupport/WorkbookJson.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"

using namespace sheettest;
using nlohmann::json;

namespace {

// Band labels with leading spaces. Since leading spaces are accepted in numbers, "  100" written
// at row 121 reads back as the number 100.
constexpr int kBands = 10;
const char* const kBandLabels[kBands] = {"   80", "  100", "  125", "  160", "  200",
                                         "  250", "  315", "  400", "  500", "  630"};

/// What a command prints, or nullopt when it could not run.
std::optional<std::string> Output(const std::string& command) {
    // The unique_ptr closes the pipe on an early return. release() before the explicit pclose lets
    // the exit status be checked without closing the pipe twice.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    // Reads 4096-byte chunks until fread returns 0 at the end of the output.
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    // A nonzero exit status, such as one from timeout or a failed conversion, also yields nullopt.
    if (pclose(pipe.release()) != 0)
        return std::nullopt;
    return out;
}

// Builds a VT_I4 argument for RunMacro, narrowing the value to 32 bits.
VARIANT I4(long v) {
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = static_cast<std::int32_t>(v);
    return x;
}

/// Frames the range cell by cell on all four edges, as the checks do.
void Frame(CExcelDriver& d, int r1, int c1, int r2, int c2, int weight, int colour) {
    // Sets edges 7 to 10 on each cell separately, so lines between cells inside the range are
    // drawn too. An ASSERT here returns only from this helper, so callers need
    // ASSERT_NO_FATAL_FAILURE.
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            for (int edge = 7; edge <= 10; ++edge)
                ASSERT_TRUE(d.SetCellBorder(r, c, r, c, edge, 1, weight, colour));
}

/// Writes a sensor-placement result sheet like the check's: a pass-1 step
/// table with its chart, two band tables with their charts, the pass-2
/// summary with its chart.
void WriteResultSheet(CExcelDriver& d) {
    // 結果 was added in SetUp, which also selected Calc, so the result sheet has to be activated
    // first.
    ASSERT_TRUE(d.ActivateSheet("結果"));
    // (3,3) holds "4", stored as a number, while the path in (3,4) stays text, as the reread test
    // expects.
    ASSERT_TRUE(d.SetCellText(3, 3, "4"));
    ASSERT_TRUE(d.SetCellText(3, 4, "/home/eng/model.rvp"));
    const char* header[] = {"Negative", "Positive", "LP"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d.SetCellText(24, 4 + i, header[i]));
    // Rows 25 and 26, columns 3 to 6. " 1 2 4" keeps its inner spaces and stays text at (26,6).
    const char* steps[][4] = {{"4", "-12.500000", "3.250000", " 1 2 3 4"},
                              {"3", "-8.000000", "1.125000", " 1 2 4"}};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(d.SetCellText(25 + s, 3 + i, steps[s][i]));
    // Frames rows 24 to 26, columns 3 to 6, cell by cell. The SetCellBorder after it then replaces
    // item 9 on row 26, which the reread test expects at (26,4).
    Frame(d, 24, 3, 26, 6, 2, 1);
    ASSERT_TRUE(d.SetCellColor(24, 3, 24, 6, 36));
    ASSERT_TRUE(d.SetCellColor(25, 4, 25, 6, 6));
    ASSERT_TRUE(d.SetCellBorder(26, 3, 26, 6, 9, 1, -4138, 3));
    ASSERT_TRUE(d.SetNumberFormat(25, 4, "0.00"));
    ASSERT_TRUE(d.SetNumberFormat(26, 4, "0.000E+00"));
    // PlotLPTable gets 25 and 2, recorded later as "[25,2]" in both the macro log and the chart.
    VARIANT lp[] = {I4(25), I4(2)};
    ASSERT_TRUE(d.RunMacro("'Trov.xla'!PlotLPTable", lp, 2));

    ASSERT_TRUE(d.SetCellText(119, 4, "EXP"));
    ASSERT_TRUE(d.SetCellText(119, 5, "LP4"));
    ASSERT_TRUE(d.SetCellText(149, 4, "Diff"));
    char text[64];
    // Rows 120 to 129 and 150 to 159. For b=8 the %f text is 61.5+7.2, so (128,5) reads back as
    // 68.7; for b=0, (150,4) holds 1.5.
    for (int b = 0; b < kBands; ++b) {
        ASSERT_TRUE(d.SetCellText(120 + b, 3, kBandLabels[b]));
        std::snprintf(text, sizeof text, "%f", 60.0 + b);
        ASSERT_TRUE(d.SetCellText(120 + b, 4, text));
        std::snprintf(text, sizeof text, "%f", 61.5 + b * 0.9);
        ASSERT_TRUE(d.SetCellText(120 + b, 5, text));
        ASSERT_TRUE(d.SetCellText(150 + b, 3, kBandLabels[b]));
        std::snprintf(text, sizeof text, "%f", 1.5 - b * 0.1);
        ASSERT_TRUE(d.SetCellText(150 + b, 4, text));
    }
    // The two addGraph runs differ in arguments 1, 2, 3 and 6: 72, 1, 120, 0 for the first and 92,
    // 0, 150, 1 for the second. The other six are the same.
    for (int call = 0; call < 2; ++call) {
        VARIANT args[10] = {I4(3),
                            I4(call ? 92 : 72),
                            I4(call ? 0 : 1),
                            I4(call ? 150 : 120),
                            I4(4),
                            {},
                            I4(call),
                            I4(100),
                            I4(500),
                            I4(kBands)};
        // The sixth argument is text, so it is filled in after the brace list and freed with
        // VariantClear once the macro has run.
        args[5].vt = VT_BSTR;
        args[5].bstrVal = AfxAllocBSTR("IE*ER");
        ASSERT_TRUE(d.RunMacro("'Trov.xla'!addGraph", args, 10));
        VariantClear(&args[5]);
    }
    ASSERT_TRUE(d.SetCellText(46, 4, "Abs Sum"));
    ASSERT_TRUE(d.SetCellText(46, 5, "Abs Ave"));
    // The table goes into rows 47 to 49; PlotABSTable is then given row 47 and 3.
    const char* abs[][3] = {{"4", "9.600000", "0.960000"},
                            {"3", "7.200000", "0.720000"},
                            {"2", "11.000000", "1.100000"}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(d.SetCellText(47 + k, 3 + i, abs[k][i]));
    VARIANT absArgs[] = {I4(47), I4(3)};
    ASSERT_TRUE(d.RunMacro("'Trov.xla'!PlotABSTable", absArgs, 2));
}

class AResultWorkbook : public ::testing::Test {
protected:
    // Builds the workbook once per test in its own server process, with macro logging on. Sheet 1
    // is renamed to spaces, Calc and 結果 are added, and Calc's A1 gets a number. Then the result
    // sheet is written, the workbook is saved in format 43 and the server is ended.
    void SetUp() override {
        path = temp.Path() + "/result.xlsx";
        log = temp.Path() + "/macros.jsonl";
        // Set before Start so this session's macro runs are written to the log, and unset once the
        // server has ended.
        setenv("SPREADSHEET_MACRO_LOG", log.c_str(), 1);
        CExcelDriver d;
        ASSERT_TRUE(d.Start(FALSE));
        ASSERT_TRUE(d.OpenWorkbook(nullptr));
        ASSERT_TRUE(d.OpenAddIn(TrovAddInPath().c_str()));
        ASSERT_TRUE(d.RenameSheet("   ", 1));
        ASSERT_TRUE(d.AddSheet("Calc", 1));
        ASSERT_TRUE(d.AddSheet("結果", 1));
        ASSERT_TRUE(d.SelectSheet(d.FindSheet("Calc")));
        ASSERT_TRUE(d.SetCellText(1, 1, "1.234560e-03"));
        // Stops SetUp when an assertion inside WriteResultSheet failed, since that assertion only
        // returned from the helper.
        ASSERT_NO_FATAL_FAILURE(WriteResultSheet(d));
        ASSERT_TRUE(d.SetDisplayAlerts(FALSE));
        ASSERT_TRUE(d.SaveWorkbookAs(path.c_str(), 43));
        ASSERT_TRUE(d.QuitAndTerminate());
        unsetenv("SPREADSHEET_MACRO_LOG");
    }
    /// The workbook in a new server process.
    void Reopen(CExcelDriver& d) {
        // Each call starts a new server process and opens the saved file from path.
        ASSERT_TRUE(d.Start(FALSE));
        ASSERT_TRUE(d.OpenWorkbook(path.c_str()));
    }
    static CDispatch CellOf(IDispatch* sheet, int row, int column) {
        return Child(Child(sheet, "Cells").m_lpDispatch, "Item", row, column);
    }

    testsupport::TempFolder temp;
    std::string path, log;
};

// After a reopen, the sheet order, the cell values and types, fills, formats, borders and the four
// charts must all be as written. Sheet 2 is 結果.
TEST_F(AResultWorkbook, ComesBackWithEveryValueFrameFormatAndChart) {
    CExcelDriver d;
    ASSERT_NO_FATAL_FAILURE(Reopen(d));
    EXPECT_EQ(SheetNames(d.GetWorkbook()), "   |結果|Calc|Sheet2|Sheet3");
    CDispatch sheet = SheetOf(d.GetWorkbook(), 2);

    // (27,4) lies just below the step table and must have stayed empty.
    struct Value {
        int row, column;
        VARTYPE type;
        const char* text;
        double number;
    } const values[] = {
        {3, 3, VT_R8, nullptr, 4},       {3, 4, VT_BSTR, "/home/eng/model.rvp", 0},
        {24, 4, VT_BSTR, "Negative", 0}, {25, 4, VT_R8, nullptr, -12.5},
        {26, 6, VT_BSTR, " 1 2 4", 0},   {121, 3, VT_R8, nullptr, 100},
        {128, 5, VT_R8, nullptr, 68.7},  {150, 4, VT_R8, nullptr, 1.5},
        {27, 4, VT_EMPTY, nullptr, 0},
    };
    for (const Value& v : values) {
        COleVariant got = Get(CellOf(sheet.m_lpDispatch, v.row, v.column).m_lpDispatch, "Value");
        EXPECT_EQ(got.vt, v.type) << v.row << "," << v.column;
        // Values are compared only when the type matched, so a wrong type reports once.
        if (v.type == VT_R8 && got.vt == VT_R8) {
            EXPECT_DOUBLE_EQ(got.dblVal, v.number) << v.row << "," << v.column;
        }
        if (v.type == VT_BSTR && got.vt == VT_BSTR) {
            EXPECT_EQ(AfxBSTRToString(got.bstrVal), v.text);
        }
    }

    struct Style {
        int row, column;
        long fill;
        const char* format;
        long bottomStyle, bottomWeight, bottomColour, leftWeight;
    } const styles[] = {
        {24, 3, 36, "General", 1, 2, 1, 2},
        {25, 4, 6, "0.00", 1, 2, 1, 2},
        {26, 4, -4142, "0.000E+00", 1, -4138, 3, 2},
        {27, 4, -4142, "General", -4142, 2, -4105, 2}, // the frame ends above
    };
    for (const Style& s : styles) {
        CDispatch cell = CellOf(sheet.m_lpDispatch, s.row, s.column);
        EXPECT_EQ(Child(cell.m_lpDispatch, "Interior").GetPropertyI4("ColorIndex"), s.fill)
            << s.row << "," << s.column;
        EXPECT_EQ(cell.GetPropertyString("NumberFormatLocal"), s.format);
        CDispatch borders = Child(cell.m_lpDispatch, "Borders");
        CDispatch bottom = Child(borders.m_lpDispatch, "Item", 9);
        EXPECT_EQ(bottom.GetPropertyI4("LineStyle"), s.bottomStyle) << s.row << "," << s.column;
        EXPECT_EQ(bottom.GetPropertyI4("Weight"), s.bottomWeight) << s.row << "," << s.column;
        EXPECT_EQ(bottom.GetPropertyI4("ColorIndex"), s.bottomColour) << s.row << "," << s.column;
        // Row 27 is outside the frame, so its left edge is not compared.
        if (s.row != 27) {
            EXPECT_EQ(Child(borders.m_lpDispatch, "Item", 7).GetPropertyI4("Weight"), s.leftWeight);
        }
    }

    // Charts are listed in the order their macros ran. Each records its macro name and its
    // arguments as a JSON array, with text arguments quoted.
    CDispatch charts(sheet.GetPropertyDispatch("ChartObjects"), TRUE);
    ASSERT_EQ(charts.GetPropertyI4("Count"), 4);
    const char* macros[] = {"PlotLPTable", "addGraph", "addGraph", "PlotABSTable"};
    const char* arguments[] = {"[25,2]", "[3,72,1,120,4,\"IE*ER\",0,100,500,10]",
                               "[3,92,0,150,4,\"IE*ER\",1,100,500,10]", "[47,3]"};
    for (int i = 0; i < 4; ++i) {
        CDispatch chart = Child(charts.m_lpDispatch, "Item", i + 1);
        EXPECT_EQ(chart.GetPropertyString("Macro"), macros[i]);
        EXPECT_EQ(chart.GetPropertyString("Arguments"), arguments[i]);
    }
    // Calc's A1 was written as "1.234560e-03" and must come back as a number.
    EXPECT_EQ(Get(CellOf(SheetOf(d.GetWorkbook(), 3).m_lpDispatch, 1, 1).m_lpDispatch, "Value").vt,
              VT_R8);
    EXPECT_EQ(CDispatch(d.GetWorkbook(), FALSE).GetPropertyString("UnsupportedParts"), "");
}

TEST_F(AResultWorkbook, LogsEveryMacroRunWithItsArguments) {
    std::ifstream in(log);
    std::vector<json> lines;
    // Each line is parsed on its own, so a malformed line throws from json::parse and fails the
    // test.
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    // One line per RunMacro in SetUp, in call order.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], json::parse(R"({"macro": "'Trov.xla'!PlotLPTable", "args": [25, 2]})"));
    EXPECT_EQ(lines[1]["macro"], "'Trov.xla'!addGraph");
    EXPECT_EQ(lines[1]["args"].size(), 10u);
    EXPECT_EQ(lines[1]["args"][5], "IE*ER");
    EXPECT_EQ(lines[3], json::parse(R"({"macro": "'Trov.xla'!PlotABSTable", "args": [47, 3]})"));
}

// A second run deletes Calc, then adds a new Calc and 結果2 after sheet 1, which moves the old 結果 to
// fourth place. SaveWorkbookAs with a null path saves over the opened file. The old sheet keeps
// its four charts and the new one has one.
TEST_F(AResultWorkbook, KeepsOtherSheetsAndChartsWhenACheckRunsAgain) {
    {
        // Scoped so this driver and its server are gone before the second reopen reads the saved
        // file.
        CExcelDriver d;
        ASSERT_NO_FATAL_FAILURE(Reopen(d));
        ASSERT_TRUE(d.OpenAddIn(TrovAddInPath().c_str()));
        ASSERT_TRUE(d.DeleteSheet(d.FindSheet("Calc")));
        ASSERT_TRUE(d.AddSheet("Calc", 1));
        ASSERT_TRUE(d.AddSheet("結果2", 1));
        ASSERT_TRUE(d.SetCellText(24, 4, "Negative"));
        ASSERT_TRUE(d.SetCellText(25, 4, "1"));
        VARIANT lp[] = {I4(25), I4(1)};
        ASSERT_TRUE(d.RunMacro("'Trov.xla'!PlotLPTable", lp, 2));
        ASSERT_TRUE(d.SaveWorkbookAs(nullptr, 43));
        ASSERT_TRUE(d.QuitAndTerminate());
    }
    CExcelDriver d;
    ASSERT_NO_FATAL_FAILURE(Reopen(d));
    EXPECT_EQ(SheetNames(d.GetWorkbook()), "   |結果2|Calc|結果|Sheet2|Sheet3");
    CDispatch first(SheetOf(d.GetWorkbook(), 4).GetPropertyDispatch("ChartObjects"), TRUE);
    EXPECT_EQ(first.GetPropertyI4("Count"), 4);
    CDispatch second(SheetOf(d.GetWorkbook(), 2).GetPropertyDispatch("ChartObjects"), TRUE);
    EXPECT_EQ(second.GetPropertyI4("Count"), 1);
}

// Reads the saved file through the openpyxl helper; the test is skipped without python3. The
// override on row 26 shows as the third border entry of E26. The first and third charts' series
// cover the two step rows and the ten rows from 150.
TEST_F(AResultWorkbook, ReadsTheSameInOpenpyxl) {
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "/usr/bin/python3 is not installed (scripts/install-deps installs it)";
    std::string why;
    const json book = testsupport::ReadWorkbookJson(path, &why);
    ASSERT_FALSE(book.is_null()) << "openpyxl could not read the workbook: " << why;
    EXPECT_EQ(book["sheets"], json::parse(R"(["   ", "結果", "Calc", "Sheet2", "Sheet3"])"));
    const json& cells = book["cells"];
    EXPECT_EQ(cells["結果!D24"]["value"], "Negative");
    EXPECT_EQ(cells["結果!D25"]["value"], -12.5);
    EXPECT_EQ(cells["結果!D25"]["type"], "n");
    EXPECT_EQ(cells["結果!D25"]["fill"], "FFFF00");
    EXPECT_EQ(cells["結果!D25"]["format"], "0.00");
    EXPECT_EQ(cells["結果!C24"]["fill"], "FFFF99");
    EXPECT_EQ(cells["結果!E25"]["borders"], json::parse(R"([["thin","000000"],["thin","000000"],
                                                            ["thin","000000"],["thin","000000"]])"));
    EXPECT_EQ(cells["結果!E26"]["borders"][2], json::parse(R"(["medium","FF0000"])"));
    EXPECT_EQ(cells["結果!C121"]["value"], 100);
    EXPECT_EQ(cells["結果!F26"]["value"], " 1 2 4");
    const json& charts = book["charts"]["結果"];
    ASSERT_EQ(charts.size(), 4u);
    EXPECT_EQ(charts[0]["type"], "lineChart");
    EXPECT_EQ(charts[0]["series"], 2);
    EXPECT_EQ(charts[0]["values"][0], "'結果'!$D$25:$D$26");
    EXPECT_EQ(charts[1]["series"], 2);
    EXPECT_EQ(charts[2]["series"], 1);
    EXPECT_EQ(charts[2]["values"][0], "'結果'!$D$150:$D$159");
    EXPECT_EQ(charts[3]["type"], "scatterChart");
    EXPECT_NE(charts[1]["title"].get<std::string>().find("EXP"), std::string::npos);
}

// Converts the workbook to PDF with LibreOffice in headless mode, under a 240-second timeout.
// Success means the output file starts with "%PDF-".
TEST_F(AResultWorkbook, OpensInLibreOffice) {
    if (access("/usr/bin/soffice", X_OK) != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps installs "
                        "libreoffice-calc";
    // HOME points into the temporary folder, so the conversion gets its own profile there.
    const std::string profile = temp.Path() + "/profile";
    auto out = Output("cd '" + temp.Path() + "' && HOME='" + profile +
                      "' timeout 240 /usr/bin/soffice --headless --norestore --convert-to pdf "
                      "--outdir '" +
                      temp.Path() + "' '" + path + "' 2>&1");
    ASSERT_TRUE(out) << "soffice failed";
    std::ifstream pdf(temp.Path() + "/result.pdf", std::ios::binary);
    std::string head(5, '\0');
    ASSERT_TRUE(pdf.read(head.data(), 5)) << "no PDF: " << *out;
    EXPECT_EQ(head, "%PDF-");
}

// Two saves must each raise an error naming their target: one over a file with a second hard link,
// and one into a missing folder. The file on disk must stay byte for byte as it was.
TEST_F(AResultWorkbook, RefusesASaveThatCannotReplaceTheFileAndKeepsIt) {
    std::ifstream before(path, std::ios::binary);
    // The file's bytes are taken before any save is attempted, for the final comparison.
    const std::string original((std::istreambuf_iterator<char>(before)), {});
    // A second hard link: replacing the file would split the links.
    const std::string link = temp.Path() + "/link.xlsx";
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    CExcelDriver d;
    ASSERT_NO_FATAL_FAILURE(Reopen(d));
    ASSERT_TRUE(d.SetCellText(1, 1, "changed"));
    try {
        d.SaveWorkbookAs(path.c_str(), 51);
        ADD_FAILURE() << "saved over a file with two links";
    } catch (const COleDispatchException& e) {
        EXPECT_NE(e.m_strDescription.Find(path.c_str()), -1) << e.m_strDescription;
    }
    const std::string missing = temp.Path() + "/no/such/folder/x.xlsx";
    try {
        d.SaveWorkbookAs(missing.c_str(), 51);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const COleDispatchException& e) {
        EXPECT_NE(e.m_strDescription.Find(missing.c_str()), -1) << e.m_strDescription;
    }
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), original);
}

} // namespace

// The one-call frame must leave exactly the edges that framing a cell edge by
// edge leaves, after a save and a reopen, inner lines of a range included.
TEST(AFrame, SetInOneCallEqualsTheFourEdgesSetOneByOne) {
    testsupport::TempFolder temp;
    const std::string path = temp.Path() + "/frames.xlsx";
    {
        CExcelDriver d;
        ASSERT_TRUE(d.Start(FALSE));
        ASSERT_TRUE(d.OpenWorkbook(nullptr));
        // Cell (1,1) is framed edge by edge, and the 2x2 range from (1,3) is framed in one call
        // with the same style, weight and colour.
        for (int edge = 7; edge <= 10; ++edge)
            ASSERT_TRUE(d.SetCellBorder(1, 1, 1, 1, edge, 1, -4138, 3));
        ASSERT_TRUE(d.SetCellFrame(1, 3, 2, 4, 1, -4138, 3));
        for (int edge = 7; edge <= 10; ++edge)
            ASSERT_TRUE(d.SetCellBorder(4, 1, 4, 1, edge, 1, 2, -1));
        ASSERT_TRUE(d.SetCellFrame(4, 3, 4, 3, 1, 2, -1));
        // The one-call frame refuses row 0, like the other cell calls.
        EXPECT_FALSE(d.SetCellFrame(0, 1, 1, 1, 1, 2, -1));
        ASSERT_TRUE(d.SetDisplayAlerts(FALSE));
        ASSERT_TRUE(d.SaveWorkbookAs(path.c_str(), 51));
        ASSERT_TRUE(d.QuitAndTerminate());
    }
    CExcelDriver d;
    ASSERT_TRUE(d.Start(FALSE));
    ASSERT_TRUE(d.OpenWorkbook(path.c_str()));
    CDispatch sheet = SheetOf(d.GetWorkbook(), 1);
    auto edges = [&](int row, int column) {
        CDispatch cell =
            Child(Child(sheet.m_lpDispatch, "Cells").m_lpDispatch, "Item", row, column);
        CDispatch borders = Child(cell.m_lpDispatch, "Borders");
        std::string text;
        for (int edge = 7; edge <= 10; ++edge) {
            CDispatch b = Child(borders.m_lpDispatch, "Item", edge);
            text += std::to_string(b.GetPropertyI4("LineStyle")) + "/" +
                    std::to_string(b.GetPropertyI4("Weight")) + "/" +
                    std::to_string(b.GetPropertyI4("ColorIndex")) + " ";
        }
        return text;
    };
    const std::string framed = edges(1, 1);
    EXPECT_EQ(framed, "1/-4138/3 1/-4138/3 1/-4138/3 1/-4138/3 ");
    // Every cell of the 2x2 range, inner edges included, must match the cell framed edge by edge.
    for (auto [row, column] : {std::pair{1, 3}, {1, 4}, {2, 3}, {2, 4}})
        EXPECT_EQ(edges(row, column), framed) << row << "," << column;
    // With colour -1 the two framings are compared with each other rather than with a fixed
    // string.
    EXPECT_EQ(edges(4, 3), edges(4, 1));
    // (1,2) was never framed; its differing text shows the comparison can tell framed from
    // unframed cells.
    EXPECT_NE(edges(4, 1), edges(1, 2)) << "an unframed cell differs";
}

// A check with a single step leaves a chart macro with an empty table, which
// draws nothing; the workbook must still open and take the next run.
TEST(AWorkbookWithAnEmptyChartTable, IsSavedOverOnTheNextRun) {
    testsupport::TempFolder temp;
    const std::string path = temp.Path() + "/one-step.xlsx";
    // Run 0 creates and saves the file. Run 1 reopens it, runs the same macros again and saves
    // over it through a null path.
    for (int run = 0; run < 2; ++run) {
        CExcelDriver d;
        ASSERT_TRUE(d.Start(FALSE));
        ASSERT_TRUE(d.OpenWorkbook(run == 0 ? nullptr : path.c_str()));
        ASSERT_TRUE(d.OpenAddIn(TrovAddInPath().c_str()));
        ASSERT_TRUE(d.SetCellText(25, 3, "4"));
        ASSERT_TRUE(d.SetCellText(47, 4, "1.5"));
        // A count of 0 gives PlotLPTable an empty table.
        VARIANT none[] = {I4(25), I4(0)};
        ASSERT_TRUE(d.RunMacro("'Trov.xla'!PlotLPTable", none, 2));
        VARIANT one[] = {I4(47), I4(1)};
        ASSERT_TRUE(d.RunMacro("'Trov.xla'!PlotABSTable", one, 2));
        EXPECT_EQ(CDispatch(d.GetWorkbook(), FALSE).GetPropertyString("UnsupportedParts"), "")
            << "run " << run;
        ASSERT_TRUE(d.SetDisplayAlerts(FALSE));
        ASSERT_TRUE(run == 0 ? d.SaveWorkbookAs(path.c_str(), 51) : d.SaveWorkbookAs(nullptr, 51))
            << "run " << run;
        ASSERT_TRUE(d.QuitAndTerminate());
    }
}
