#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_VecFunc.h"
#include "platform/core/CString.h"

/// A host vector function that belongs to one cavity.
class ELEMCORE_API CQoCOM_CavityFunc : public CQoCOM_VecFunc {
public:
    CString GetCavity() const;
    void SetCavity(const char* name);
};
