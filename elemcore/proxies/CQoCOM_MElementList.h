#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOMObject.h"
#include "platform/core/CString.h"

class CQoCOM_MElement;

/// A host list of elements (it does not own them). Indices are 0-based.
/// See CQoCOMObject for binding, out proxies and errors.
class ELEMCORE_API CQoCOM_MElementList : public CQoCOMObject {
public:
    int GetSize() const;
    int GetItem(int index, CQoCOM_MElement* out) const;
    int GetItemID(int index) const;
    CString GetItemName(int index) const;
    /// FALSE when the element at `index` has no parent.
    int GetItemParent(int index, CQoCOM_MElement* out) const;
};
