/*
 * Checks how spectrum, vector and matrix functions appear as editable tables. It covers cell text,
 * row, column and page counts, names of selected subsystems, undoable edits, and copying and
 * pasting tab-separated text. The fixture gives each kind two bands, 100 and 31.5 Hz, with known
 * values. Row 0 and column 0 are headers. For spectra and vectors each later row is a band, while
 * a matrix has one page per band with its row and column names as headers. ClipboardText captures
 * what CopyToClipboard writes, and PasteText feeds text to PasteFromClipboard.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/BitExact.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "platform/ui/FrameWnd.h"

using namespace testsupport;

namespace {

// One function of each kind over the bands 100 Hz and 31.5 Hz.
class FuncTables : public ::testing::Test {
protected:
    // The tables are declared before the functions, so they are built first and destroyed last.
    // The loop sets the same two band frequencies on all three kinds.
    FuncTables()
        : m_names(NewTable({"A", "B"})), m_rows(NewTable({"R0", "R1"})), m_cols(NewTable({"C0"})),
          m_func("f", 2, nullptr, 1), m_vec("v", m_names.get(), 2, nullptr, 2),
          m_mat("m", m_cols.get(), m_rows.get(), 2, nullptr, 3) {
        for (CQoFuncElement* f :
             {static_cast<CQoFuncElement*>(&m_func), static_cast<CQoFuncElement*>(&m_vec),
              static_cast<CQoFuncElement*>(&m_mat)}) {
            f->DataIndex(0) = 100;
            f->DataIndex(1) = 31.5;
        }
        m_func.DataValue(1) = 1234.5;
        m_vec.DataValue(0, 0) = 1;
        m_vec.DataValue(0, 1) = 2;
        m_vec.DataValue(1, 0) = 3;
        m_vec.DataValue(1, 1) = 0.25;
        m_mat.DataValue(0, 0, 0) = 5;
        m_mat.DataValue(0, 1, 0) = 6;
        m_mat.DataValue(1, 0, 0) = 7;
        m_mat.DataValue(1, 1, 0) = 0.1;
    }

    std::unique_ptr<CQoSubsystemTable> m_names, m_rows, m_cols;
    CQoFunc m_func;
    CQoVecFunc m_vec;
    CQoMatFunc m_mat;
};

TEST_F(FuncTables, ShowHeadersAndValuesInTheirCells) {
    struct Case {
        CQoTableData* table;
        unsigned row, col, page;
        const char* text;
    };
    // With the last argument 2, values show two digits after the point, so 1234.5 becomes
    // 1.23E+03, while zero shows as plain "0". Cells past the last row or column, and pages that
    // do not exist, are empty. A matrix page is a band, and its top-left cell shows that band's
    // frequency.
    const Case cases[] = {
        {&m_func, 0, 0, 0, "f"},    {&m_func, 0, 1, 0, "Spectrum"}, {&m_func, 1, 0, 0, "100"},
        {&m_func, 2, 0, 0, "31.5"}, {&m_func, 1, 1, 0, "0"},        {&m_func, 2, 1, 0, "1.23E+03"},
        {&m_func, 3, 0, 0, ""},     {&m_func, 1, 2, 0, ""},         {&m_func, 1, 1, 1, ""},
        {&m_vec, 0, 0, 0, "v"},     {&m_vec, 0, 1, 0, "A"},         {&m_vec, 0, 2, 0, "B"},
        {&m_vec, 2, 0, 0, "31.5"},  {&m_vec, 2, 2, 0, "2.50E-01"},  {&m_vec, 0, 3, 0, ""},
        {&m_vec, 3, 1, 0, ""},      {&m_mat, 0, 0, 0, "100"},       {&m_mat, 0, 0, 1, "31.5"},
        {&m_mat, 0, 1, 1, "C0"},    {&m_mat, 2, 0, 0, "R1"},        {&m_mat, 2, 1, 1, "1.00E-01"},
        {&m_mat, 0, 0, 2, ""},      {&m_mat, 3, 1, 0, ""},          {&m_mat, 1, 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table->GetName() << " (" << c.row << ", " << c.col
                                        << ", " << c.page << ")");
        EXPECT_EQ(c.table->GetTableCellData(c.row, c.col, c.page, 2), c.text);
    }
}

TEST_F(FuncTables, CountRowsColumnsAndPagesPerKind) {
    // Counts include the header row and column. A spectrum has a header plus 2 band rows and two
    // columns, and a vector adds one column per subsystem. A matrix has one page per band, and
    // GetFreqIndicator past the last band is empty.
    EXPECT_EQ(m_func.GetTableRowCount(0), 3);
    EXPECT_EQ(m_func.GetTableColCount(0), 2);
    EXPECT_EQ(m_func.GetTableFreqCount(), 1);
    EXPECT_EQ(m_vec.GetTableRowCount(0), 3);
    EXPECT_EQ(m_vec.GetTableColCount(0), 3);
    EXPECT_EQ(m_vec.GetTableFreqCount(), 1);
    EXPECT_EQ(m_mat.GetTableRowCount(1), 3);
    EXPECT_EQ(m_mat.GetTableColCount(1), 2);
    EXPECT_EQ(m_mat.GetTableFreqCount(), 2);
    EXPECT_EQ(m_mat.GetFreqIndicator(1), "31.5");
    EXPECT_EQ(m_mat.GetFreqIndicator(2), "");
    EXPECT_EQ(m_mat.GetTableIndexText(0), "100");
}

TEST_F(FuncTables, NameTheSubsystemsOfASelectedCell) {
    CQoSubsystemTable out;
    // GetSelection appends names to out. A spectrum value cell gives the function name, a vector
    // cell its subsystem, and a matrix cell its column name and then its row name.
    m_func.GetSelection(1, 1, 0, &out);
    m_vec.GetSelection(1, 2, 0, &out);
    m_mat.GetSelection(2, 1, 0, &out);
    m_vec.GetSelection(1, 0, 0, &out); // the header column stands for no subsystem
    ASSERT_EQ(out.GetCount(), 4);
    EXPECT_EQ(out[0], "f");
    EXPECT_EQ(out[1], "B");
    EXPECT_EQ(out[2], "C0");
    EXPECT_EQ(out[3], "R1");
}

TEST_F(FuncTables, RecordEditsForUndoAndUndoThemNewestFirst) {
    // ChangeDataValue addresses the data rather than table cells: (0, 1, 0) on the vector edits
    // band 1, subsystem 0. It records an undo entry only when the flag is TRUE and the value
    // actually changes.
    m_vec.ChangeDataValue(0, 1, 0, 5.0, TRUE);
    m_vec.ChangeDataValue(0, 1, 0, 5.0, TRUE); // no change, nothing recorded
    m_vec.ChangeDataValue(0, 1, 0, 6.0, TRUE);
    m_vec.ChangeDataValue(0, 2, 0, 9.0, TRUE); // outside: ignored
    m_vec.ChangeDataValue(0, 0, 0, 8.0, FALSE);
    EXPECT_EQ(m_vec.GetUndoBufferSize(), 2);
    // Undo runs newest first, 6 back to 5 and then 5 back to 3. Once the buffer is empty, UndoData
    // returns 0xFFFFFFFF, and the unrecorded 8.0 stays.
    EXPECT_EQ(m_vec.UndoData(), 0u);
    EXPECT_EQ(m_vec.DataValue(1, 0), 5.0);
    EXPECT_EQ(m_vec.UndoData(), 0u);
    EXPECT_EQ(m_vec.DataValue(1, 0), 3.0);
    EXPECT_EQ(m_vec.UndoData(), 0xFFFFFFFFu);
    EXPECT_EQ(m_vec.DataValue(0, 0), 8.0);

    // For a matrix the arguments are band, row, column. The undo returns 1 here where the vector's
    // returned 0, and it restores 0.1.
    m_mat.ChangeDataValue(1, 1, 0, -1.0, TRUE);
    m_mat.ChangeDataValue(2, 0, 0, -1.0, TRUE); // no such band
    EXPECT_EQ(m_mat.GetUndoBufferSize(), 1);
    EXPECT_EQ(m_mat.UndoData(), 1u);
    EXPECT_EQ(m_mat.DataValue(1, 1, 0), 0.1);

    m_func.ChangeDataValue(0, 1, 0, 2.0, TRUE);
    EXPECT_EQ(m_func.UndoData(), 0u);
    EXPECT_EQ(m_func.DataValue(1), 1234.5);
}

TEST_F(FuncTables, CopyTheirCellsAsTabSeparatedLines) {
    struct Case {
        const char* what;
        const CQoTableData* table;
        int headers;
        unsigned page;
        bool select;
        CRect selection;
        std::string text;
    };
    // Copies carry values at full precision, unlike cell text, with tabs between cells and CR LF
    // after each line. CRect is left, top, right, bottom in table cells, so (1,2,1,2) is the
    // single cell at column 1, row 2, and headers still lead the copy. A selection past the edge
    // is clipped. Without a selection a matrix copies every band, each followed by an empty line;
    // with one, it copies only the given page.
    const Case cases[] = {
        {"spectrum with headers",
         &m_func,
         TRUE,
         0,
         false,
         {},
         "Frequency [Hz]\tf\r\n100\t0\r\n31.5\t1234.5\r\n"},
        {"spectrum values only", &m_func, FALSE, 0, false, {}, "0\r\n1234.5\r\n"},
        {"spectrum second row", &m_func, TRUE, 0, true, CRect(1, 2, 1, 2),
         "Frequency [Hz]\tf\r\n31.5\t1234.5\r\n"},
        {"vector with headers",
         &m_vec,
         TRUE,
         0,
         false,
         {},
         "v\tA\tB\r\n100\t1\t2\r\n31.5\t3\t0.25\r\n"},
        {"vector second column", &m_vec, TRUE, 0, true, CRect(2, 1, 2, 2),
         "v\tB\r\n100\t2\r\n31.5\t0.25\r\n"},
        {"vector selection beyond the table", &m_vec, FALSE, 0, true, CRect(0, 0, 9, 9),
         "1\t2\r\n3\t0.25\r\n"},
        {"matrix, every band",
         &m_mat,
         TRUE,
         0,
         false,
         {},
         "100\tC0\r\nR0\t5\r\nR1\t6\r\n\r\n31.5\tC0\r\nR0\t7\r\nR1\t0.1\r\n"},
        {"matrix values, every band", &m_mat, FALSE, 0, false, {}, "5\r\n6\r\n\r\n7\r\n0.1\r\n"},
        {"matrix selection on its page", &m_mat, TRUE, 1, true, CRect(1, 2, 1, 2),
         "31.5\tC0\r\nR1\t0.1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is copied out of the const case so that a non-const pointer can be passed.
        CRect selection = c.selection;
        const std::string text = ClipboardText([&](CArchive& ar) {
            c.table->CopyToClipboard(ar, c.headers, c.page, c.select ? &selection : nullptr);
        });
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(FuncTables, PasteTreatsAWordyFirstLineAsHeaderAndSkipsRowHeaders) {
    m_vec.SetAllValues(0.0);
    // CPoint is column then row, so (1,1) is band 0 of subsystem A. The wordy first line is a
    // header, and after a header the first piece of each line is a row header. So 1.5 and 2.5 land
    // on A and B of band 0.
    CPoint at(1, 1);
    PasteText("name\tword\r\nword\t1.5\t2.5\r\n",
              [&](CArchive& ar) { m_vec.PasteFromClipboard(ar, 0, &at); });
    EXPECT_EQ(m_vec.DataValue(0, 0), 1.5);
    EXPECT_EQ(m_vec.DataValue(0, 1), 2.5);
    EXPECT_EQ(m_vec.DataValue(1, 0), 0.0);
    // Every stored value can be undone.
    EXPECT_EQ(m_vec.GetUndoBufferSize(), 2);
    m_vec.UndoData();
    m_vec.UndoData();
    EXPECT_EQ(m_vec.DataValue(0, 0), 0.0);
    EXPECT_EQ(m_vec.DataValue(0, 1), 0.0);
}

TEST_F(FuncTables, PasteSkipsWordsInPlaceAndStopsAtTheTableEdges) {
    std::unique_ptr<CQoSubsystemTable> three(NewTable({"a", "b", "c"}));
    CQoVecFunc vec("v", three.get(), 2, nullptr, -1);
    CPoint at(2, 1);
    PasteText("1\t2\t3\r\n7\tx\t8\t9\r\n10\r\n",
              [&](CArchive& ar) { vec.PasteFromClipboard(ar, 0, &at); });
    EXPECT_EQ(vec.DataValue(0, 1), 1.0);
    EXPECT_EQ(vec.DataValue(0, 2), 2.0);
    EXPECT_EQ(vec.DataValue(1, 1), 7.0);
    EXPECT_EQ(vec.DataValue(1, 2), 8.0); // the word did not take a column
    EXPECT_EQ(vec.DataValue(0, 0), 0.0);
    EXPECT_EQ(vec.DataValue(1, 0), 0.0); // 3 and 9 fell off the right, 10 off the bottom
    EXPECT_EQ(vec.GetUndoBufferSize(), 4);

    struct Case {
        const char* what;
        std::string text;
        double first;
    };
    // Each case pastes from the first value cell of a fresh 2-band spectrum. "3x" is not a number,
    // so its line is a header and the next line's first piece is a row header. A lone 5 is
    // therefore dropped, while "row\t5" stores 5. A leading plus, an exponent and surrounding
    // spaces still parse.
    const Case cases[] = {
        {"empty first line", "\r\n1\r\n", 0.0},
        {"nothing at all", "", 0.0},
        {"trailing tab is no header", "4\t\r\n", 4.0},
        {"number with a plus sign and spaces", " +2.5e1 \r\n", 25.0},
        {"a partly numeric piece makes a header", "3x\r\n5\r\n", 0.0},
        {"header then a row header and a value", "3x\r\nrow\t5\r\n", 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQoFunc func("f", 2, nullptr, -1);
        PasteText(c.text, [&](CArchive& ar) { func.PasteFromClipboard(ar, 0, nullptr); });
        EXPECT_EQ(func.DataValue(0), c.first);
    }
}

TEST_F(FuncTables, PasteBackWhatTheyCopiedBitForBit) {
    // Copy then paste must reproduce every double bit for bit, including 0.1 + 0.2 and the
    // smallest negative subnormal, so the copied text needs enough digits.
    m_vec.DataValue(0, 0) = 0.1 + 0.2;
    m_vec.DataValue(1, 1) = -4.9406564584124654e-324;
    m_mat.DataValue(1, 1, 0) = 1.0 / 3.0;
    const std::string vecText =
        ClipboardText([&](CArchive& ar) { m_vec.CopyToClipboard(ar, TRUE, 0, nullptr); });
    // Only column 1, rows 1 and 2 of page 1 are copied and pasted back onto page 1, so band 0 of
    // the new matrix stays 0.
    CRect page1(1, 1, 1, 2);
    const std::string matText =
        ClipboardText([&](CArchive& ar) { m_mat.CopyToClipboard(ar, TRUE, 1, &page1); });

    CQoVecFunc vec("copy", m_names.get(), 2, nullptr, -1);
    PasteText(vecText, [&](CArchive& ar) { vec.PasteFromClipboard(ar, 0, nullptr); });
    CQoMatFunc mat("copy", m_cols.get(), m_rows.get(), 2, nullptr, -1);
    PasteText(matText, [&](CArchive& ar) { mat.PasteFromClipboard(ar, 1, nullptr); });
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned s = 0; s < 2; ++s)
            EXPECT_EQ(Bits(vec.DataValue(b, s)), Bits(m_vec.DataValue(b, s)));
    EXPECT_EQ(Bits(mat.DataValue(1, 1, 0)), Bits(1.0 / 3.0));
    EXPECT_EQ(mat.DataValue(1, 0, 0), 7.0);
    EXPECT_EQ(mat.DataValue(0, 0, 0), 0.0); // other pages untouched
}

} // namespace
