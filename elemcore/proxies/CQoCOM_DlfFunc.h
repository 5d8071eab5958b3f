#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_Func.h"
#include "platform/core/CString.h"

/// A host damping loss factor function: one value per band for one
/// subsystem.
class ELEMCORE_API CQoCOM_DlfFunc : public CQoCOM_Func {
public:
    CString GetSubsystem() const;
    void SetSubsystem(const char* name);
};
