/*
 * Wraps a host model element's name, id, tree links and child list. Getters that yield another
 * element pass the host's dispatch pointer to BindResult, which binds the caller's out proxy.
 * Searches for a single element bind one proxy. Searches for every match get a new host list,
 * which BindListAndCount binds and measures. Calls that take other elements read their drivers
 * with ArgDriver and pass the raw dispatch pointer.
 */
#include "elemcore/proxies/CQoCOM_MElement.h"

#include "elemcore/proxies/CQoCOM_MElementList.h"

CString CQoCOM_MElement::GetName() const {
    return GetDriver().GetPropertyString("Name");
}

void CQoCOM_MElement::SetName(const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    driver.PutProperty("Name", &args);
}

int CQoCOM_MElement::GetID() const {
    return static_cast<int>(GetDriver().GetPropertyI4("ID"));
}

void CQoCOM_MElement::SetID(int id) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, id);
    driver.PutProperty("ID", &args);
}

// The dispatch pointer from "Parent" goes to BindResult for `out`.
int CQoCOM_MElement::GetParent(CQoCOM_MElement* out) const {
    return BindResult(out, GetDriver().GetPropertyDispatch("Parent"));
}

int CQoCOM_MElement::GetChildCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("ChildCount"));
}

// "Child" is a property read with the index as its argument, not a method call.
int CQoCOM_MElement::GetChild(int index, CQoCOM_MElement* out) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, index);
    return BindResult(out, driver.GetPropertyDispatch("Child", &args));
}

CString CQoCOM_MElement::GetClassNameA() const {
    return GetDriver().GetPropertyString("ClassName");
}

namespace {

// The searches for one element and for all share their arguments: the name
// or id, the depth and (by name) whether the whole name must match.
IDispatch* CallFindByName(CDispatch driver, const char* member, const char* name, int depth,
                          int exact) {
    // Argument order is name, depth and then the exact flag, the order both "FindOneName" and
    // "FindName2" take.
    CDispParams args(3);
    args.SetString(0, name);
    args.SetInt(1, depth);
    args.SetBool(2, exact);
    return driver.CallMethodDispatch(member, &args);
}

// Argument order is id and then depth, the order both "FindOneID" and "FindID2" take.
IDispatch* CallFindByID(CDispatch driver, const char* member, int id, int depth) {
    CDispParams args(2);
    args.SetI4(0, id);
    args.SetInt(1, depth);
    return driver.CallMethodDispatch(member, &args);
}

// The host makes a new list for the caller; its size is the count of matches.
int BindListAndCount(CQoCOM_MElementList* list, IDispatch* result) {
    // A null result returns 0 and leaves `list` untouched.
    if (!result)
        return 0;
    CQoCOM_MElementList held;
    held.SetDriver(CDispatch(result, TRUE)); // the driver takes the reference over
    // A null `list` still gets the count; the proxy is then dropped when `held` goes out of scope.
    if (list)
        *list = held;
    // The count is the host list's "Size", read through `held`, so it works whether or not `list`
    // was given.
    return held.GetSize();
}

} // namespace

int CQoCOM_MElement::FindOneName(const char* name, CQoCOM_MElement* out, int depth,
                                 int exact) const {
    return BindResult(out, CallFindByName(GetDriver(), "FindOneName", name, depth, exact));
}

int CQoCOM_MElement::FindOneID(int id, CQoCOM_MElement* out, int depth) const {
    return BindResult(out, CallFindByID(GetDriver(), "FindOneID", id, depth));
}

int CQoCOM_MElement::FindName(const char* name, CQoCOM_MElementList* list, int depth,
                              int exact) const {
    // The search for every match calls the host's "FindName2" and gets back a list object.
    return BindListAndCount(list, CallFindByName(GetDriver(), "FindName2", name, depth, exact));
}

int CQoCOM_MElement::FindID(int id, CQoCOM_MElementList* list, int depth) const {
    // The search for every match by id calls the host's "FindID2".
    return BindListAndCount(list, CallFindByID(GetDriver(), "FindID2", id, depth));
}

// The index form and the element form both call the host's "Remove"; only the type of the first
// argument differs.
int CQoCOM_MElement::Remove(int index, int deleteObject) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetInt(0, index);
    args.SetBool(1, deleteObject);
    return driver.CallMethodBool("Remove", &args);
}

int CQoCOM_MElement::Remove(CQoCOM_MElement* child, int deleteObject) {
    CDispatch driver = GetDriver();
    // The local childDriver holds the child's dispatch pointer until the call returns.
    CDispatch childDriver = ArgDriver(child);
    CDispParams args(2);
    args.SetDispatch(0, childDriver.m_lpDispatch);
    args.SetBool(1, deleteObject);
    return driver.CallMethodBool("Remove", &args);
}

void CQoCOM_MElement::RemoveAll(int deleteObjects) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetBool(0, deleteObjects);
    driver.CallMethod("RemoveAll", &args);
}

void CQoCOM_MElement::SortByID() {
    GetDriver().CallMethod("SortByID");
}

void CQoCOM_MElement::SortByName() {
    GetDriver().CallMethod("SortByName");
}

void CQoCOM_MElement::Add(CQoCOM_MElement* child) {
    CDispatch driver = GetDriver();
    CDispatch childDriver = ArgDriver(child);
    CDispParams args(1);
    args.SetDispatch(0, childDriver.m_lpDispatch);
    driver.CallMethod("Add", &args);
}

// With no parent, "Duplicate" is called with no arguments, not with a null dispatch.
int CQoCOM_MElement::Duplicate(CQoCOM_MElement* out, CQoCOM_MElement* parent) {
    CDispatch driver = GetDriver();
    if (!parent)
        return BindResult(out, driver.CallMethodDispatch("Duplicate"));
    CDispatch parentDriver = ArgDriver(parent);
    CDispParams args(1);
    args.SetDispatch(0, parentDriver.m_lpDispatch);
    return BindResult(out, driver.CallMethodDispatch("Duplicate", &args));
}

int CQoCOM_MElement::MoveChild(CQoCOM_MElement* child) {
    CDispatch driver = GetDriver();
    // A null child returns FALSE before any argument is built or any host method is called.
    if (!child)
        return FALSE;
    CDispatch childDriver = ArgDriver(child);
    CDispParams args(1);
    args.SetDispatch(0, childDriver.m_lpDispatch);
    return driver.CallMethodBool("MoveChild", &args);
}
