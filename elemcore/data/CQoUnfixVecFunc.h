#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoVecFunc.h"

/// A vector function that owns its subsystem table.
///
/// Runtime class "CQoUnfixVecFunc", schema 101 (versionable). Archive form,
/// after the CQoVecFunc portion: level marker, the table as an object
/// reference (CQoSubsystemTable or null).
///
/// Automation: the members of CQoVecFunc, with no automation class name of its
/// own; a table a client writes is copied, and the copy is owned.
class ELEMCORE_API CQoUnfixVecFunc : public CQoVecFunc {
    DECLARE_SERIAL(CQoUnfixVecFunc)
public:
    CQoUnfixVecFunc();
    /// Takes ownership of `table` (null allowed), also when the values cannot
    /// be allocated (CMemoryException).
    CQoUnfixVecFunc(CString name, CQoSubsystemTable* table, unsigned bandCount, CMElement* parent,
                    int id);
    ~CQoUnfixVecFunc() override;
    /// The vector assignment: the table is neither copied nor exchanged.
    CQoUnfixVecFunc& operator=(const CQoUnfixVecFunc& other) {
        CQoVecFunc::operator=(other);
        return *this;
    }

    /// Loading takes ownership of the loaded table (SetSubsystemTable).
    /// Throws CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;
    /// As the base, and takes ownership of `table`, also when the values
    /// cannot be resized (CMemoryException).
    void SetSubsystemTable(CQoSubsystemTable* table) override;

    /// Sets out[0 .. n-1] to 0, then, only when `n` equals the band count,
    /// out[i] = GetTotal(i) for every band.
    virtual void GetTotal(double* out, unsigned n);
    /// The sum of band `band`'s values over all subsystems.
    virtual double GetTotal(unsigned band);
};
