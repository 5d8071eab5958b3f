// Shown text, column fitting and CSV of the stand-in spreadsheet's model,
// and the widths and page setup kept through a saved and reopened file.
#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/Processes.h"
#include "servers/spreadsheet/SheetLayout.h"
#include "servers/spreadsheet/WorkbookIo.h"

namespace {

using namespace sheet;

// Builds a numeric cell with the given number format, "General" by default.
Cell Number(double x, const char* format = "General") {
    Cell c;
    c.kind = Cell::Kind::number;
    c.number = x;
    c.style.numberFormat = format;
    return c;
}

// The string goes through PutTyped rather than a fixed kind, so the cell takes whatever kind
// PutTyped gives that string.
Cell Text(const char* text) {
    Cell c;
    PutTyped(c, text);
    return c;
}

// 12.6 under format "0" must round to "13". An empty Cell must show as "".
TEST(ShownText, FollowsTheNumberFormat) {
    const struct {
        Cell cell;
        const char* shown;
    } cases[] = {
        {Number(0.0091), "0.0091"},           {Number(0.0091, "0.0"), "0.0"},
        {Number(-3.25, "0.00"), "-3.25"},     {Number(12.6, "0"), "13"},
        {Number(1.5e-20), "1.5e-20"},         {Number(0.1, "0.000E+00"), "0.1"},
        {Text("WheelhouseL"), "WheelhouseL"}, {Cell{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText(c.cell), c.shown) << c.shown;
}

TEST(TextWidth, CountsWideCharactersTwiceAndTheLongestLine) {
    EXPECT_EQ(TextWidth(""), 0);
    EXPECT_EQ(TextWidth("WheelhouseL"), 11);
    // Eight wide characters count two each, giving 16. In the next line, "Ｗ1" is one wide plus one
    // narrow character, giving 3.
    EXPECT_EQ(TextWidth("加振サブシステム"), 16);
    EXPECT_EQ(TextWidth("Ｗ1"), 3);
    EXPECT_EQ(TextWidth("ab\nabcdef\nabc"), 6);
    EXPECT_EQ(TextWidth("\xff"), 1); // a malformed byte is one character
}

// The arguments are first row, first column, last row, last column and added width. "WheelhouseL"
// gives 11 + 3 = 14, and the wide text gives 16 + 3 = 19. Column 4 holds only a number and ends at
// the default width.
TEST(FitColumnWidths, TakesTheLongestTextOfEachColumnInTheRange) {
    Sheet s("S");
    s.At(1, 3) = Text("a title far longer than any name");
    s.At(3, 3) = Text("WheelhouseL");
    s.At(4, 3) = Text("Dash");
    s.At(3, 4) = Number(0.25, "0.0");
    s.At(3, 5) = Text("加振サブシステム");
    FitColumnWidths(s, 2, 1, kMaxRow, 10, 3);
    EXPECT_DOUBLE_EQ(s.columnWidths.at(3), 14); // row 1 is outside the range
    EXPECT_DOUBLE_EQ(s.columnWidths.at(4), kDefaultColumnWidth);
    EXPECT_DOUBLE_EQ(s.columnWidths.at(5), 19);
    EXPECT_FALSE(s.columnWidths.count(1)) << "a column without text keeps its width";
    s.At(5, 6) = Text(std::string(400, 'x').c_str());
    // Rows 1 to 10 of column 6 only. The 400-character text must be capped at kMaxColumnWidth.
    FitColumnWidths(s, 1, 6, 10, 6, 3);
    EXPECT_DOUBLE_EQ(s.columnWidths.at(6), kMaxColumnWidth);
}

// The rectangle runs from row 2 to row 4 and from column 2 to column 4. Empty cells give empty
// fields. A number is written as its value, 0.0091, not its shown "0.0". Quotes are doubled, and
// lines end in CRLF.
TEST(SheetCsv, WritesTheUsedRectangleWithNumbersAsNumbers) {
    Sheet s("S");
    EXPECT_EQ(SheetCsv(s), "");
    s.At(2, 3) = Text("SS1");
    s.At(2, 4) = Text("  125Hz");
    s.At(3, 2) = Number(1);
    s.At(3, 3) = Text("a,\"b\"");
    s.At(3, 4) = Number(0.0091, "0.0");
    s.At(4, 4) = Number(1e-300);
    s.At(9, 9).style.fill = 3; // style only: not part of the used cells
    EXPECT_EQ(SheetCsv(s), ",SS1,  125Hz\r\n"
                           "1,\"a,\"\"b\"\"\",0.0091\r\n"
                           ",,1e-300\r\n");
}

// Widths and page setup are written, then read back from the file.
TEST(SavedWorkbooks, KeepColumnWidthsAndPageSetup) {
    testsupport::TempFolder folder;
    const std::string path = folder.Path() + "/layout.xlsx";
    Workbook book("layout.xlsx");
    auto s = book.InsertDefaultSheet(0);
    s->At(1, 1) = Text("x");
    s->columnWidths = {{2, 14.0}, {5, 31.5}};
    s->pageSetup = {true, 1, 0};
    auto plain = book.InsertDefaultSheet(1);
    plain->At(1, 1) = Text("y");
    SaveXlsx(book, path);

    const auto read = OpenXlsx(path);
    ASSERT_EQ(read->Sheets().size(), 2u);
    const Sheet& a = *read->Sheets()[0];
    EXPECT_EQ(a.pageSetup, (PageSetup{true, 1, 0}));
    ASSERT_EQ(a.columnWidths.size(), 2u);
    // The writer rounds a width to the pixel grid of the default font.
    EXPECT_NEAR(a.columnWidths.at(2), 14.0, 1.0);
    EXPECT_NEAR(a.columnWidths.at(5), 31.5, 1.0);
    // The second sheet keeps the default page setup and has no widths.
    EXPECT_EQ(read->Sheets()[1]->pageSetup, PageSetup{});
    EXPECT_TRUE(read->Sheets()[1]->columnWidths.empty());
    EXPECT_TRUE(read->unsupportedParts.empty());
}

} // namespace
