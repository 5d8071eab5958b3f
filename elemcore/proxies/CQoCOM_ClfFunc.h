#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_FuncElement.h"
#include "platform/core/CString.h"

/// A host coupling loss factor function between two subsystems: per band
/// two values, `i` 0 for the first subsystem towards the second and 1 the
/// other way. See CQoCOMObject for binding and errors.
class ELEMCORE_API CQoCOM_ClfFunc : public CQoCOM_FuncElement {
public:
    CString GetSubsystem(int i) const;
    void SetSubsystem(int i, const char* name);
    /// 0 or 1 for the first or second subsystem, as the host finds it.
    int GetSubsystemIndex(const char* name) const;
    double GetValue(int band, int i) const;
    void SetValue(int band, int i, double value);
};
