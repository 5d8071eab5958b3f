#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_VecFunc.h"
#include "platform/core/CString.h"

/// A host vector function that belongs to two cavities, `i` 0 or 1.
class ELEMCORE_API CQoCOM_Cavity2Func : public CQoCOM_VecFunc {
public:
    CString GetCavity(int i) const;
    void SetCavity(int i, const char* name);
};
