#pragma once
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
};
