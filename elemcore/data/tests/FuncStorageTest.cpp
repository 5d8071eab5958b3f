/*
 * Checks how spectrum, vector and matrix functions store their per-band values. It covers finding
 * a band by frequency, zero-filled storage sized from subsystem tables, and resizing when a table
 * changes. It also covers whole-function fill and clear, assignment and addition, per-band totals,
 * matrix merging, name replacement and the matrix-vector product helpers. Most tables come from
 * NewTable and sit in unique_ptr locals declared before the functions that point at them. A vector
 * keeps its bands as consecutive rows of one block, and a matrix band is a row-major block
 * addressed as band, row, column.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/SubsystemTables.h"

using testsupport::NewTable;

namespace {

// Band frequencies sit in DataIndex, and GetDataIndex returns the first band within the tolerance.
// The repeated 1000 at bands 1 and 2 therefore yields 1. Anything farther off, a negative
// frequency, or a default function with no bands yields -1.
TEST(ABandLookup, FindsTheFirstBandWithinTwoToTheMinus23Hertz) {
    CQoFunc func("f", 4, nullptr, -1);
    const double bands[] = {800, 1000, 1000, 1250};
    for (unsigned i = 0; i < 4; ++i)
        func.DataIndex(i) = bands[i];

    struct Case {
        double frequency;
        int band;
    };
    // The offsets 1e-7 and 2e-7 from 1000 bracket the tolerance from both sides, and 999.9999999
    // shows it also applies below a band.
    const Case cases[] = {
        {1000.0, 1},      {1000.0000001, 1}, // 1e-7 off: inside the tolerance
        {999.9999999, 1}, {1000.001, -1},    {1000.0000002, -1}, {800.0, 0},
        {1250.0, 3},      {0.0, -1},         {-1000.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(func.GetDataIndex(c.frequency), c.band);
    }
    EXPECT_EQ(CQoFunc().GetDataIndex(0.0), -1);
}

TEST(AVectorFunction, StartsWithZerosSizedFromItsTable) {
    std::unique_ptr<CQoSubsystemTable> table(NewTable({"a", "b", "c"}));
    // Storage is band count times subsystem count, here 2 by 3, and every value starts at zero. A
    // subsystem index past the table gives an empty name, and GetIndex matches names
    // case-sensitively, so "B" finds nothing.
    CQoVecFunc vec("v", table.get(), 2, nullptr, 5);
    EXPECT_EQ(vec.GetDataCount(), 2u);
    EXPECT_EQ(vec.GetSubsystemCount(), 3u);
    EXPECT_EQ(vec.GetTableDataType(), 4);
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned s = 0; s < 3; ++s)
            EXPECT_EQ(vec.DataValue(b, s), 0.0);
    // Rows follow one another in one block.
    EXPECT_EQ(vec.GetDataPointer(1), vec.GetDataPointer(0) + 3);
    EXPECT_EQ(vec.GetSubsystem(2), "c");
    EXPECT_EQ(vec.GetSubsystem(3), "");
    EXPECT_EQ(vec.GetIndex("b"), 1);
    EXPECT_EQ(vec.GetIndex("B"), -1);
}

TEST(AVectorFunction, KeepsItsValuesWhenGivenATableOfTheSameSizeAndClearsThemOtherwise) {
    std::unique_ptr<CQoSubsystemTable> first(NewTable({"a", "b"}));
    std::unique_ptr<CQoSubsystemTable> same(NewTable({"x", "y"}));
    std::unique_ptr<CQoSubsystemTable> larger(NewTable({"x", "y", "z"}));
    CQoVecFunc vec("v", first.get(), 2, nullptr, -1);
    vec.DataValue(1, 1) = 3.0;

    // A table with the same count keeps the stored values even though its names differ.
    vec.SetSubsystemTable(same.get());
    EXPECT_EQ(vec.GetSubsystemTable(), same.get());
    EXPECT_EQ(vec.DataValue(1, 1), 3.0);

    // A different count reallocates, so band 1 reads all zeros and the earlier 3.0 is gone.
    vec.SetSubsystemTable(larger.get());
    EXPECT_EQ(vec.GetSubsystemCount(), 3u);
    for (unsigned s = 0; s < 3; ++s)
        EXPECT_EQ(vec.DataValue(1, s), 0.0);

    // A null table leaves zero subsystems and empty names rather than failing.
    vec.SetSubsystemTable(nullptr);
    EXPECT_EQ(vec.GetSubsystemCount(), 0u);
    EXPECT_EQ(vec.GetSubsystem(0), "");
}

TEST(AMatrixFunction, TakesColumnTableFirstAndResizesPerTable) {
    std::unique_ptr<CQoSubsystemTable> cols(NewTable({"c0", "c1", "c2"}));
    std::unique_ptr<CQoSubsystemTable> rows(NewTable({"r0", "r1"}));
    // The constructor takes the column table before the row table, and values are addressed as
    // band, row, column.
    CQoMatFunc mat("m", cols.get(), rows.get(), 2, nullptr, -1);
    EXPECT_EQ(mat.GetColSubsystemCount(), 3u);
    EXPECT_EQ(mat.GetRowSubsystemCount(), 2u);
    EXPECT_EQ(mat.GetColSubsystem(2), "c2");
    EXPECT_EQ(mat.GetRowSubsystem(1), "r1");
    EXPECT_EQ(mat.GetRowSubsystem(2), "");
    EXPECT_EQ(mat.GetColIndex("c1"), 1);
    EXPECT_EQ(mat.GetRowIndex("c1"), -1);

    mat.DataValue(1, 1, 2) = 8.0;
    EXPECT_EQ(mat.GetDataPointer(1)[1][2], 8.0);
    // GetMatrixData is the same band flattened row-major: row 1, column 2 of a 3-column matrix
    // sits at 1*3+2 = 5.
    EXPECT_EQ(mat.GetMatrixData(1)[1 * 3 + 2], 8.0);

    std::unique_ptr<CQoSubsystemTable> sameRows(NewTable({"s0", "s1"}));
    // An equal-sized row table keeps the 8.0, while the single-column table below resizes the band
    // and clears it, so (1,1,0) reads 0.
    mat.SetRowSubsystemTable(sameRows.get());
    EXPECT_EQ(mat.DataValue(1, 1, 2), 8.0);
    std::unique_ptr<CQoSubsystemTable> fewerCols(NewTable({"k"}));
    mat.SetColSubsystemTable(fewerCols.get());
    EXPECT_EQ(mat.GetColSubsystemCount(), 1u);
    EXPECT_EQ(mat.DataValue(1, 1, 0), 0.0);
}

TEST(TheWholeFunctionOperations, SetEveryValueAndEmptyClearsThem) {
    std::unique_ptr<CQoSubsystemTable> table(NewTable({"a", "b"}));
    CQoFunc func("f", 3, nullptr, -1);
    CQoVecFunc vec("v", table.get(), 3, nullptr, -1);
    CQoMatFunc mat("m", table.get(), table.get(), 3, nullptr, -1);
    // Calls go through CQoFuncElement pointers, so each kind's own SetAllValues and Empty run.
    // Empty leaves zeros in place rather than dropping the storage, since the values are still
    // read afterwards.
    std::vector<CQoFuncElement*> all = {&func, &vec, &mat};
    for (CQoFuncElement* f : all)
        f->SetAllValues(1.5);
    EXPECT_EQ(func.DataValue(2), 1.5);
    EXPECT_EQ(vec.DataValue(2, 1), 1.5);
    EXPECT_EQ(mat.DataValue(2, 1, 1), 1.5);
    for (CQoFuncElement* f : all)
        f->Empty();
    EXPECT_EQ(func.DataValue(0), 0.0);
    EXPECT_EQ(vec.DataValue(0, 0), 0.0);
    EXPECT_EQ(mat.DataValue(0, 0, 1), 0.0);

    // Functions without storage ignore it.
    CQoFunc().SetAllValues(2.0);
    CQoVecFunc().SetAllValues(2.0);
    CQoMatFunc().SetAllValues(2.0);
}

TEST(AnAssignment, CopiesFrequenciesAndValuesAndKeepsTheTables) {
    std::unique_ptr<CQoSubsystemTable> a(NewTable({"a", "b"}));
    std::unique_ptr<CQoSubsystemTable> b(NewTable({"x", "y"}));
    CQoVecFunc source("s", a.get(), 2, nullptr, -1);
    source.DataIndex(1) = 63;
    source.DataValue(1, 0) = 4.0;
    CQoVecFunc target("t", b.get(), 2, nullptr, -1);
    // Assignment copies band frequencies and values, but the target keeps its own table and name,
    // here b and "t".
    target = source;
    EXPECT_EQ(target.DataIndex(1), 63.0);
    EXPECT_EQ(target.DataValue(1, 0), 4.0);
    EXPECT_EQ(target.GetSubsystemTable(), b.get());
    EXPECT_EQ(target.GetName(), "t");

    // Self-assignment must leave the values as they were.
    target = target;
    EXPECT_EQ(target.DataValue(1, 0), 4.0);

    // += adds value by value: 4 plus 4 gives 8 at band 1, subsystem 0.
    target += source;
    EXPECT_EQ(target.DataValue(1, 0), 8.0);

    // The unfix kinds are built directly from NewTable results. Assignment copies the value 6.0
    // while um keeps the row table pointer it had before.
    CQoUnfixMatFunc um("u", NewTable({"p"}), NewTable({"q"}), 1, nullptr, -1);
    CQoUnfixMatFunc other("o", NewTable({"r"}), NewTable({"s"}), 1, nullptr, -1);
    other.DataValue(0, 0, 0) = 6.0;
    CQoSubsystemTable* before = um.GetRowSubsystemTable();
    um = other;
    EXPECT_EQ(um.DataValue(0, 0, 0), 6.0);
    EXPECT_EQ(um.GetRowSubsystemTable(), before);
}

TEST(AnAssignment, TakesOverOtherCountsInsteadOfWritingPastTheStorage) {
    CQoFunc small("s", 1, nullptr, -1);
    CQoFunc large("l", 4, nullptr, -1);
    large.DataValue(3) = 9.0;
    // Assigning a 4-band spectrum to a 1-band one gives it 4 bands, so band 3 can hold 9.0.
    small = large;
    EXPECT_EQ(small.GetDataCount(), 4u);
    EXPECT_EQ(small.DataValue(3), 9.0);

    std::unique_ptr<CQoSubsystemTable> two(NewTable({"a", "b"}));
    std::unique_ptr<CQoSubsystemTable> three(NewTable({"a", "b", "c"}));
    CQoMatFunc m2("m2", two.get(), two.get(), 1, nullptr, -1);
    CQoMatFunc m3("m3", three.get(), three.get(), 2, nullptr, -1);
    m3.DataValue(1, 2, 2) = 5.0;
    // m2 takes m3's 3 rows and 2 bands along with the value at band 1, row 2, column 2.
    m2 = m3;
    EXPECT_EQ(m2.GetRowSubsystemCount(), 3u);
    EXPECT_EQ(m2.GetDataCount(), 2u);
    EXPECT_EQ(m2.DataValue(1, 2, 2), 5.0);
    // The table still holds two names: the third has none.
    EXPECT_EQ(m2.GetRowSubsystem(2), "");
}

TEST(AnUnfixVector, TotalsEachBandAndFillsTotalsOnlyForTheBandCount) {
    CQoUnfixVecFunc vec("v", NewTable({"a", "b", "c"}), 2, nullptr, -1);
    vec.DataValue(0, 0) = 1.0;
    vec.DataValue(0, 2) = 2.0;
    vec.DataValue(1, 1) = -0.5;
    // GetTotal(band) sums across subsystems: band 0 is 1+0+2 = 3 and band 1 is -0.5.
    EXPECT_EQ(vec.GetTotal(0u), 3.0);
    EXPECT_EQ(vec.GetTotal(1u), -0.5);

    double totals[2] = {7, 7};
    // The array form writes totals only when the count equals the band count.
    vec.GetTotal(totals, 2);
    EXPECT_EQ(totals[0], 3.0);
    EXPECT_EQ(totals[1], -0.5);

    double wrong[3] = {7, 7, 7};
    // With 3 for a 2-band vector, every entry is set to 0, overwriting the 7s.
    vec.GetTotal(wrong, 3);
    EXPECT_EQ(wrong[0], 0.0);
    EXPECT_EQ(wrong[1], 0.0);
    EXPECT_EQ(wrong[2], 0.0);
}

TEST(AMatrixMerge, CopiesOneBandOverTheRowsAndColumnsBothHave) {
    std::unique_ptr<CQoSubsystemTable> two(NewTable({"a", "b"}));
    std::unique_ptr<CQoSubsystemTable> three(NewTable({"a", "b", "c"}));
    CQoMatFunc target("t", three.get(), three.get(), 2, nullptr, -1);
    CQoMatFunc source("s", two.get(), two.get(), 2, nullptr, -1);
    source.SetAllValues(4.0);
    target.SetAllValues(1.0);
    // MergeMatrix copies one band over the overlap of rows and columns. A 2 by 2 source into a 3
    // by 3 target writes only rows and columns 0 and 1 of band 1.
    target.MergeMatrix(&source, 1);
    EXPECT_EQ(target.DataValue(1, 1, 1), 4.0);
    EXPECT_EQ(target.DataValue(1, 2, 2), 1.0); // beyond the source
    EXPECT_EQ(target.DataValue(0, 0, 0), 1.0); // another band
    target.MergeMatrix(&source, 2);            // a band neither has: nothing
    // A null source leaves the target unchanged.
    target.MergeMatrix(nullptr, 0);
    EXPECT_EQ(target.DataValue(0, 0, 0), 1.0);
}

TEST(AReplaceName, ChangesElementAndSubsystemNamesAndReportsSubsystemChanges) {
    std::unique_ptr<CQoSubsystemTable> shared(NewTable({"PLATE-L", "BEAM-L"}));
    CQoMatFunc mat("CLF PLATE-L", shared.get(), shared.get(), 1, nullptr, -1);
    // ReplaceName substitutes the text in the element name and in subsystem names. It returns true
    // only when a subsystem name changed.
    EXPECT_TRUE(mat.ReplaceName("-L", "-R"));
    EXPECT_EQ(mat.GetName(), "CLF PLATE-R");
    // A table that is both rows and columns is changed once.
    EXPECT_EQ(shared->At(0), "PLATE-R");
    EXPECT_EQ(shared->At(1), "BEAM-R");

    std::unique_ptr<CQoSubsystemTable> table(NewTable({"a"}));
    CQoVecFunc vec("name-L", table.get(), 1, nullptr, -1);
    // The name becomes "name-R", but table "a" holds no "-L", so the call reports false.
    EXPECT_FALSE(vec.ReplaceName("-L", "-R"));
    EXPECT_EQ(vec.GetName(), "name-R");
    // Empty search text changes nothing and returns false.
    EXPECT_FALSE(vec.ReplaceName("", "x"));
}

TEST(AMatrixProduct, MatchesTheSumsDoneOneByOne) {
    // Sizes around the blocks of four rows and four columns, the remainders
    // included.
    const unsigned sizes[][2] = {{1, 1}, {5, 3}, {4, 4}, {7, 11}, {9, 2}};
    // The fixed seed gives the same random matrices on every run.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const auto& size : sizes) {
        const unsigned rows = size[0], cols = size[1];
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        // The names repeat; only the counts of rows and columns matter here.
        std::unique_ptr<CQoSubsystemTable> rowTable(new CQoSubsystemTable);
        std::unique_ptr<CQoSubsystemTable> colTable(new CQoSubsystemTable);
        for (unsigned r = 0; r < rows; ++r)
            rowTable->Add("r");
        for (unsigned c = 0; c < cols; ++c)
            colTable->Add("c");
        CQoMatFunc mat("m", colTable.get(), rowTable.get(), 2, nullptr, -1);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c)
                mat.DataValue(1, r, c) = value(random);
        std::vector<double> x(cols), u(rows), y(rows), t(cols);
        for (double& v : x)
            v = value(random);
        for (double& v : u)
            v = value(random);

        // QfxMultiply gives y = M x over the rows and QfxMultiplyTransposed gives t = Mᵀ u over
        // the columns. Both read the band through its row pointers.
        QfxMultiply(mat.GetDataPointer(1), rows, cols, x.data(), y.data());
        QfxMultiplyTransposed(mat.GetDataPointer(1), rows, cols, u.data(), t.data());
        for (unsigned r = 0; r < rows; ++r) {
            // The reference sums use long double, and 1e-14 leaves room for rounding differences
            // against the helpers.
            long double sum = 0;
            for (unsigned c = 0; c < cols; ++c)
                sum += (long double)mat.DataValue(1, r, c) * x[c];
            EXPECT_NEAR(y[r], double(sum), 1e-14) << "row " << r;
        }
        for (unsigned c = 0; c < cols; ++c) {
            long double sum = 0;
            for (unsigned r = 0; r < rows; ++r)
                sum += (long double)mat.DataValue(1, r, c) * u[r];
            EXPECT_NEAR(t[c], double(sum), 1e-14) << "column " << c;
        }
    }
}

} // namespace
