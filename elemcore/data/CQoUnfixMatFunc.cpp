/*
 * Implements a matrix function that owns its row and column tables. The constructor marks both
 * tables owned. Loading reads them as new owned objects, one when the archive's flag says they are
 * shared, and passes them to the setters. Each setter holds a table that is not already installed
 * in a guard until the base setter returns, so a throw from the base frees it.
 */
#include "elemcore/data/CQoUnfixMatFunc.h"

#include <memory>

#include "elemcore/tree/CQoSubsystemTable.h"

IMPLEMENT_SERIAL(CQoUnfixMatFunc, CQoMatFunc, VERSIONABLE_SCHEMA | 101)

CQoUnfixMatFunc::CQoUnfixMatFunc() = default;

CQoUnfixMatFunc::CQoUnfixMatFunc(CString name, CQoSubsystemTable* colTable,
                                 CQoSubsystemTable* rowTable, unsigned bandCount, CMElement* parent,
                                 int id)
    : CQoMatFunc(std::move(name), colTable, rowTable, bandCount, parent, id) {
    m_bOwnsColTable = true;
    m_bOwnsRowTable = true;
}

CQoUnfixMatFunc::~CQoUnfixMatFunc() = default;

void CQoUnfixMatFunc::Serialize(CArchive& ar) {
    CQoMatFunc::Serialize(ar);
    SerializeLevelMarker(ar);
    if (ar.IsStoring()) {
        // One table serving as both row and column table is stored once, and the flag tells
        // loading to reuse it.
        const BOOL shared = m_pRowTable == m_pColTable;
        ar << int(shared);
        ar << m_pRowTable;
        if (!shared)
            ar << m_pColTable;
        return;
    }
    int shared = FALSE;
    ar >> shared;
    // Owned tables must be new objects of their own: a back-reference would
    // leave two owners of one table.
    std::unique_ptr<CQoSubsystemTable> row(
        static_cast<CQoSubsystemTable*>(ar.ReadOwnedObject(RUNTIME_CLASS(CQoSubsystemTable))));
    std::unique_ptr<CQoSubsystemTable> col;
    if (!shared)
        col.reset(
            static_cast<CQoSubsystemTable*>(ar.ReadOwnedObject(RUNTIME_CLASS(CQoSubsystemTable))));
    CQoSubsystemTable* colTable = shared ? row.get() : col.get();
    // The counts are checked while the unique_ptrs still hold the tables, so a throw here frees
    // them.
    CheckLoadedCounts({m_nDataCount, row ? unsigned(row->GetCount()) : 0u,
                       colTable ? unsigned(colTable->GetCount()) : 0u});
    SetRowSubsystemTable(row.release());
    // When the tables are shared, m_pRowTable is now the loaded table, so the setter's guard does
    // not take hold of it a second time.
    SetColSubsystemTable(shared ? m_pRowTable : col.release());
}

void CQoUnfixMatFunc::SetRowSubsystemTable(CQoSubsystemTable* table) {
    // Ours from the call on, also when resizing the values fails.
    std::unique_ptr<CQoSubsystemTable> owned(
        table != m_pRowTable && table != m_pColTable ? table : nullptr);
    CQoMatFunc::SetRowSubsystemTable(table);
    static_cast<void>(owned.release());
    m_bOwnsRowTable = true;
}

void CQoUnfixMatFunc::SetColSubsystemTable(CQoSubsystemTable* table) {
    std::unique_ptr<CQoSubsystemTable> owned(
        table != m_pRowTable && table != m_pColTable ? table : nullptr);
    CQoMatFunc::SetColSubsystemTable(table);
    static_cast<void>(owned.release());
    m_bOwnsColTable = true;
}
