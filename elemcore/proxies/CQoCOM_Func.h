#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_FuncElement.h"
#include "platform/core/CString.h"

/// A host function of one value per band. See CQoCOMObject for binding and
/// errors.
class ELEMCORE_API CQoCOM_Func : public CQoCOM_FuncElement {
public:
    double GetValue(int band) const;
    void SetValue(int band, double value);
};
