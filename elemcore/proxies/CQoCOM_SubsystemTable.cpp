/*
 * Forwards each subsystem table call to a host member of the same purpose. Entries are read and
 * written through the indexed "Item" property. Deletion by name and deletion by index call
 * different host methods, and positions are looked up through the host's "Index".
 */
#include "elemcore/proxies/CQoCOM_SubsystemTable.h"

#include "elemcore/proxies/ProxyCalls.h"

int CQoCOM_SubsystemTable::GetCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("Count"));
}

CString CQoCOM_SubsystemTable::GetItem(int index) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "Item", index);
}

void CQoCOM_SubsystemTable::SetItem(int index, const char* name) {
    elemcore_detail::PutIndexedString(GetDriver(), "Item", index, name);
}

// The name goes as the single argument of the host's "Add".
void CQoCOM_SubsystemTable::Add(const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    driver.CallMethod("Add", &args);
}

// Deleting by name calls the host's "Delete"; deleting by index calls a separate member,
// "DeleteAt".
void CQoCOM_SubsystemTable::Delete(const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    driver.CallMethod("Delete", &args);
}

void CQoCOM_SubsystemTable::Delete(int index) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    // The index goes as a 32-bit integer to "DeleteAt".
    args.SetI4(0, index);
    driver.CallMethod("DeleteAt", &args);
}

void CQoCOM_SubsystemTable::DeleteAll() {
    GetDriver().CallMethod("DeleteAll");
}

int CQoCOM_SubsystemTable::GetIndex(const char* name) const {
    // The lookup uses the host member "Index", not a property named after the method.
    return elemcore_detail::IndexOfName(GetDriver(), "Index", name);
}

void CQoCOM_SubsystemTable::Swap(int i, int j) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, i);
    // Both positions go as 32-bit integers, `i` first.
    args.SetI4(1, j);
    driver.CallMethod("Swap", &args);
}

void CQoCOM_SubsystemTable::Sort() {
    // The ordering is whatever the host's "Sort" applies.
    GetDriver().CallMethod("Sort");
}
