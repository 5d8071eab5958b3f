#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_Func.h"
#include "platform/core/CString.h"

/// A host input power function: one value per band into one subsystem.
class ELEMCORE_API CQoCOM_PowerFunc : public CQoCOM_Func {
public:
    CString GetSubsystem() const;
    void SetSubsystem(const char* name);
};
