// The spreadsheet client against its guards and against spreadsheet-server
// started through the server registry beside the test program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "checker/spreadsheet/AcquireExcel.h"
#include "checker/spreadsheet/SheetWriter.h"
#include "checker/spreadsheet/tests/SpreadsheetTestSupport.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

using namespace sheettest;

namespace {

// A driver that was never started must refuse every call without reaching a spreadsheet. The
// boolean, handle, pointer and process-id calls return 0, and the two calls that return an index
// or a count return -1.
TEST(ExcelDriverGuards, RefuseEveryCallWithoutSpreadsheet) {
    CExcelDriver driver;
    // Each case pairs the call's name, which only labels a failing expectation, with a lambda that
    // runs the call and converts its result to long. Boolean, integer, pointer and process-id
    // results then compare the same way.
    struct Case {
        const char* call;
        std::function<long()> run;
        long expected;
    };
    // GetRange is reduced to whether it returned a non-null pointer, so its expected 0 means it
    // returned nullptr.
    const Case cases[] = {
        {"OpenWorkbook", [&] { return long(driver.OpenWorkbook(nullptr)); }, 0},
        {"SelectSheet", [&] { return long(driver.SelectSheet(1)); }, 0},
        {"ActivateSheet", [&] { return long(driver.ActivateSheet("Sheet1")); }, 0},
        {"FindSheet", [&] { return long(driver.FindSheet("Sheet1")); }, -1},
        {"GetSheetCount", [&] { return long(driver.GetSheetCount()); }, -1},
        {"AddSheet", [&] { return long(driver.AddSheet("x", 1)); }, 0},
        {"RenameSheet", [&] { return long(driver.RenameSheet("x", 1)); }, 0},
        {"DeleteSheet", [&] { return long(driver.DeleteSheet(1)); }, 0},
        {"SetCellText", [&] { return long(driver.SetCellText(1, 1, "x")); }, 0},
        {"SetCellColor", [&] { return long(driver.SetCellColor(1, 1, 1, 1, 6)); }, 0},
        {"SetCellBorder", [&] { return long(driver.SetCellBorder(1, 1, 1, 1, 7, 1, 2, -1)); }, 0},
        {"SetNumberFormat", [&] { return long(driver.SetNumberFormat(1, 1, "0.00")); }, 0},
        {"GetRange", [&] { return long(driver.GetRange(1, 1, 2, 2) != nullptr); }, 0},
        {"RunMacro", [&] { return long(driver.RunMacro("'Trov.xla'!PlotLPTable")); }, 0},
        {"SaveWorkbookAs", [&] { return long(driver.SaveWorkbookAs("/tmp/x.xlsx", 43)); }, 0},
        {"CloseWorkbook", [&] { return long(driver.CloseWorkbook(FALSE)); }, 0},
        {"SetDisplayAlerts", [&] { return long(driver.SetDisplayAlerts(FALSE)); }, 0},
        {"SetVisible", [&] { return long(driver.SetVisible(TRUE)); }, 0},
        {"OpenAddIn", [&] { return long(driver.OpenAddIn("/tmp/Trov.xla")); }, 0},
        {"QuitExcel", [&] { return long(driver.QuitExcel()); }, 0},
        {"QuitAndTerminate", [&] { return long(driver.QuitAndTerminate()); }, 0},
        {"GetExcelProcessId", [&] { return long(driver.GetExcelProcessId()); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.call;
    // Without a workbook the full name comes back empty rather than failing.
    EXPECT_TRUE(driver.GetWorkbookFullName().IsEmpty());
}

// Columns map to letters in base 26 with no zero digit. 26 is Z, 27 is AA, 52 (1·26+26) is AZ, 53
// is BA and 702 (26·26+26) is ZZ. Column 703 would need three letters; like a zero or negative row
// or column, it yields an empty address.
TEST(ExcelDriverCellAddress, NamesColumnsUpToZZAndRefusesTheRest) {
    struct Case {
        int row, column;
        const char* address;
    } const cases[] = {
        {5, 1, "A5"},   {5, 26, "Z5"},   {5, 27, "AA5"},   {1, 52, "AZ1"},
        {1, 53, "BA1"}, {3, 702, "ZZ3"}, {120, 4, "D120"}, {3, 0, ""},
        {3, 703, ""},   {0, 1, ""},      {-1, 1, ""},
    };
    // The row and column go into the failure message because the cases carry no other label.
    for (const Case& c : cases)
        EXPECT_STREQ(CExcelDriver::CellAddress(c.row, c.column), c.address)
            << c.row << ", " << c.column;
}

/// A driver with a running spreadsheet and a new workbook.
class AnExcelDriver : public ::testing::Test {
protected:
    // Each test gets its own started spreadsheet with a new workbook. A fatal failure in SetUp
    // keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(driver.Start(FALSE));
        ASSERT_TRUE(driver.OpenWorkbook(nullptr));
    }
    // Reaches the cell through the current worksheet's Cells collection and its Item member, so
    // the result follows whichever sheet was last selected or activated.
    CDispatch Cell(int row, int column) {
        CDispatch sheet(driver.GetWorksheet(), FALSE);
        return Child(Child(sheet.m_lpDispatch, "Cells").m_lpDispatch, "Item", row, column);
    }

    // A temporary folder per test, used for saved workbooks and for files the tests write
    // themselves.
    testsupport::TempFolder temp;
    CRecordingUserInterface ui;
    // Declared after ui and before driver. The recording interface then outlives the scope that
    // sends user messages to it, and the driver is destroyed while that scope is still in place.
    CUserInterfaceScope scope{ui};
    CExcelDriver driver;
};

// A new workbook has three sheets, numbered from 1. A name with different case or a trailing space
// is unknown, and a null name gets the same -1 as an unknown one.
TEST_F(AnExcelDriver, FindsSheetsByExactNameOnly) {
    EXPECT_EQ(SheetNames(driver.GetWorkbook()), "Sheet1|Sheet2|Sheet3");
    EXPECT_EQ(driver.FindSheet("Sheet2"), 2);
    EXPECT_EQ(driver.FindSheet("sheet2"), -1);
    EXPECT_EQ(driver.FindSheet("Sheet2 "), -1);
    EXPECT_EQ(driver.FindSheet(nullptr), -1);
    // ActivateSheet matches names by the same rule: the upper-case name fails, and the exact name
    // makes Sheet3 the workbook's ActiveSheet.
    EXPECT_FALSE(driver.ActivateSheet("SHEET3"));
    EXPECT_TRUE(driver.ActivateSheet("Sheet3"));
    CDispatch book(driver.GetWorkbook(), FALSE);
    EXPECT_EQ(Child(book.m_lpDispatch, "ActiveSheet").GetPropertyString("Name"), "Sheet3");
}

// Sheet indexes outside 1 to GetSheetCount() are refused and leave the current worksheet
// unchanged. Cell calls refuse row 0, column 0 and column 703, the same range CellAddress accepts.
TEST_F(AnExcelDriver, RefusesSheetsAndCellsOutsideTheWorkbook) {
    IDispatch* current = driver.GetWorksheet();
    EXPECT_FALSE(driver.SelectSheet(driver.GetSheetCount() + 1));
    EXPECT_FALSE(driver.SelectSheet(0));
    EXPECT_EQ(driver.GetWorksheet(), current);
    EXPECT_FALSE(driver.SetCellText(0, 3, "x"));
    EXPECT_FALSE(driver.SetCellText(3, 0, "x"));
    EXPECT_FALSE(driver.SetCellColor(1, 0, 2, 2, 6));
    EXPECT_FALSE(driver.SetCellColor(1, 703, 2, 703, 6));
    EXPECT_FALSE(driver.SetNumberFormat(0, 1, "0.0"));
    // After the refusals a valid index still selects its sheet, so the refused calls left the
    // driver usable.
    EXPECT_TRUE(driver.SelectSheet(2));
    CDispatch sheet(driver.GetWorksheet(), FALSE);
    EXPECT_EQ(sheet.GetPropertyString("Name"), "Sheet2");
}

// SetCellText stores text that parses fully as a finite number as a double (VT_R8) and keeps
// anything else as text. Leading spaces and a plus sign are accepted. Inner spaces, inf, nan, hex,
// a bare exponent and an out-of-range value such as 1e999 all stay strings.
TEST_F(AnExcelDriver, TurnsNumericTextIntoNumbersAndKeepsOtherText) {
    struct Case {
        const char* text;
        VARTYPE type;
        double number;
    } const cases[] = {
        {"42", VT_R8, 42},
        {"-3", VT_R8, -3},
        {"1.500000", VT_R8, 1.5},
        {"1.5e-05", VT_R8, 1.5e-5},
        {"-2.500000e+02", VT_R8, -250},
        {"  100", VT_R8, 100},
        {"+7", VT_R8, 7},
        {"LP", VT_BSTR, 0},
        {" 1 2 5", VT_BSTR, 0},
        {"inf", VT_BSTR, 0},
        {"nan", VT_BSTR, 0},
        {"0x10", VT_BSTR, 0},
        {"1e", VT_BSTR, 0},
        {"IE*ER", VT_BSTR, 0},
        {"1e999", VT_BSTR, 0},
    };
    // Each case writes its own row in column 2, so no earlier value can be read back for a later
    // case.
    int row = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(driver.SetCellText(row, 2, c.text));
        COleVariant v = Get(Cell(row, 2).m_lpDispatch, "Value");
        EXPECT_EQ(v.vt, c.type) << c.text;
        // Numbers are compared as doubles. Text must come back with exactly the characters
        // written, spaces included.
        if (c.type == VT_R8) {
            EXPECT_DOUBLE_EQ(v.dblVal, c.number) << c.text;
        } else if (v.vt == VT_BSTR) {
            EXPECT_EQ(AfxBSTRToString(v.bstrVal), c.text);
        }
        ++row;
    }
}

/// What one cell shows: value, fill, the four edges and the number format.
std::string Shown(IDispatch* sheetObject, int row, int column) {
    CDispatch cells = Child(sheetObject, "Cells");
    CDispatch cell = Child(cells.m_lpDispatch, "Item", row, column);
    COleVariant value = Get(cell.m_lpDispatch, "Value");
    // Text gets a leading quote so the text "42" can never equal the number 42. A cell holding
    // neither text nor a double, such as an empty one, shows as a dash.
    std::string out = value.vt == VT_BSTR ? "'" + AfxBSTRToString(value.bstrVal).str()
                      : value.vt == VT_R8 ? std::to_string(value.dblVal)
                                          : "-";
    out +=
        " fill " + std::to_string(Child(cell.m_lpDispatch, "Interior").GetPropertyI4("ColorIndex"));
    CDispatch borders = Child(cell.m_lpDispatch, "Borders");
    // Reads border items 7 to 10 of the cell, each as LineStyle/Weight/ColorIndex. The four edges
    // then count in the comparison, not just the value.
    for (int edge = 7; edge <= 10; ++edge) {
        CDispatch b = Child(borders.m_lpDispatch, "Item", edge);
        out += " " + std::to_string(b.GetPropertyI4("LineStyle")) + "/" +
               std::to_string(b.GetPropertyI4("Weight")) + "/" +
               std::to_string(b.GetPropertyI4("ColorIndex"));
    }
    // The local number format comes last, so two cells match only if their formats match too.
    return out + " " + cell.GetPropertyString("NumberFormatLocal").str();
}

/// One pattern of texts and formatting that covers the writer's grouping:
/// gaps between texts, runs of equal and of different fills, a fill and a
/// frame given twice (the last one counts), framed ranges, number formats,
/// an empty text, and refused calls.
void WritePattern(CSheetWriter& out) {
    // Skips cells where 3r+c is a multiple of 4, leaving gaps. For example, r=1, c=1 gives 4 and
    // stays empty, while r=1, c=2 gives 5 and writes "12". Columns 3 and 6 get an "x" suffix, so a
    // row mixes numbers and text.
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 8; ++c)
            if ((r * 3 + c) % 4 != 0)
                out.Text(r, c, (std::to_string(r * 10 + c) + (c % 3 == 0 ? "x" : "")).c_str());
    // Row 40 is far from rows 1 to 6, so this text sits well apart from the rest of the pattern.
    out.Text(40, 2, "far below");
    // Cell (2,2) is one of the gaps (3·2+2 is 8), so this writes an empty text into a cell the
    // loop skipped.
    out.Text(2, 2, "");
    out.Color(1, 1, 1, 4, 36);
    // Overlaps the first fill at one cell, splitting the run of fill 36 across row 1.
    out.Color(1, 3, 1, 3, 3);
    out.Color(2, 1, 3, 2, 6);
    // Gives one cell of the fill-6 block a second fill. By the rule in the pattern's comment, the
    // later fill is the one that counts.
    out.Color(3, 2, 3, 2, 37);
    out.Frame(1, 1, 3, 4, 1, 2, -1);
    // Frames (2,2) a second time, with another weight and colour, after the larger frame already
    // covered it.
    out.Frame(2, 2, 2, 2, 1, 4, 3);
    out.Frame(5, 6, 4, 5, -4115, 1, -1); // corners given the other way round
    // Row 1, columns 5 to 8, each get a format and a fill. Column 7 gets fill 3 and the others
    // fill 2, so the equal fills on either side of it are not next to each other.
    for (int c = 5; c <= 8; ++c) {
        out.NumberFormat(1, c, "0.0");
        out.Color(1, c, 1, c, c == 7 ? 3 : 2);
    }
    out.NumberFormat(6, 1, "0.000");
    // These four calls use row 0, column 0 or column 703, which the writer must refuse. Comparing
    // the two sheets checks that the refused calls changed neither of them.
    out.Text(0, 1, "refused");
    out.Color(1, 0, 1, 1, 3);
    out.Color(1, 703, 1, 703, 3);
    out.NumberFormat(1, 0, "0.0");
    // Called after every write and before either sheet is read back.
    out.Flush();
}

// Writes the same pattern twice: with block writes on sheet 1 and cell by cell on sheet 2. Every
// compared cell must look the same on both, and the block path must use fewer than a fifth of the
// automation calls.
TEST_F(AnExcelDriver, WritesTheSameCellsInBlocksAsCellByCell) {
    ASSERT_TRUE(driver.HasBlockWrites());
    ASSERT_TRUE(driver.SelectSheet(1));
    // The call counter is read before and after each run of WritePattern, so each difference
    // counts only that writing.
    std::uint64_t calls = AfxGetAutomationCallCount();
    CSheetWriter blocks(driver);
    WritePattern(blocks);
    const std::uint64_t blockCalls = AfxGetAutomationCallCount() - calls;

    driver.AllowBlockWrites(FALSE);
    EXPECT_FALSE(driver.HasBlockWrites());
    ASSERT_TRUE(driver.SelectSheet(2));
    calls = AfxGetAutomationCallCount();
    CSheetWriter cells(driver);
    WritePattern(cells);
    const std::uint64_t cellCalls = AfxGetAutomationCallCount() - calls;
    driver.AllowBlockWrites(TRUE);
    CDispatch first = SheetOf(driver.GetWorkbook(), 1);
    CDispatch second = SheetOf(driver.GetWorkbook(), 2);

    // Rows step by 1 up to 7, then by 33 from 7 to 40, then on to 41, so the grid and the distant
    // text are both compared. Column 9 and rows 7 and 41 lie just outside the pattern and must
    // match as well.
    for (int r = 1; r <= 41; r += r == 7 ? 33 : 1)
        for (int c = 1; c <= 9; ++c)
            EXPECT_EQ(Shown(first.m_lpDispatch, r, c), Shown(second.m_lpDispatch, r, c))
                << "row " << r << ", column " << c;
    // The bound is strict: five times blockCalls must stay below cellCalls.
    EXPECT_LT(5 * blockCalls, cellCalls)
        << blockCalls << " calls in blocks, " << cellCalls << " cell by cell";
}

// PutBlock and FormatBlock refuse ranges with a zero row or column, with column 703, or with a
// first row after the last. A null entry in the texts leaves its cell as it was.
TEST_F(AnExcelDriver, RefusesBlocksOutsideTheSheetAndLeavesGapsAlone) {
    // Texts are taken row by row, as the reads below show: (1,1) "1", (1,2) null, (2,1) "b", (2,2)
    // "4".
    const char* texts[] = {"1", nullptr, "b", "4"};
    EXPECT_FALSE(driver.PutBlock(0, 1, 2, 2, texts));
    EXPECT_FALSE(driver.PutBlock(1, 1, 0, 2, texts));
    EXPECT_FALSE(driver.FormatBlock(1, 1, 2, 703, {}));
    EXPECT_FALSE(driver.FormatBlock(2, 1, 1, 1, {}));
    ASSERT_TRUE(driver.SetCellText(1, 2, "kept"));
    ASSERT_TRUE(driver.PutBlock(1, 1, 2, 2, texts));
    EXPECT_EQ(AfxBSTRToString(Get(Cell(1, 2).m_lpDispatch, "Value").bstrVal), "kept");
    EXPECT_EQ(AfxBSTRToString(Get(Cell(2, 1).m_lpDispatch, "Value").bstrVal), "b");
    // A block text that reads as a number is stored as a double, as with SetCellText.
    EXPECT_DOUBLE_EQ(Get(Cell(2, 2).m_lpDispatch, "Value").dblVal, 4.0);
    // Parts not given stay as they are.
    ASSERT_TRUE(driver.SetCellColor(1, 1, 1, 1, 6));
    // Only numberFormat is assigned, so the fill of 6 set just before must survive the FormatBlock
    // call.
    CExcelDriver::BlockFormat format;
    format.numberFormat = "0.0";
    ASSERT_TRUE(driver.FormatBlock(1, 1, 1, 1, format));
    EXPECT_EQ(Child(Cell(1, 1).m_lpDispatch, "Interior").GetPropertyI4("ColorIndex"), 6);
    EXPECT_EQ(Cell(1, 1).GetPropertyString("NumberFormatLocal"), "0.0");
    // The server checks what it is given, as its standard members do.
    format.fill = 99;
    EXPECT_THROW(driver.FormatBlock(1, 1, 1, 1, format), COleDispatchException);
    CDispatch sheet(driver.GetWorksheet(), FALSE);
    // Calls the sheet's PutBlock member directly with a string where the texts belong, so the
    // server's own argument check is what raises the error.
    CDispParams args(3);
    args.SetI4(0, 1);
    args.SetI4(1, 1);
    args.SetString(2, "not an array");
    EXPECT_THROW(sheet.CallMethod("PutBlock", &args), COleDispatchException);
}

// GetBlockTexts fills one vector, row by row, with the same text GetCellText gives for each cell.
// This includes a number written as text, non-ASCII text and empty cells.
TEST_F(AnExcelDriver, ReadsTheSameTextsInBlocksAsCellByCell) {
    EXPECT_EQ(driver.GetSheetNames(), (std::vector<CString>{"Sheet1", "Sheet2", "Sheet3"}));
    ASSERT_TRUE(driver.SelectSheet(1));
    ASSERT_TRUE(driver.SetCellText(1, 1, "Pair"));
    ASSERT_TRUE(driver.SetCellText(1, 3, "1.5e-07"));
    ASSERT_TRUE(driver.SetCellText(2, 2, "騒音 [dB]"));
    ASSERT_TRUE(driver.SetCellText(3, 1, "-0"));

    std::vector<CString> block;
    ASSERT_TRUE(driver.HasBlockReads());
    // Four rows by three columns give 12 entries, and cell (r,c) is entry (r-1)·3+c-1. So (1,3) is
    // entry 2, (2,2) is entry 4 and the unwritten (4,3) is entry 11.
    ASSERT_TRUE(driver.GetBlockTexts(1, 1, 4, 3, block));
    ASSERT_EQ(block.size(), 12u);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(block[std::size_t((r - 1) * 3 + c - 1)], driver.GetCellText(r, c))
                << "row " << r << ", column " << c;
    // The text "1.5e-07" was stored as a number, yet it reads back in the same spelling.
    EXPECT_EQ(block[2], "1.5e-07");
    EXPECT_EQ(block[4], "騒音 [dB]");
    EXPECT_TRUE(block[11].IsEmpty());

    // Off the sheet, or with block members not allowed: refused, and the
    // caller reads cell by cell.
    EXPECT_FALSE(driver.GetBlockTexts(0, 1, 2, 2, block));
    // A refused read leaves the vector empty rather than holding the earlier 12 entries.
    EXPECT_TRUE(block.empty());
    // A first row or column after the last one is refused, and so is a last row of 0.
    EXPECT_FALSE(driver.GetBlockTexts(1048576, 1, 2, 1, block));
    EXPECT_FALSE(driver.GetBlockTexts(1, 16384, 1, 2, block));
    EXPECT_FALSE(driver.GetBlockTexts(1, 1, 0, 2, block));
    // The AllowBlockWrites switch also turns block reads off, so even a valid one-cell read is
    // refused.
    driver.AllowBlockWrites(FALSE);
    EXPECT_FALSE(driver.GetBlockTexts(1, 1, 1, 1, block));
    driver.AllowBlockWrites(TRUE);
    // The server checks what it is asked, as for the block writes.
    CDispatch sheet(driver.GetWorksheet(), FALSE);
    // Calls the server's GetBlock directly with 0x7FFFFFFF as the third argument; the server must
    // reject it with an automation error.
    CDispParams args(4);
    args.SetI4(0, 1);
    args.SetI4(1, 1);
    args.SetI4(2, 0x7FFFFFFF);
    args.SetI4(3, 1);
    COleVariant result;
    EXPECT_THROW(sheet.CallMethodVariant("GetBlock", &result, &args), COleDispatchException);
}

// AddSheet(name, 1) inserts the new sheet after sheet 1 and makes it current. The second add
// therefore lands before Calc: Sheet1, 結果1, Calc.
TEST_F(AnExcelDriver, AddsRenamesAndDeletesSheetsByTheSpreadsheetsRules) {
    ASSERT_TRUE(driver.AddSheet("Calc", 1));
    ASSERT_TRUE(driver.AddSheet("結果1", 1));
    EXPECT_EQ(SheetNames(driver.GetWorkbook()), "Sheet1|結果1|Calc|Sheet2|Sheet3");
    CDispatch current(driver.GetWorksheet(), FALSE);
    EXPECT_EQ(current.GetPropertyString("Name"), "結果1");
    // A name of only spaces is accepted for sheet 1.
    ASSERT_TRUE(driver.RenameSheet("   ", 1));
    ASSERT_TRUE(driver.DeleteSheet(driver.FindSheet("Sheet2")));
    EXPECT_EQ(SheetNames(driver.GetWorkbook()), "   |結果1|Calc|Sheet3");

    // Sheet 4 here is Sheet3. Each name must raise an error mentioning "sheet name" rather than
    // return FALSE: "calc" clashes with Calc despite its case, the others have a slash, brackets,
    // a question mark, no characters, enclosing quotes or 34 characters.
    const char* refused[] = {
        "calc", "a/b", "a[1]", "x?", "", "'quoted'", "0123456789012345678901234567890123"};
    for (const char* name : refused) {
        try {
            driver.RenameSheet(name, 4);
            ADD_FAILURE() << "accepted \"" << name << "\"";
        } catch (const COleDispatchException& e) {
            EXPECT_NE(e.m_strDescription.Find("sheet name"), -1) << e.m_strDescription;
        }
    }
    EXPECT_EQ(SheetNames(driver.GetWorkbook()), "   |結果1|Calc|Sheet3");
}

TEST_F(AnExcelDriver, SavesFormat43AsFormat56OnlyForVersionsAbove11) {
    // The fixture's own spreadsheet is not used here, so it is quit first.
    driver.QuitExcel();
    struct Case {
        const char* version;
        int asked, saved;
    } const cases[] = {
        {"11.0", 43, 43}, {"12.0", 43, 56}, {"16.0", 43, 56}, {"16.0", 51, 51}, {"9.0", 56, 56}};
    for (const Case& c : cases) {
        setenv("SPREADSHEET_VERSION", c.version, 1);
        CExcelDriver excel;
        ASSERT_TRUE(excel.Start(FALSE));
        ASSERT_TRUE(excel.OpenWorkbook(nullptr));
        const std::string path = temp.Path() + "/v" + c.version + ".xlsx";
        ASSERT_TRUE(excel.SaveWorkbookAs(path.c_str(), c.asked));
        CDispatch book(excel.GetWorkbook(), FALSE);
        EXPECT_EQ(book.GetPropertyI4("FileFormat"), c.saved) << c.version << " " << c.asked;
        // After saving, the workbook's full name is the new path.
        EXPECT_EQ(excel.GetWorkbookFullName(), path.c_str());
    }
    // Unset so later tests start without a version override.
    unsetenv("SPREADSHEET_VERSION");
}

// Records each file name passed to Show and counts Close calls, so tests can see how often the
// loading notice appears.
class CountingNotice : public IExcelLoadingNotice {
public:
    void Show(const CString& fileName) override { shown.push_back(fileName.str()); }
    void Close() override { ++closed; }
    std::vector<std::string> shown;
    int closed = 0;
};

// AcquireExcel returns the driver passed in and shows the notice only once. Asking again with the
// same path or with a null path keeps the workbook opened by the first step.
TEST_F(AnExcelDriver, AcquiresAWorkbookOnceForTheSamePath) {
    const std::string path = temp.Path() + "/result.xlsx";
    ASSERT_TRUE(driver.SetCellText(1, 1, "kept"));
    ASSERT_TRUE(driver.SaveWorkbookAs(path.c_str(), 51));
    // Quitting ends this session, so the first AcquireExcel has to bring back the workbook from
    // the saved file.
    driver.QuitExcel();

    CountingNotice notice;
    struct Step {
        const char* path;
        std::size_t notices; ///< notices shown after the step
    } const steps[] = {{path.c_str(), 1}, {path.c_str(), 1}, {nullptr, 1}, {path.c_str(), 1}};
    IDispatch* first = nullptr;
    for (const Step& s : steps) {
        CExcelDriver& d = AcquireExcel(driver, s.path, &notice);
        EXPECT_EQ(&d, &driver);
        EXPECT_EQ(notice.shown.size(), s.notices);
        // The first step's workbook becomes the reference that every later step must return
        // unchanged.
        if (!first)
            first = driver.GetWorkbook();
        EXPECT_EQ(driver.GetWorkbook(), first) << "the workbook was opened again";
    }
    // The notice shows only the file name, without its folder. It is closed once across all four
    // steps.
    EXPECT_EQ(notice.shown.front(), "result.xlsx");
    EXPECT_EQ(notice.closed, 1);
    // The text "kept" written before the save shows the reopened workbook is the saved one.
    EXPECT_EQ(Get(Cell(1, 1).m_lpDispatch, "Value").vt, VT_BSTR);
    EXPECT_TRUE(ui.m_messages.empty());
}

// A missing file makes AcquireExcel throw an automation error whose description contains the path.
// The notice is still shown and closed once, and the driver keeps no workbook.
TEST_F(AnExcelDriver, StopsTheCommandWhenTheWorkbookCannotBeOpened) {
    CountingNotice notice;
    const std::string missing = temp.Path() + "/missing.xlsx";
    try {
        AcquireExcel(driver, missing.c_str(), &notice);
        ADD_FAILURE() << "opened a missing workbook";
    } catch (const COleDispatchException& e) {
        EXPECT_NE(e.m_strDescription.Find(missing.c_str()), -1) << e.m_strDescription;
    }
    EXPECT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.closed, 1);
    EXPECT_FALSE(driver.HasWorkbook());
}

// The service file points Excel.Application at a program that does not exist, and TROV_SERVER_PATH
// is set to its folder, so starting fails. AcquireExcel must then show exactly one start-failure
// message and throw CUserException.
TEST(AcquireExcel, TellsTheUserWhenTheSpreadsheetCannotStart) {
    testsupport::TempFolder registry;
    registry.Write("Excel.Application.service",
                   "[D-BUS Service]\nName=Excel.Application\nExec=/nonexistent/spreadsheet\n");
    setenv("TROV_SERVER_PATH", registry.Path().c_str(), 1);
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CExcelDriver driver;
    EXPECT_THROW(AcquireExcel(driver, nullptr), CUserException);
    // Unset before the assertions, since a failing ASSERT would return early and leave it set.
    unsetenv("TROV_SERVER_PATH");
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_EQ(ui.m_messages[0].text, "EXCELの起動に失敗しました。");
    EXPECT_FALSE(driver.HasApplication());
}

// OpenAddIn refuses a missing file and a file that is not a workbook. Opening the real add-in
// leaves the SetUp workbook, whose name contains "Book", as the current one.
TEST_F(AnExcelDriver, OpensTheAddInWithoutMakingItCurrent) {
    IDispatch* book = driver.GetWorkbook();
    EXPECT_FALSE(driver.OpenAddIn((temp.Path() + "/Trov.xla").c_str()));
    const std::string notAddIn = temp.Write("Trov.xla", "not a workbook");
    EXPECT_FALSE(driver.OpenAddIn(notAddIn.c_str()));
    ASSERT_TRUE(driver.OpenAddIn(TrovAddInPath().c_str()));
    EXPECT_EQ(driver.GetWorkbook(), book);
    EXPECT_NE(driver.GetWorkbookFullName().Find("Book"), -1);
    // A macro that no open workbook offers is an automation error.
    EXPECT_THROW(driver.RunMacro("'Trov.xla'!NoSuchMacro"), COleDispatchException);
}

// QuitAndTerminate ends only this driver's server process. A second driver's process keeps running
// until that driver quits on its own.
TEST_F(AnExcelDriver, EndsItsOwnServerProcessOnly) {
    const DWORD pid = driver.GetExcelProcessId();
    ASSERT_GT(pid, 0u);
    // The server's process id must differ from the test's own, so ending it cannot end the test.
    ASSERT_NE(pid, DWORD(getpid()));
    testsupport::ProcessWatch watch{pid_t(pid)};
    ASSERT_TRUE(watch.Valid());

    CExcelDriver other;
    ASSERT_TRUE(other.Start(FALSE));
    const DWORD otherPid = other.GetExcelProcessId();
    ASSERT_NE(otherPid, pid);
    testsupport::ProcessWatch otherWatch{pid_t(otherPid)};

    EXPECT_TRUE(driver.QuitAndTerminate());
    EXPECT_TRUE(watch.WaitForEnd());
    EXPECT_FALSE(driver.HasApplication());
    EXPECT_FALSE(otherWatch.Ended());
    // The -1 comes from other having started without opening a workbook; its server is still
    // running.
    EXPECT_EQ(other.GetSheetCount(), -1);
    EXPECT_TRUE(other.QuitExcel());
    EXPECT_TRUE(otherWatch.WaitForEnd());
}

} // namespace
