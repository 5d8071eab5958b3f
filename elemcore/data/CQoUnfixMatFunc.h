#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoMatFunc.h"

/// A matrix function that owns its row and column tables, which may be one
/// and the same table.
///
/// Runtime class "CQoUnfixMatFunc", schema 101 (versionable). Archive form,
/// after the CQoMatFunc portion: level marker, a BOOL (4 bytes) TRUE when
/// the row and column tables are one object, the row table as an object
/// reference, and the column table as a second one only when the flag is
/// FALSE.
///
/// Automation: the members of CQoMatFunc, with no automation class name of its
/// own; a table a client writes is copied, and the copy is owned.
class ELEMCORE_API CQoUnfixMatFunc : public CQoMatFunc {
    DECLARE_SERIAL(CQoUnfixMatFunc)
public:
    CQoUnfixMatFunc();
    /// Takes ownership of both tables (`colTable` and `rowTable` may be the
    /// same object, and may be null), also when the values cannot be
    /// allocated (CMemoryException).
    CQoUnfixMatFunc(CString name, CQoSubsystemTable* colTable, CQoSubsystemTable* rowTable,
                    unsigned bandCount, CMElement* parent, int id);
    ~CQoUnfixMatFunc() override;
    /// The matrix assignment: the tables are neither copied nor exchanged.
    CQoUnfixMatFunc& operator=(const CQoUnfixMatFunc& other) {
        CQoMatFunc::operator=(other);
        return *this;
    }

    /// Loading takes ownership of the loaded table(s). Throws
    /// CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;
    /// As the base, and take ownership of `table`, also when the values
    /// cannot be resized (CMemoryException).
    void SetRowSubsystemTable(CQoSubsystemTable* table) override;
    void SetColSubsystemTable(CQoSubsystemTable* table) override;
};
