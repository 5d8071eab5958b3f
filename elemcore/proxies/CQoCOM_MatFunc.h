#pragma once
#include <vector>

#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_FuncElement.h"
#include "platform/core/CString.h"

/// A host function of one value per band, row subsystem and column
/// subsystem; values are indexed band first, then row, then column. See
/// CQoCOMObject for binding and errors.
class ELEMCORE_API CQoCOM_MatFunc : public CQoCOM_FuncElement {
public:
    int GetRowSubsystemCount() const;
    int GetColSubsystemCount() const;
    CString GetRowSubsystem(int index) const;
    CString GetColSubsystem(int index) const;
    /// The subsystem's row or column index, or -1 when there is none.
    int GetRowSubsystemIndex(const char* name) const;
    int GetColSubsystemIndex(const char* name) const;
    double GetValue(int band, int row, int col) const;
    void SetValue(int band, int row, int col, double value);
    /// The whole band in one call ("GetBandValues", an extension of this
    /// product family), row by row into `out`. FALSE, with `out` untouched,
    /// when the host has no such member or answers with no array of doubles;
    /// the caller then reads value by value.
    BOOL GetBandValues(int band, std::vector<double>& out) const;
};
