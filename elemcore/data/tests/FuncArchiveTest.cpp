/*
 * Checks how band functions write themselves to an archive and read themselves back. Each
 * round-trip test builds a function, compares the bytes from StoreObject with a sequence built by
 * hand in ArchiveBytes, then loads those bytes with LoadObject and checks counts, names and
 * values. Vector and matrix kinds write only the positions that hold a nonzero value, closed by -1
 * terminators, while the spectrum writes every value in band order. Every damaged archive in
 * HostileCases must make ReadObject throw CArchiveException. CCountedTable's live count must
 * return to 0, which shows that tables read, replaced or shared were all freed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "platform/ui/UiServices.h"

using namespace testsupport;

// A table that counts how many of its kind are alive, so that ownership
// mistakes show as a count that does not return to 0.
class CCountedTable : public CQoSubsystemTable {
    // DECLARE_SERIAL, paired with the IMPLEMENT_SERIAL below, lets an archive that names
    // CCountedTable construct one, as the damaged unfix-matrix cases do.
    DECLARE_SERIAL(CCountedTable)
public:
    CCountedTable() { ++s_alive; }
    ~CCountedTable() override { --s_alive; }
    // Goes up in every constructor and down in every destructor; the tests expect 0 once every
    // function and table they made has gone.
    static int s_alive;
};
int CCountedTable::s_alive = 0;
IMPLEMENT_SERIAL(CCountedTable, CQoSubsystemTable, VERSIONABLE_SCHEMA | 1)

namespace {

// Loading failures tell the user; the tests keep the console quiet.
class FuncArchive : public ::testing::Test {
protected:
    // m_ui is declared before m_scope because m_scope is built from it. Members are constructed in
    // declaration order and destroyed in reverse, so the scope ends while m_ui still exists.
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope{m_ui};
};

TEST_F(FuncArchive, StoresAVectorWithOneNonZeroValueAsOneRecord) {
    // The unique_ptr frees the table because the base vector kind only borrows it, as the last
    // test shows.
    std::unique_ptr<CQoSubsystemTable> table(NewTable({"A", "B", "C", "D"}));
    // Arguments: name, subsystem table, band count 3, and id 7. The id 7 reappears in FuncHead
    // below.
    CQoVecFunc vec("v", table.get(), 3, nullptr, 7);
    vec.DataIndex(0) = 100;
    vec.DataIndex(1) = 125;
    vec.DataIndex(2) = 160;
    // This is the only nonzero value: band 2, subsystem 1.
    vec.DataValue(2, 1) = 2.5;

    ArchiveBytes expected;
    expected.NewClass(101, "CQoVecFunc").FuncHead("v", 7, {100, 125, 160});
    // The I32 is the subsystem count, 4, taken from the table's names; the names themselves are
    // not written.
    expected.U8(0x65).I32(4);
    // Records go subsystem by subsystem. Subsystem 1 has a nonzero value, so its record is
    // position 1 followed by its value in each of the 3 bands: 0, 0, 2.5. Subsystems 0, 2 and 3
    // are all zero and are skipped.
    expected.I32(1).F64(0).F64(0).F64(2.5);
    expected.I32(-1);
    EXPECT_EQ(StoreObject(&vec), expected.get());

    auto loaded = LoadObject<CQoVecFunc>(expected.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetDataCount(), 3u);
    EXPECT_EQ(loaded->GetSubsystemCount(), 4u);
    // Only the count comes back. The loaded vector has 4 subsystems but no table.
    EXPECT_EQ(loaded->GetSubsystemTable(), nullptr);
    EXPECT_EQ(loaded->DataIndex(2), 160.0);
    // Every position except band 2, subsystem 1 must load as zero.
    for (unsigned b = 0; b < 3; ++b)
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(loaded->DataValue(b, s), b == 2 && s == 1 ? 2.5 : 0.0);
}

TEST_F(FuncArchive, StoresMatrixPairsColumnByColumnAndOnlyNonZeroOnes) {
    std::unique_ptr<CQoSubsystemTable> rows(NewTable({"a", "b"}));
    std::unique_ptr<CQoSubsystemTable> cols(NewTable({"x", "y", "z"}));
    // Column table comes first, then the row table, then 2 bands and id 1.
    CQoMatFunc mat("m", cols.get(), rows.get(), 2, nullptr, 1);
    mat.DataIndex(0) = 50;
    mat.DataIndex(1) = 63;
    mat.DataValue(0, 1, 2) = 1.0;
    mat.DataValue(1, 0, 0) = -3.0;

    ArchiveBytes expected;
    expected.NewClass(101, "CQoMatFunc").FuncHead("m", 1, {50, 63});
    // Row count 2 ("a", "b"), then column count 3 ("x", "y", "z").
    expected.U8(0x65).I32(2).I32(3);
    // Each record is a column, then a row, then one value per band. DataValue(1, 0, 0) = -3 gives
    // column 0, row 0, with 0 in band 0 and -3 in band 1.
    expected.I32(0).I32(0).F64(0).F64(-3.0);
    // DataValue(0, 1, 2) = 1 gives column 2, row 1. It comes after column 0's record because
    // records go in column order.
    expected.I32(2).I32(1).F64(1.0).F64(0);
    // The matrix terminator is a pair of -1s.
    expected.I32(-1).I32(-1);
    EXPECT_EQ(StoreObject(&mat), expected.get());

    auto loaded = LoadObject<CQoMatFunc>(expected.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetRowSubsystemCount(), 2u);
    EXPECT_EQ(loaded->GetColSubsystemCount(), 3u);
    EXPECT_EQ(loaded->DataValue(0, 1, 2), 1.0);
    EXPECT_EQ(loaded->DataValue(1, 0, 0), -3.0);
    EXPECT_EQ(loaded->DataValue(1, 1, 2), 0.0);
    // GetDataPointer(1) reaches the same storage as DataValue(1, 0, 0).
    EXPECT_EQ(loaded->GetDataPointer(1)[0][0], -3.0);
}

TEST_F(FuncArchive, StoresASpectrumAsItsValuesInBandOrder) {
    CQoFunc func("f", 2, nullptr, 4);
    func.DataIndex(0) = 1000;
    func.DataIndex(1) = 1250;
    func.DataValue(0) = 0.5;
    func.DataValue(1) = -0.25;

    ArchiveBytes expected;
    expected.NewClass(101, "CQoFunc").FuncHead("f", 4, {1000, 1250});
    // The spectrum writes no count and no positions. Its two values follow in band order, and the
    // band count comes from the index list in FuncHead.
    expected.U8(0x65).F64(0.5).F64(-0.25);
    EXPECT_EQ(StoreObject(&func), expected.get());

    auto loaded = LoadObject<CQoFunc>(expected.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetDataCount(), 2u);
    EXPECT_EQ(loaded->DataValue(1), -0.25);
    EXPECT_EQ(loaded->GetTableDataType(), 3);
}

TEST_F(FuncArchive, StoresASharedTableOfAnUnfixMatrixOnceAndSharesItAfterLoading) {
    // A raw pointer is enough here because the unfix matrix owns its tables. The same table goes
    // in as both column and row table.
    CQoSubsystemTable* table = NewTable({"p", "q"});
    CQoUnfixMatFunc mat("u", table, table, 1, nullptr, 2);
    mat.DataIndex(0) = 10;
    mat.DataValue(0, 1, 0) = 7.0;

    ArchiveBytes expected;
    expected.NewClass(101, "CQoUnfixMatFunc").FuncHead("u", 2, {10});
    // Rows 2 and columns 2, then one record: column 0, row 1, value 7.0 for the single band. Then
    // the -1 pair.
    expected.U8(0x65).I32(2).I32(2).I32(0).I32(1).F64(7.0).I32(-1).I32(-1);
    // After the values, the I32 is 1 when row and column tables are one object; the separate-table
    // test writes 0. When it is 1, the table is written once.
    expected.U8(0x65).I32(1).NewClass(1, "CQoSubsystemTable").I32(2).Str("p").Str("q");
    EXPECT_EQ(StoreObject(&mat), expected.get());

    auto loaded = LoadObject<CQoUnfixMatFunc>(expected.get());
    ASSERT_TRUE(loaded);
    ASSERT_NE(loaded->GetRowSubsystemTable(), nullptr);
    // Loading restores the sharing: both getters return one pointer.
    EXPECT_EQ(loaded->GetRowSubsystemTable(), loaded->GetColSubsystemTable());
    EXPECT_EQ(loaded->GetRowSubsystem(1), "q");
    EXPECT_EQ(loaded->DataValue(0, 1, 0), 7.0);
}

TEST_F(FuncArchive, StoresSeparateTablesOfAnUnfixMatrixAsTwoReferences) {
    // The first table is the column table ("c") and the second the row table ("r1", "r2"). There
    // are 0 bands and the id is -1.
    CQoUnfixMatFunc mat("u", NewTable({"c"}), NewTable({"r1", "r2"}), 0, nullptr, -1);
    ArchiveBytes expected;
    expected.NewClass(101, "CQoUnfixMatFunc").FuncHead("u", -1, {});
    expected.U8(0x65).I32(2).I32(1).I32(-1).I32(-1);
    expected.U8(0x65).I32(0);
    // With separate tables, the row table is written first and the column table follows.
    expected.NewClass(1, "CQoSubsystemTable").I32(2).Str("r1").Str("r2");
    expected.U16(0x8003).I32(1).Str("c");
    EXPECT_EQ(StoreObject(&mat), expected.get());

    auto loaded = LoadObject<CQoUnfixMatFunc>(expected.get());
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded->GetRowSubsystemTable(), loaded->GetColSubsystemTable());
    EXPECT_EQ(loaded->GetColSubsystem(0), "c");
    EXPECT_EQ(loaded->GetRowSubsystem(1), "r2");
}

TEST_F(FuncArchive, RoundTripsAnUnfixVectorWithItsTableAndValues) {
    CQoUnfixVecFunc vec("uv", NewTable({"s0", "s1", "s2"}), 2, nullptr, 9);
    vec.DataIndex(0) = 31.5;
    vec.DataIndex(1) = 40;
    // 1e-300 is nonzero, so its record must be written and must load back unchanged.
    vec.DataValue(0, 0) = 1e-300;
    vec.DataValue(1, 2) = -4.5;
    // Sets the flag that CanChangeValues reports after the round trip.
    vec.CanChangeCalues(TRUE);

    auto loaded = LoadObject<CQoUnfixVecFunc>(StoreObject(&vec));
    ASSERT_TRUE(loaded);
    ASSERT_NE(loaded->GetSubsystemTable(), nullptr);
    EXPECT_EQ(loaded->GetSubsystem(2), "s2");
    EXPECT_EQ(loaded->GetName(), "uv");
    EXPECT_EQ(loaded->GetID(), 9);
    EXPECT_TRUE(loaded->CanChangeValues());
    EXPECT_EQ(loaded->DataIndex(0), 31.5);
    EXPECT_EQ(loaded->DataValue(0, 0), 1e-300);
    EXPECT_EQ(loaded->DataValue(1, 2), -4.5);
    EXPECT_EQ(loaded->DataValue(1, 0), 0.0);
}

// No values and no band indices are set, so the three indices are written as 0 and the value
// section holds only the counts and the -1 pair.
TEST_F(FuncArchive, StoresAFunctionOfZerosAsCountsAndTerminatorOnly) {
    std::unique_ptr<CQoSubsystemTable> table(NewTable({"a", "b"}));
    CQoMatFunc mat("z", table.get(), table.get(), 3, nullptr, 0);
    ArchiveBytes expected;
    expected.NewClass(101, "CQoMatFunc").FuncHead("z", 0, {0, 0, 0});
    expected.U8(0x65).I32(2).I32(2).I32(-1).I32(-1);
    EXPECT_EQ(StoreObject(&mat), expected.get());
}

// Damaged archives: each must end in CArchiveException, freeing whatever
// was read.
struct HostileCase {
    const char* what;
    std::vector<BYTE> bytes;
};

std::vector<HostileCase> HostileCases() {
    // Builds the head of a 2-band vector with the given subsystem count. Cases append records, and
    // each complete record carries two doubles.
    auto vec = [](int count) {
        ArchiveBytes b;
        b.NewClass(101, "CQoVecFunc").FuncHead("v", 1, {100, 200});
        b.U8(0x65).I32(count);
        return b;
    };
    // Builds a 1-band matrix head, so each pair record carries one double.
    auto mat = [](int rows, int cols) {
        ArchiveBytes b;
        b.NewClass(101, "CQoMatFunc").FuncHead("m", 1, {100});
        b.U8(0x65).I32(rows).I32(cols);
        return b;
    };
    // Builds a 1-by-1 matrix with no records, followed by the shared-table flag. Cases append the
    // tables.
    auto unfixMat = [](int shared) {
        ArchiveBytes b;
        b.NewClass(101, "CQoUnfixMatFunc").FuncHead("u", 1, {100});
        b.U8(0x65).I32(1).I32(1).I32(-1).I32(-1).U8(0x65).I32(shared);
        return b;
    };
    std::vector<HostileCase> cases;
    // Writes the head field by field through Element rather than FuncHead, so that the band count
    // can be one FuncHead never produces.
    cases.push_back({"negative band count", ArchiveBytes()
                                                .NewClass(101, "CQoFunc")
                                                .Element("f", 1, 0)
                                                .U8(0x65)
                                                .I32(0)
                                                .U8(0)
                                                .I32(0)
                                                .U8(0x65)
                                                .I32(-5)
                                                .get()});
    // Claims 0x7FFFFFFF bands, but only one double follows.
    cases.push_back({"band count beyond the bytes", ArchiveBytes()
                                                        .NewClass(101, "CQoFunc")
                                                        .Element("f", 1, 0)
                                                        .U8(0x65)
                                                        .I32(0)
                                                        .U8(0)
                                                        .I32(0)
                                                        .U8(0x65)
                                                        .I32(0x7FFFFFFF)
                                                        .F64(1)
                                                        .get()});
    // The head lists two bands but only one value follows.
    cases.push_back(
        {"spectrum values missing",
         ArchiveBytes().NewClass(101, "CQoFunc").FuncHead("f", 1, {1, 2}).U8(0x65).F64(3).get()});
    cases.push_back({"negative subsystem count", vec(-1).I32(-1).get()});
    cases.push_back({"subsystem count too large to hold", vec(0x7FFFFFFF).I32(-1).get()});
    // With 4 subsystems, valid positions are 0 to 3 and -1 ends the list, so 4 must be refused.
    cases.push_back({"record position at the count", vec(4).I32(4).F64(1).F64(2).I32(-1).get()});
    cases.push_back({"record position below -1", vec(4).I32(-2).F64(1).F64(2).I32(-1).get()});
    // Two bands need two doubles per record; this record stops after one.
    cases.push_back({"record cut short", vec(4).I32(0).F64(1).get()});
    cases.push_back({"terminator missing", vec(4).I32(0).F64(1).F64(2).get()});
    cases.push_back({"negative row count", mat(-1, 2).I32(-1).I32(-1).get()});
    // 0x10000 rows times 0x10000 columns is 2^32 cells per band.
    cases.push_back({"matrix too large to hold", mat(0x10000, 0x10000).I32(-1).I32(-1).get()});
    // Zero columns make the cell count 0, so only a limit on the row count itself can refuse this.
    cases.push_back(
        {"more rows than the data core handles", mat(0x500000, 0).I32(-1).I32(-1).get()});
    cases.push_back({"column at the count", mat(2, 2).I32(2).I32(0).F64(1).I32(-1).I32(-1).get()});
    cases.push_back({"row at the count", mat(2, 2).I32(0).I32(2).F64(1).I32(-1).I32(-1).get()});
    // Only the first of the pair is -1, so it is neither a terminator nor a valid column.
    cases.push_back({"half a terminator", mat(2, 2).I32(-1).I32(0).F64(1).I32(-1).I32(-1).get()});
    // After subsystem count 0 and the terminator, the table slot refers to an object already read
    // instead of holding a new table.
    cases.push_back({"unfix vector table as a back-reference", ArchiveBytes()
                                                                   .NewClass(101, "CQoUnfixVecFunc")
                                                                   .FuncHead("v", 1, {100})
                                                                   .U8(0x65)
                                                                   .I32(0)
                                                                   .I32(-1)
                                                                   .U8(0x65)
                                                                   .U16(0x0002)
                                                                   .get()});
    // The table slot holds a CMElement, which is not a subsystem table.
    cases.push_back({"unfix vector table of another class", ArchiveBytes()
                                                                .NewClass(101, "CQoUnfixVecFunc")
                                                                .FuncHead("v", 1, {100})
                                                                .U8(0x65)
                                                                .I32(0)
                                                                .I32(-1)
                                                                .U8(0x65)
                                                                .NewClass(101, "CMElement")
                                                                .Element("e", 0, 0)
                                                                .get()});
    // Classes and objects share one numbering: 1 the function's class, 2 the
    // function, 3 the table class, 4 the row table.
    cases.push_back({"unfix matrix column table is the row table again",
                     unfixMat(0).NewClass(1, "CCountedTable").I32(1).Str("a").U16(0x0004).get()});
    // The stream ends after the row table, which was already built and must be freed.
    cases.push_back({"unfix matrix column table missing",
                     unfixMat(0).NewClass(1, "CCountedTable").I32(1).Str("a").get()});
    return cases;
}

TEST_F(FuncArchive, RejectsDamagedArchivesWithAnArchiveExceptionAndFreesWhatWasRead) {
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.what);
        CMemFile file(c.bytes.data(), c.bytes.size());
        CArchive ar(&file, CArchive::load);
        // Reading against CQoFuncElement accepts any function kind named in the bytes.
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CQoFuncElement)), CArchiveException);
        // After an exception, the archive is ended with Abort, which closes it without flushing or
        // throwing.
        ar.Abort();
        EXPECT_EQ(CCountedTable::s_alive, 0);
    }
}

TEST_F(FuncArchive, UnfixFunctionsFreeTheirTablesOnceWhenShared) {
    {
        CQoSubsystemTable* shared = new CCountedTable;
        CQoUnfixMatFunc mat("m", shared, shared, 1, nullptr, -1);
        EXPECT_EQ(CCountedTable::s_alive, 1);
        // Giving the matrix separate tables frees none while one still
        // refers to the shared one.
        mat.SetRowSubsystemTable(new CCountedTable);
        EXPECT_EQ(CCountedTable::s_alive, 2);
        // The old shared table is no longer referenced and is freed as the new one arrives, so the
        // count stays at 2.
        mat.SetColSubsystemTable(new CCountedTable);
        EXPECT_EQ(CCountedTable::s_alive, 2);
        // The old column table is freed and the row table is now shared: 2 becomes 1.
        mat.SetColSubsystemTable(mat.GetRowSubsystemTable());
        EXPECT_EQ(CCountedTable::s_alive, 1);
    }
    // Destroying the matrix frees the shared table once, bringing the count to 0.
    EXPECT_EQ(CCountedTable::s_alive, 0);
    {
        CQoUnfixVecFunc vec("v", new CCountedTable, 1, nullptr, -1);
        // Setting the table the vector already holds frees nothing.
        vec.SetSubsystemTable(vec.GetSubsystemTable());
        EXPECT_EQ(CCountedTable::s_alive, 1);
        // Replacing the table frees the old one, so the count stays at 1.
        vec.SetSubsystemTable(new CCountedTable);
        EXPECT_EQ(CCountedTable::s_alive, 1);
    }
    EXPECT_EQ(CCountedTable::s_alive, 0);
    {
        // The base kinds borrow.
        CCountedTable table;
        { CQoVecFunc vec("v", &table, 1, nullptr, -1); }
        { CQoMatFunc mat("m", &table, &table, 1, nullptr, -1); }
        EXPECT_EQ(CCountedTable::s_alive, 1);
    }
}

} // namespace
