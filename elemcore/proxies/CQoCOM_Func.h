#pragma once
#include <vector>

#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_FuncElement.h"
#include "platform/core/CString.h"

/// A host function of one value per band. See CQoCOMObject for binding and
/// errors.
class ELEMCORE_API CQoCOM_Func : public CQoCOM_FuncElement {
public:
    double GetValue(int band) const;
    void SetValue(int band, double value);
    /// Every band's value in one call ("GetAllValues", an extension of this
    /// product family), band 0 first, into `out`. FALSE, with `out`
    /// untouched, when the host has no such member or answers with no
    /// array of doubles; the caller then reads band by band.
    BOOL GetAllValues(std::vector<double>& out) const;
};
