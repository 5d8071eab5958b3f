// Filling local band functions from automation objects of their kind. The
// "host" here is a local function of the same kind: its dispatch interface
// is the one the host application's functions have. A spy around it logs
// every member called, with its indices, and can make one call fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/BitExact.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/tree/CQoSubsystemTable.h"

using testsupport::Bits;
using testsupport::Names;
using testsupport::NewTable;

namespace {

// A function of kind F that logs the members it is asked for, as
// "Name(index,...)", and can fail one call or report another band count.
template <class F> class CSpied : public F {
public:
    using F::F;

    // One entry per call in call order, e.g. "Value(1,0)"; an argument that is not VT_I4 shows as
    // "?", and a call without arguments is the bare member name.
    std::vector<std::string> calls;
    /// The 0-based number of the call that fails; -1: none.
    int failAt = -1;
    /// What "DataCount" answers instead of the band count.
    std::optional<long> dataCount;

    // The call is logged before it is failed or answered in place of the function, so a failing or
    // replaced call still appears in the log. A failure reports DISP_E_EXCEPTION with wCode 99
    // filled in, which the copy sees as an error raised by the host.
    HRESULT OnInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excepInfo, UINT* argErr) override {
        const DispEntry* entry = this->GetDispatchMap()->FindId(id);
        const std::string name = entry ? entry->name : "?";
        std::string text = name;
        for (UINT i = 0; i < params->cArgs; ++i) {
            // Arguments come last first.
            const VARIANT& arg = params->rgvarg[params->cArgs - 1 - i];
            // For Value(1,0) the loop reads rgvarg[1] = 1 first, then rgvarg[0] = 0; the first
            // argument opens the parenthesis and later ones add a comma.
            text += (i ? "," : "(") + (arg.vt == VT_I4 ? std::to_string(arg.lVal) : "?");
        }
        if (params->cArgs)
            text += ")";
        calls.push_back(text);
        // The test runs after the push, so failAt = 0 fails the very first call, "DataCount".
        if (int(calls.size()) - 1 == failAt) {
            if (excepInfo) {
                *excepInfo = EXCEPINFO{};
                excepInfo->wCode = 99;
            }
            return DISP_E_EXCEPTION;
        }
        // Only "DataCount" is replaced; the function itself keeps its real band count, so the
        // tests can report counts no function could hold.
        if (dataCount && name == "DataCount") {
            result->vt = VT_I4;
            result->lVal = *dataCount;
            return S_OK;
        }
        return F::OnInvoke(id, flags, params, result, excepInfo, argErr);
    }
};

// The function's interface with a reference for the copy to take over.
IDispatch* Handed(CCmdTarget& host) {
    // GetIDispatch(TRUE) adds a reference for the copy to take over; when the copy releases it,
    // the count drops back to the host's own 1, which the tests check.
    return host.GetIDispatch(TRUE);
}

std::string Join(const std::vector<std::string>& calls) {
    std::string text;
    // Entries are separated by single spaces, with none before the first.
    for (const std::string& c : calls)
        text += (text.empty() ? "" : " ") + c;
    return text;
}

// Numbers that do not survive any rounding on the way: thirds, tiny and
// huge magnitudes, a negative zero.
double Odd(unsigned k) {
    const double values[] = {1.0 / 3.0, -2.0 / 3.0, 1e-300, 6.02214076e23, -0.0, 0.1, 7.0 / 9.0};
    const unsigned cycle = 1 + k / 7; // a new scale every seven values
    // k from 0 to 6 gives the listed values; each further seven are scaled by the next whole
    // number, e.g. Odd(8) = 2 * (-2/3) = -4/3. Odd(4) is -0.0 for every cycle.
    return values[k % 7] * cycle;
}

void FillBands(CQoFuncElement& f) {
    // Band 0 gets 100 + 1/7 and band 1 gets 200 + 1/7, fractions that no integer or short decimal
    // matches.
    for (unsigned b = 0; b < f.GetDataCount(); ++b)
        f.DataIndex(b) = 100.0 * (b + 1) + 1.0 / 7.0;
}

void ExpectSameBands(const CQoFuncElement& copy, const CQoFuncElement& host) {
    // ASSERT leaves the helper on a count mismatch, so the loop below never indexes the copy past
    // its bands.
    ASSERT_EQ(copy.GetDataCount(), host.GetDataCount());
    for (unsigned b = 0; b < host.GetDataCount(); ++b)
        EXPECT_EQ(Bits(copy.DataIndex(b)), Bits(host.DataIndex(b))) << "band " << b;
}

} // namespace

TEST(CopyingFromAnAutomationObject, ReadsASpectrumBandByBand) {
    CSpied<CQoFunc> host("Host", 2, nullptr, 5);
    FillBands(host);
    host.DataValue(0) = Odd(0);
    host.DataValue(1) = Odd(4);
    CQoFunc local;

    EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 1);
    // A plain spectrum reads its count first, then each band's index before its value, and no
    // names at all.
    EXPECT_EQ(Join(host.calls), "DataCount DataIndex(0) Value(0) DataIndex(1) Value(1)");
    ExpectSameBands(local, host);
    EXPECT_EQ(Bits(local.DataValue(0)), Bits(Odd(0)));
    // Odd(4) is -0.0, so this checks that the sign bit survives the copy.
    EXPECT_EQ(Bits(local.DataValue(1)), Bits(-0.0));
    // The reference Handed added is gone, leaving only the host's own.
    EXPECT_EQ(host.GetRefCount(), 1) << "the caller's reference is released";
    EXPECT_EQ(local.GetName(), "") << "only the numbers are copied";
}

TEST(CopyingFromAnAutomationObject, ReadsAVectorBandFirstAndThenItsNames) {
    CSpied<CQoUnfixVecFunc> host("Host", NewTable({"A", "B"}), 2, nullptr, -1);
    FillBands(host);
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned j = 0; j < 2; ++j)
            host.DataValue(b, j) = Odd(b * 2 + j);
    CQoVecFunc local;

    EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 1);
    // Both counts come before any band; within a band the index precedes the values in subsystem
    // order; the names come only after every value.
    EXPECT_EQ(Join(host.calls), "DataCount SubsystemCount "
                                "DataIndex(0) Value(0,0) Value(0,1) "
                                "DataIndex(1) Value(1,0) Value(1,1) "
                                "Subsystem(0) Subsystem(1)");
    ExpectSameBands(local, host);
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned j = 0; j < 2; ++j)
            EXPECT_EQ(Bits(local.DataValue(b, j)), Bits(host.DataValue(b, j)));
    // A default vector function has no table, so the copy made one and holds the names in it.
    EXPECT_EQ(Names(local.GetSubsystemTable()), "A,B") << "a table made for it (and owned)";
    EXPECT_EQ(host.GetRefCount(), 1);
}

TEST(CopyingFromAnAutomationObject, ReadsAMatrixBandThenRowThenColumn) {
    CQoSubsystemTable rows, cols;
    for (const char* n : {"R0", "R1"})
        rows.Add(n);
    for (const char* n : {"C0", "C1"})
        cols.Add(n);
    // The column table is passed before the row table, as the expected row names R0,R1 below show.
    CSpied<CQoMatFunc> host("Host", &cols, &rows, 1, nullptr, -1);
    FillBands(host);
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 2; ++c)
            host.DataValue(0, r, c) = Odd(r * 2 + c);
    CQoMatFunc local;

    EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 1);
    // Within a band the values go row by row, each row's columns in order; all row names are read
    // before any column name.
    EXPECT_EQ(Join(host.calls), "DataCount RowSubsystemCount ColSubsystemCount "
                                "DataIndex(0) Value(0,0,0) Value(0,0,1) Value(0,1,0) Value(0,1,1) "
                                "RowSubsystem(0) RowSubsystem(1) ColSubsystem(0) ColSubsystem(1)");
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 2; ++c)
            EXPECT_EQ(Bits(local.DataValue(0, r, c)), Bits(Odd(r * 2 + c)));
    EXPECT_EQ(Names(local.GetRowSubsystemTable()), "R0,R1");
    EXPECT_EQ(Names(local.GetColSubsystemTable()), "C0,C1");
    // Different row and column lists end up in two distinct tables.
    EXPECT_NE(local.GetRowSubsystemTable(), local.GetColSubsystemTable());
}

TEST(CopyingFromAnAutomationObject, ReadsBothDirectionsOfACouplingLossFactor) {
    CSpied<CQoClfFunc> host("Host", "Plate", "Cavity", 2, nullptr, -1);
    FillBands(host);
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned k = 0; k < 2; ++k)
            host.DataValue(b, k) = Odd(b * 2 + k + 1);
    CQoClfFunc local("Local", "A", "B", 0, nullptr, -1);

    EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 1);
    // Each band gives its index and then both directions, 0 before 1; no names are asked for.
    EXPECT_EQ(Join(host.calls),
              "DataCount DataIndex(0) Value(0,0) Value(0,1) DataIndex(1) Value(1,0) Value(1,1)");
    ExpectSameBands(local, host);
    for (unsigned b = 0; b < 2; ++b)
        for (unsigned k = 0; k < 2; ++k)
            EXPECT_EQ(Bits(local.DataValue(b, k)), Bits(host.DataValue(b, k)));
    // The local function's own subsystem names stay, though the host's differ.
    EXPECT_EQ(local.GetSubsystem(0), "A") << "the names are not copied";
    EXPECT_EQ(local.GetSubsystem(1), "B");
}

TEST(CopyingFromAnAutomationObject, LeavesTheNamesOfTheSeaKindsAlone) {
    CQoDlfFunc dlfHost("Host", "Plate", 3, nullptr, -1);
    FillBands(dlfHost);
    dlfHost.SetAllValues(0.02);
    CQoDlfFunc dlf("Local", "Roof", 1, nullptr, -1);
    EXPECT_EQ(dlf.CopyDataFromIDispatch(Handed(dlfHost)), 1);
    ExpectSameBands(dlf, dlfHost);
    EXPECT_EQ(dlf.DataValue(2), 0.02);
    // The local name "Roof" stays although the host's is "Plate".
    EXPECT_EQ(dlf.GetSubsystem(), "Roof");

    CQoCavityFunc cavityHost("Host", "Cabin", NewTable({"A", "B", "C"}), 1, nullptr, -1);
    cavityHost.DataValue(0, 2) = 4.5;
    CQoCavityFunc cavity("Local", "Boot", NewTable({"X"}), 1, nullptr, -1);
    const CQoSubsystemTable* own = cavity.GetSubsystemTable();
    EXPECT_EQ(cavity.CopyDataFromIDispatch(Handed(cavityHost)), 1);
    // The same table object is kept; only its contents are replaced by the host's names.
    EXPECT_EQ(cavity.GetSubsystemTable(), own) << "its own table, refilled";
    EXPECT_EQ(Names(own), "A,B,C");
    EXPECT_EQ(cavity.DataValue(0, 2), 4.5);
    // The cavity name stays "Boot", not the host's "Cabin".
    EXPECT_EQ(cavity.Cavity(), "Boot");
}

TEST(CopyingFromAnAutomationObject, RebuildsTheStorageOnlyWhenACountDiffers) {
    CQoSubsystemTable dataTable;
    for (const char* n : {"A", "B"})
        dataTable.Add(n);
    CQoVecFunc host("Host", &dataTable, 2, nullptr, -1);
    host.DataValue(1, 1) = 3.0;

    CQoSubsystemTable localTable;
    for (const char* n : {"X", "Y"})
        localTable.Add(n);
    CQoVecFunc same("Same", &localTable, 2, nullptr, -1);
    // Kept to show that equal counts reuse the value storage instead of reallocating it.
    const double* storage = same.GetDataPointer(0);
    EXPECT_EQ(same.CopyDataFromIDispatch(Handed(host)), 1);
    EXPECT_EQ(same.GetDataPointer(0), storage);
    // The table is lent by the caller, and the copy writes the host's names into it, so every
    // other user of localTable now sees A,B.
    EXPECT_EQ(same.GetSubsystemTable(), &localTable) << "the borrowed table is refilled";
    EXPECT_EQ(Names(&localTable), "A,B");
    EXPECT_EQ(same.DataValue(1, 1), 3.0);

    // One band against the host's two, so this copy must resize before reading.
    CQoVecFunc other("Other", &localTable, 1, nullptr, -1);
    EXPECT_EQ(other.CopyDataFromIDispatch(Handed(host)), 1);
    EXPECT_EQ(other.GetDataCount(), 2u);
    EXPECT_EQ(other.DataValue(1, 1), 3.0);
}

TEST(CopyingFromAnAutomationObject, GivesTheColumnsATableOfTheirOwnWhenRowAndColumnNamesDiffer) {
    CQoSubsystemTable hostRows, hostCols;
    for (const char* n : {"A", "B"})
        hostRows.Add(n);
    for (const char* n : {"C", "D", "E"})
        hostCols.Add(n);
    CQoMatFunc host("Host", &hostCols, &hostRows, 1, nullptr, -1);
    host.DataValue(0, 1, 2) = 8.0;

    // A data set lends one table for rows and columns.
    CQoSubsystemTable dataTable;
    dataTable.Add("S");
    // One lent table serves rows and columns, and the host's lists differ (A,B against C,D,E).
    CQoMatFunc borrowing("Borrowing", &dataTable, &dataTable, 1, nullptr, -1);
    EXPECT_EQ(borrowing.CopyDataFromIDispatch(Handed(host)), 1);
    EXPECT_EQ(borrowing.GetRowSubsystemTable(), &dataTable);
    // The lent table takes the row names; the columns get a new table for C,D,E.
    EXPECT_EQ(Names(&dataTable), "A,B");
    EXPECT_EQ(Names(borrowing.GetColSubsystemTable()), "C,D,E");
    EXPECT_EQ(borrowing.DataValue(0, 1, 2), 8.0);

    // An unfixed matrix owns its one table; after the copy it owns two.
    CQoSubsystemTable* shared = NewTable({"S"});
    // The same owned table for both; after the copy the row side keeps it and the columns own a
    // new one.
    CQoUnfixMatFunc owning("Owning", shared, shared, 1, nullptr, -1);
    EXPECT_EQ(owning.CopyDataFromIDispatch(Handed(host)), 1);
    EXPECT_EQ(owning.GetRowSubsystemTable(), shared);
    EXPECT_EQ(Names(owning.GetRowSubsystemTable()), "A,B");
    EXPECT_EQ(Names(owning.GetColSubsystemTable()), "C,D,E");

    // Lists that agree keep sharing one table.
    CQoMatFunc square("Square", &hostRows, &hostRows, 1, nullptr, -1);
    CQoSubsystemTable* one = NewTable({"S"});
    CQoUnfixMatFunc sharing("Sharing", one, one, 1, nullptr, -1);
    EXPECT_EQ(sharing.CopyDataFromIDispatch(Handed(square)), 1);
    // Agreeing lists keep one table for both sides, now filled with A,B.
    EXPECT_EQ(sharing.GetRowSubsystemTable(), one);
    EXPECT_EQ(sharing.GetColSubsystemTable(), one);
    EXPECT_EQ(Names(one), "A,B");
}

TEST(CopyingFromAnAutomationObject, KeepsWhatWasCopiedBeforeACallFailed) {
    CSpied<CQoFunc> host("Host", 2, nullptr, -1);
    FillBands(host);
    host.DataValue(0) = 1.5;
    host.DataValue(1) = 2.5;
    // The calls are numbered from 0: DataCount 0, DataIndex(0) 1, Value(0) 2, DataIndex(1) 3,
    // Value(1) 4.
    host.failAt = 4; // the value of band 1
    CQoFunc local("Local", 2, nullptr, -1);
    local.DataValue(1) = -1.0;

    EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 0);
    // Band 0 was complete before the failure and keeps its copied value.
    EXPECT_EQ(local.DataValue(0), 1.5);
    EXPECT_EQ(local.DataIndex(1), host.DataIndex(1));
    // Band 1's index was read before the failing call, but its value keeps the -1.0 set
    // beforehand.
    EXPECT_EQ(local.DataValue(1), -1.0);
    EXPECT_EQ(host.GetRefCount(), 1) << "released on failure too";

    // A failing name leaves the values read before it.
    CSpied<CQoVecFunc> vecHost("Host", nullptr, 1, nullptr, -1);
    CQoSubsystemTable names;
    names.Add("A");
    vecHost.SetSubsystemTable(&names);
    vecHost.DataValue(0, 0) = 6.0;
    vecHost.failAt = 4; // "Subsystem(0)"
    CQoVecFunc vec;
    EXPECT_EQ(vec.CopyDataFromIDispatch(Handed(vecHost)), 0);
    // The log ends at the failing call, so nothing was asked after it.
    EXPECT_EQ(vecHost.calls.back(), "Subsystem(0)");
    EXPECT_EQ(vec.DataValue(0, 0), 6.0);
}

TEST(CopyingFromAnAutomationObject, KeepsTheNamesOfATableItSharesWithTheObject) {
    // Two functions of one data set read their names from the set's table.
    CQoSubsystemTable dataTable;
    for (const char* n : {"A", "B"})
        dataTable.Add(n);
    CQoVecFunc source("Source", &dataTable, 1, nullptr, -1);
    source.DataValue(0, 1) = 2.0;
    CQoVecFunc target("Target", &dataTable, 1, nullptr, -1);
    // Target's names come from source, which reads them from the same dataTable; since all names
    // are read before any is written, the table keeps A,B.
    EXPECT_EQ(target.CopyDataFromIDispatch(Handed(source)), 1);
    EXPECT_EQ(Names(&dataTable), "A,B");
    EXPECT_EQ(target.DataValue(0, 1), 2.0);
    // Copying a function from itself passes its own table through the same read-then-write path.
    EXPECT_EQ(source.CopyDataFromIDispatch(Handed(source)), 1) << "from itself";
    EXPECT_EQ(Names(&dataTable), "A,B");

    CQoSubsystemTable rows;
    for (const char* n : {"R", "S"})
        rows.Add(n);
    // Columns from dataTable and rows from a table of their own, so a copy from itself must not
    // mix the two lists.
    CQoMatFunc mat("Matrix", &dataTable, &rows, 1, nullptr, -1);
    mat.DataValue(0, 1, 0) = 3.0;
    EXPECT_EQ(mat.CopyDataFromIDispatch(Handed(mat)), 1);
    EXPECT_EQ(Names(mat.GetRowSubsystemTable()), "R,S");
    EXPECT_EQ(Names(mat.GetColSubsystemTable()), "A,B");
    EXPECT_EQ(mat.DataValue(0, 1, 0), 3.0);
}

TEST(CopyingFromAnAutomationObject, RefusesCountsItCannotHold) {
    struct Case {
        const char* what;
        long dataCount;
    };
    // -1 is negative and 0x7FFFFFFF bands exceed any storage, so the count check refuses both.
    const Case cases[] = {
        {"negative", -1},
        {"beyond any storage", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpied<CQoMatFunc> host("Host", nullptr, nullptr, 1, nullptr, -1);
        host.dataCount = c.dataCount;
        CQoSubsystemTable rows;
        rows.Add("R");
        CQoMatFunc local("Local", &rows, &rows, 3, nullptr, -1);
        local.DataValue(2, 0, 0) = 5.0;
        EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 0);
        // The refusal comes after all three counts and before any band or name, so nothing local
        // changes.
        EXPECT_EQ(Join(host.calls), "DataCount RowSubsystemCount ColSubsystemCount");
        EXPECT_EQ(local.GetDataCount(), 3u);
        EXPECT_EQ(local.DataValue(2, 0, 0), 5.0);
        // The lent table still holds "R": no name was written.
        EXPECT_EQ(Names(&rows), "R");
    }

    CSpied<CQoFunc> host("Host", 1, nullptr, -1);
    // The plain spectrum refuses a negative count the same way and keeps its one band.
    host.dataCount = -2;
    CQoFunc local("Local", 1, nullptr, -1);
    EXPECT_EQ(local.CopyDataFromIDispatch(Handed(host)), 0);
    EXPECT_EQ(local.GetDataCount(), 1u);
}

TEST(CopyingFromAnAutomationObject, FailsWithoutAnObject) {
    CQoFunc func("Local", 1, nullptr, -1);
    func.DataValue(0) = 2.0;
    CQoVecFunc vec;
    CQoMatFunc mat;
    CQoClfFunc clf;
    // Each kind answers 0 for a null object and changes nothing: func keeps its value and vec gets
    // no table.
    EXPECT_EQ(func.CopyDataFromIDispatch(nullptr), 0);
    EXPECT_EQ(vec.CopyDataFromIDispatch(nullptr), 0);
    EXPECT_EQ(mat.CopyDataFromIDispatch(nullptr), 0);
    EXPECT_EQ(clf.CopyDataFromIDispatch(nullptr), 0);
    EXPECT_EQ(func.DataValue(0), 2.0);
    EXPECT_EQ(vec.GetSubsystemTable(), nullptr);
}
