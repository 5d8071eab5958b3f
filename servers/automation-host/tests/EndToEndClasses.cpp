/*
 * Builds the objects served under the EndToEnd test names with their content already in place. The
 * constructors fill a banded matrix function and a third-octave data set, and the registration
 * macros and the factory object give each class a name and class id for creation by name.
 */
#include "servers/automation-host/tests/EndToEndClasses.h"

#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/automation/OleObjectFactory.h"

namespace {

// Fills a new table with names prefix0 … prefix(count-1). For example, "R" and 7 give R0 to R6.
CQoSubsystemTable* NumberedTable(const char* prefix, unsigned count) {
    auto* table = new CQoSubsystemTable;
    for (unsigned i = 0; i < count; ++i) {
        CString name;
        name.Format("%s%u", prefix, i);
        table->Add(name.GetString());
    }
    return table;
}

} // namespace

IMPLEMENT_DYNCREATE(CBandedMatFunc, CQoUnfixMatFunc)
IMPLEMENT_ELEMENT_OLECREATE(CBandedMatFunc, "EndToEnd.MatFunc",
                            "{6B1F0C3A-8E24-4D57-9A61-2F7C35E0B948}")

CBandedMatFunc::CBandedMatFunc()
    : CQoUnfixMatFunc("Eta", NumberedTable("C", kCols), NumberedTable("R", kRows), kBands, nullptr,
                      0) {
    // Band b gets the index value 100*(b+1), so 100 up to 3100 for 31 bands. Every cell gets its
    // Pattern value.
    for (unsigned b = 0; b < kBands; ++b) {
        DataIndex(b) = 100.0 * (b + 1);
        for (unsigned r = 0; r < kRows; ++r)
            for (unsigned c = 0; c < kCols; ++c)
                DataValue(b, r, c) = Pattern(b, r, c);
    }
}

IMPLEMENT_DYNCREATE(CConnectedData, CQoData)
IMPLEMENT_ELEMENT_OLECREATE(CConnectedData, "EndToEnd.Data",
                            "{D24A9E71-3C05-4B8F-A6E2-91F0C7D3B514}")

CConnectedData::CConnectedData() : CQoData("Data", nullptr, 1, 0, 100.0, 8000.0) {}

// Sets both directions of each neighbour pair (i, i+1) in every band; with four subsystems the
// pairs are 0-1, 1-2 and 2-3. Returns 1 when there is any subsystem and 0 when there is none.
int CConnectedData::UpdateConnectionInfo() {
    const int n = GetConnectionSize();
    for (unsigned band = 0; band < GetConnectionBandCount(); ++band)
        for (int i = 0; i + 1 < n; ++i)
            ConnectionAt(i, i + 1, band) = ConnectionAt(i + 1, i, band) = 1;
    return n > 0;
}

namespace {
// A namespace-scope factory registers the plain subsystem table under a test name during static
// initialisation, before main runs.
const COleObjectFactory subsystemTable(RUNTIME_CLASS(CQoSubsystemTable), "EndToEnd.SubsystemTable",
                                       GuidLiteral("{47C9E2B0-15AD-4F36-8B7E-0D3A6C91F285}"));
}
