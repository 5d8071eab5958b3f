/*
 * Implements a vector function that owns its one subsystem table and can total each band over the
 * subsystems. The constructor, loading and SetSubsystemTable all take ownership, and each frees
 * the table if the base throws.
 */
#include "elemcore/data/CQoUnfixVecFunc.h"

#include <algorithm>
#include <memory>

#include "elemcore/tree/CQoSubsystemTable.h"

IMPLEMENT_SERIAL(CQoUnfixVecFunc, CQoVecFunc, VERSIONABLE_SCHEMA | 101)

CQoUnfixVecFunc::CQoUnfixVecFunc() = default;

CQoUnfixVecFunc::CQoUnfixVecFunc(CString name, CQoSubsystemTable* table, unsigned bandCount,
                                 CMElement* parent, int id) try
    : CQoVecFunc(std::move(name), table, bandCount, parent, id) {
    m_bOwnsSubsystemTable = true;
} catch (...) {
    // In a function-try-block the exception is rethrown after this handler, so the table is freed
    // without being swallowed.
    delete table;
}

CQoUnfixVecFunc::~CQoUnfixVecFunc() = default;

void CQoUnfixVecFunc::Serialize(CArchive& ar) {
    CQoVecFunc::Serialize(ar);
    SerializeLevelMarker(ar);
    if (ar.IsStoring()) {
        ar << m_pSubsystemTable;
        return;
    }
    // An owned table must be a new object of its own: a back-reference would
    // leave two owners of one table.
    std::unique_ptr<CQoSubsystemTable> table(
        static_cast<CQoSubsystemTable*>(ar.ReadOwnedObject(RUNTIME_CLASS(CQoSubsystemTable))));
    // A null table skips the check, and the base setter then leaves zero subsystems.
    if (table)
        CheckLoadedCounts({m_nDataCount, unsigned(table->GetCount())});
    SetSubsystemTable(table.release());
}

void CQoUnfixVecFunc::SetSubsystemTable(CQoSubsystemTable* table) {
    // Ours from the call on, also when resizing the values fails.
    std::unique_ptr<CQoSubsystemTable> owned(table != m_pSubsystemTable ? table : nullptr);
    CQoVecFunc::SetSubsystemTable(table);
    static_cast<void>(owned.release());
    m_bOwnsSubsystemTable = true;
}

void CQoUnfixVecFunc::GetTotal(double* out, unsigned n) {
    if (!out)
        return;
    std::fill_n(out, n, 0.0);
    // With a mismatched count the output stays zero: n = 3 against 2 bands gives {0, 0, 0}.
    if (n != m_nDataCount)
        return;
    for (unsigned b = 0; b < n; ++b)
        out[b] = GetTotal(b);
}

double CQoUnfixVecFunc::GetTotal(unsigned band) {
    const double* row = GetDataPointer(band);
    double total = 0.0;
    // Sums the band's m_nSubsystemCount values, one per subsystem.
    for (unsigned i = 0; i < m_nSubsystemCount; ++i)
        total += row[i];
    return total;
}
