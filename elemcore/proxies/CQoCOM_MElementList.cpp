/*
 * Reads a host element list by index: its size, and each item's element, id, name and parent. The
 * methods that yield elements bind the caller's out proxy through BindResult, from the host's
 * dispatch pointer.
 */
#include "elemcore/proxies/CQoCOM_MElementList.h"

#include "elemcore/proxies/CQoCOM_MElement.h"
#include "elemcore/proxies/ProxyCalls.h"

int CQoCOM_MElementList::GetSize() const {
    return static_cast<int>(GetDriver().GetPropertyI4("Size"));
}

// "Item" is an indexed property read; the dispatch pointer it yields goes to BindResult.
int CQoCOM_MElementList::GetItem(int index, CQoCOM_MElement* out) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, index);
    return BindResult(out, driver.GetPropertyDispatch("Item", &args));
}

// The id is read from the list's own "ItemID", without binding the element.
int CQoCOM_MElementList::GetItemID(int index) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, index);
    return static_cast<int>(driver.GetPropertyI4("ItemID", &args));
}

CString CQoCOM_MElementList::GetItemName(int index) const {
    // The name is read from "ItemName", likewise without binding the element.
    return elemcore_detail::GetIndexedString(GetDriver(), "ItemName", index);
}

int CQoCOM_MElementList::GetItemParent(int index, CQoCOM_MElement* out) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, index);
    // The parent comes from the list's "ItemParent", with the index as the argument.
    return BindResult(out, driver.GetPropertyDispatch("ItemParent", &args));
}
