#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_FuncElement.h"
#include "platform/core/CString.h"

/// A host coupling loss factor function between two subsystems. `i`
/// selects subsystem 0 or 1, and for values the direction: 0 from
/// subsystem 0 to subsystem 1, 1 the reverse. Values are indexed band
/// first. See CQoCOMObject for binding and errors.
class ELEMCORE_API CQoCOM_ClfFunc : public CQoCOM_FuncElement {
public:
    CString GetSubsystem(int i) const;
    void SetSubsystem(int i, const char* name);
    /// 0 or 1 for subsystem 0 or 1, or -1 when it is neither.
    int GetSubsystemIndex(const char* name) const;
    double GetValue(int band, int i) const;
    void SetValue(int band, int i, double value);
};
