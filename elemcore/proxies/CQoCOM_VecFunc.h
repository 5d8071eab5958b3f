#pragma once
#include <vector>

#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_FuncElement.h"
#include "platform/core/CString.h"

/// A host function of one value per band and subsystem; values are indexed
/// band first, then subsystem. See CQoCOMObject for binding and errors.
class ELEMCORE_API CQoCOM_VecFunc : public CQoCOM_FuncElement {
public:
    int GetSubsystemCount() const;
    CString GetSubsystem(int index) const;
    /// The subsystem's index, or -1 when the function has none of that name.
    int GetSubsystemIndex(const char* name) const;
    double GetValue(int band, int subsystem) const;
    void SetValue(int band, int subsystem, double value);
    /// The subsystem's value in every band in one call
    /// ("GetSubsystemValues", an extension of this product family), band 0
    /// first, into `out`. FALSE, with `out` untouched, when the host has no
    /// such member or answers with no array of doubles; the caller then
    /// reads band by band.
    BOOL GetSubsystemValues(int subsystem, std::vector<double>& out) const;
    /// Stores `values` (one per band, band 0 first) as the subsystem's
    /// values in one call ("SetSubsystemValues", the same extension). FALSE,
    /// storing nothing, when the host has no such member; the caller then
    /// writes band by band. The host's errors (a count that is not the band
    /// count) propagate.
    BOOL SetSubsystemValues(int subsystem, const std::vector<double>& values);
};
