// The automation side of the element and the element list: their dispatch
// maps, members and creation by automation class name.
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "elemcore/tree/AutomationArgs.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/values/QfxDispatch.h"
#include "elemcore/values/VariantConvert.h"

IMPLEMENT_ELEMENT_OLECREATE(CMElement, "ElemCore.Element", "{75706A41-45B9-4517-9F4E-05F8722787E4}")
IMPLEMENT_OLECREATE(CMElementList, "ElemCore.ElementList", "{3FE37033-5795-418D-8C72-7710B36EBC45}")

// The order of the entries fixes the members' ids; clients of other
// processes and the host's own objects rely on it.
IMPLEMENT_DISPATCH_MAP(CMElement, CCmdTarget, "{0F278657-3C53-4576-A314-116E8D92E4C3}") {
    return {
        DispProperty<&CMElement::AutoGetName, &CMElement::AutoSetName>("Name"),
        DispProperty<&CMElement::AutoGetID, &CMElement::AutoSetID>("ID"),
        DispProperty<&CMElement::AutoGetParent>("Parent"),
        DispProperty<&CMElement::AutoGetChildCount>("ChildCount"),
        DispProperty<&CMElement::AutoGetClassName>("ClassName"),
        DispMethod<&CMElement::AutoFindOneName>("FindOneName"),
        DispMethod<&CMElement::AutoFindOneID>("FindOneID"),
        DispMethod<&CMElement::AutoFindName>("FindName"),
        DispMethod<&CMElement::AutoFindID>("FindID"),
        DispMethod<&CMElement::AutoFindName2>("FindName2"),
        DispMethod<&CMElement::AutoFindID2>("FindID2"),
        DispMethod<&CMElement::AutoRemove>("Remove").Returning(VT_BOOL),
        DispMethod<&CMElement::AutoSortByID>("SortByID"),
        DispMethod<&CMElement::AutoSortByName>("SortByName"),
        DispMethod<&CMElement::AutoAdd>("Add"),
        DispMethod<&CMElement::AutoRemoveAll>("RemoveAll"),
        DispMethod<&CMElement::AutoChild>("Child"),
        DispMethod<&CMElement::AutoDuplicate>("Duplicate"),
        DispMethod<&CMElement::AutoMoveChild>("MoveChild").Returning(VT_BOOL),
        DispProperty<&CMElement::AutoGetCanEditName, &CMElement::AutoSetCanEditName>("CanEditName")
            .Returning(VT_BOOL),
        DispProperty<&CMElement::AutoGetCanRemove, &CMElement::AutoSetCanRemove>("CanRemove")
            .Returning(VT_BOOL),
        DispMethod<&CMElement::AutoFindOneClass>("FindOneClass"),
        DispMethod<&CMElement::AutoFindClass>("FindClass"),
        DispMethod<&CMElement::AutoFindClass2>("FindClass2"),
        DispMethod<&CMElement::AutoGetRoot>("GetRoot"),
        DispMethod<&CMElement::AutoFindParentName>("FindParentName"),
        DispMethod<&CMElement::AutoFindParentID>("FindParentID"),
        DispMethod<&CMElement::AutoFindParentClass>("FindParentClass"),
    };
}

IMPLEMENT_DISPATCH_MAP(CMElementList, CCmdTarget, "{CA215F39-269A-4317-9A7E-2A911172C7AE}") {
    return {
        DispProperty<&CMElementList::AutoGetSize, &CMElementList::AutoSetSize>("Size"),
        DispMethod<&CMElementList::AutoAdd>("Add"),
        DispMethod<&CMElementList::AutoInsert>("Insert"),
        DispMethod<&CMElementList::AutoAppend>("Append"),
        DispMethod<&CMElementList::AutoRemove>("Remove"),
        DispMethod<&CMElementList::AutoRemoveAll>("RemoveAll"),
        DispMethod<&CMElementList::AutoSwap>("Swap"),
        DispIndexedProperty<&CMElementList::AutoGetItem, &CMElementList::AutoSetItem>("Item"),
        DispIndexedProperty<&CMElementList::AutoGetItemID, &CMElementList::AutoSetItemID>("ItemID"),
        DispIndexedProperty<&CMElementList::AutoGetItemName, &CMElementList::AutoSetItemName>(
            "ItemName"),
        DispIndexedProperty<&CMElementList::AutoGetItemParent>("ItemParent"),
    };
}

namespace {

constexpr int kDefaultDepth = -1;

// An element (or null) as a client receives it: with a reference of its own.
IDispatch* HandOut(CMElement* element) {
    return element ? element->GetIDispatch(TRUE) : nullptr;
}

// The registered class a client names, or error 2 naming argument 1.
const CRuntimeClass* ClassArg(const CString& className) {
    const CRuntimeClass* cls = CRuntimeClass::FromName(className.GetString());
    if (!cls)
        QfxThrowArgumentError(QO_AUTO_E_BAD_VALUE, 1);
    return cls;
}

// A new list for a search's matches, filled by `fill` and handed to the
// client with its initial reference, so that the client's release destroys
// it.
template <class Fill> IDispatch* NewResultList(Fill fill) {
    std::unique_ptr<CMElementList> list(new (std::nothrow) CMElementList);
    if (!list)
        QfxThrowArgumentError(QO_AUTO_E_NO_RESULT_LIST, 0);
    fill(*list);
    return list.release()->GetIDispatch(FALSE);
}

// Takes `element` out of the children of the parent it names, so that
// deleting it leaves no pointer to it in the tree.
void DetachFromParent(CMElement* element) {
    if (CMElement* parent = element->GetParent())
        parent->DeleteChild(element, FALSE);
}

// Takes `element` out of the children of whatever element of `root`'s
// subtree holds it (an element added without its parent pointer being set).
// Iterates: a tree of any depth is walked without recursion.
void DetachFromSubtree(CMElement* root, CMElement* element) {
    std::vector<CMElement*> pending{root};
    while (!pending.empty()) {
        CMElement* e = pending.back();
        pending.pop_back();
        if (e->DeleteChild(element, FALSE))
            return;
        for (CMElement* child : e->GetChildren())
            if (child)
                pending.push_back(child);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CMElement

void CMElement::OnFinalRelease() {
    if (m_bOwnedByClient)
        CCmdTarget::OnFinalRelease();
}

CString CMElement::AutoGetName() {
    return m_strName;
}

void CMElement::AutoSetName(const CString& name) {
    SetName(name);
}

long CMElement::AutoGetID() {
    return m_nID;
}

void CMElement::AutoSetID(long id) {
    SetID(static_cast<int>(id));
}

IDispatch* CMElement::AutoGetParent() {
    return HandOut(m_pParent);
}

long CMElement::AutoGetChildCount() {
    return GetChildCount();
}

CString CMElement::AutoGetClassName() {
    return CString(GetRuntimeClass()->m_lpszClassName);
}

IDispatch* CMElement::AutoFindOneName(const CString& name, const VARIANT& depth,
                                      const VARIANT& exact) {
    const int d = QfxOptionalInt(depth, kDefaultDepth, 2);
    const BOOL e = QfxOptionalBool(exact, TRUE, 3);
    return HandOut(FindOne(name, d, e));
}

IDispatch* CMElement::AutoFindOneID(long id, const VARIANT& depth) {
    const int d = QfxOptionalInt(depth, kDefaultDepth, 2);
    return HandOut(FindOne(static_cast<int>(id), d));
}

long CMElement::AutoFindName(const CString& name, const VARIANT& list, const VARIANT& depth,
                             const VARIANT& exact) {
    auto* out =
        QfxRequireObjectArg<CMElementList>(list, 2, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_TYPE);
    const int d = QfxOptionalInt(depth, kDefaultDepth, 3);
    const BOOL e = QfxOptionalBool(exact, TRUE, 4);
    Find(name, *out, d, e);
    return out->GetSize();
}

long CMElement::AutoFindID(long id, const VARIANT& list, const VARIANT& depth) {
    auto* out =
        QfxRequireObjectArg<CMElementList>(list, 2, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_TYPE);
    const int d = QfxOptionalInt(depth, kDefaultDepth, 3);
    Find(static_cast<int>(id), *out, d);
    return out->GetSize();
}

IDispatch* CMElement::AutoFindName2(const CString& name, const VARIANT& depth,
                                    const VARIANT& exact) {
    const int d = QfxOptionalInt(depth, kDefaultDepth, 2);
    const BOOL e = QfxOptionalBool(exact, TRUE, 3);
    return NewResultList([&](CMElementList& out) { Find(name, out, d, e); });
}

IDispatch* CMElement::AutoFindID2(long id, const VARIANT& depth) {
    const int d = QfxOptionalInt(depth, kDefaultDepth, 2);
    return NewResultList([&](CMElementList& out) { Find(static_cast<int>(id), out, d); });
}

BOOL CMElement::AutoRemove(const VARIANT& which, const VARIANT& deleteObject) {
    int index = 0;
    if (VariantToXXX(&which, &index, 1) == S_OK)
        return DeleteChild(index, QfxOptionalBool(deleteObject, TRUE, 2));
    CMElement* child =
        QfxRequireObjectArg<CMElement>(which, 1, QO_AUTO_E_BAD_TYPE, QO_AUTO_E_BAD_TYPE);
    return DeleteChild(child, QfxOptionalBool(deleteObject, TRUE, 2));
}

void CMElement::AutoSortByID() {
    SortByID();
}

void CMElement::AutoSortByName() {
    SortByName();
}

void CMElement::AutoAdd(const VARIANT& element) {
    CMElement* child =
        QfxRequireObjectArg<CMElement>(element, 1, QO_AUTO_E_BAD_TYPE, QO_AUTO_E_BAD_TYPE);
    // An element below itself would recurse without end in every search and
    // be deleted twice.
    if (child->DoesChildExist(this))
        QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, 1);
    if (m_children.Index(child) >= 0)
        return; // already a child: AddChild does nothing
    // An element that belongs to a tree (or to the server itself) already
    // has an owner; a second one would delete it twice.
    if (!child->m_bOwnedByClient)
        QfxThrowOleDispatchException(QO_AUTO_E_BAD_TYPE,
                                     "Argument %d: the element already belongs to a tree; "
                                     "\"MoveChild\" moves it to another parent.",
                                     0, 1);
    AddChild(child);
    // The parent pointer names the one holder, so that deleting the element
    // later (through a list, say) takes it out of these children: a freed
    // pointer left among them would be deleted a second time.
    child->m_pParent = this;
    child->m_bOwnedByClient = FALSE;
}

void CMElement::AutoRemoveAll(const VARIANT& deleteObjects) {
    RemoveAll(QfxOptionalBool(deleteObjects, TRUE, 1));
}

IDispatch* CMElement::AutoChild(long index) {
    return HandOut(GetChild(static_cast<int>(index)));
}

IDispatch* CMElement::AutoDuplicate(const VARIANT& parent) {
    CMElement* newParent = nullptr;
    const QfxObjectArg arg = QfxReadObjectArg(parent);
    if (arg.isObject && arg.dispatch) {
        newParent = dynamic_cast<CMElement*>(arg.target);
        if (!newParent)
            QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, 1);
    }
    CMElement* copy = Duplicate(newParent);
    if (!copy)
        return nullptr;
    copy->m_bOwnedByClient = TRUE;
    return copy->GetIDispatch(FALSE);
}

BOOL CMElement::AutoMoveChild(const VARIANT& element) {
    CMElement* child =
        QfxRequireObjectArg<CMElement>(element, 1, QO_AUTO_E_BAD_TYPE, QO_AUTO_E_BAD_TYPE);
    const BOOL moved = MoveChild(child);
    if (m_children.Index(child) >= 0)
        child->m_bOwnedByClient = FALSE;
    return moved;
}

BOOL CMElement::AutoGetCanEditName() {
    return CanEditName();
}

void CMElement::AutoSetCanEditName(bool can) {
    CanEditName(can ? TRUE : FALSE);
}

BOOL CMElement::AutoGetCanRemove() {
    return CanDelete();
}

void CMElement::AutoSetCanRemove(bool can) {
    CanDelete(can ? TRUE : FALSE);
}

IDispatch* CMElement::AutoFindOneClass(const CString& className, const VARIANT& depth) {
    const CRuntimeClass* cls = ClassArg(className);
    const int d = QfxOptionalInt(depth, kDefaultDepth, 2);
    return HandOut(FindOne(cls, d));
}

long CMElement::AutoFindClass(const CString& className, const VARIANT& list, const VARIANT& depth) {
    const CRuntimeClass* cls = ClassArg(className);
    auto* out =
        QfxRequireObjectArg<CMElementList>(list, 2, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_TYPE);
    const int d = QfxOptionalInt(depth, kDefaultDepth, 3);
    Find(cls, *out, d);
    return out->GetSize();
}

IDispatch* CMElement::AutoFindClass2(const CString& className, const VARIANT& depth) {
    const CRuntimeClass* cls = ClassArg(className);
    const int d = QfxOptionalInt(depth, kDefaultDepth, 2);
    return NewResultList([&](CMElementList& out) { Find(cls, out, d); });
}

IDispatch* CMElement::AutoGetRoot() {
    return HandOut(GetRoot());
}

IDispatch* CMElement::AutoFindParentName(const CString& name) {
    return HandOut(FindParent(name.GetString(), TRUE));
}

IDispatch* CMElement::AutoFindParentID(long id) {
    return HandOut(FindParent(static_cast<int>(id)));
}

IDispatch* CMElement::AutoFindParentClass(const CString& className) {
    return HandOut(FindParent(ClassArg(className)));
}

// ---------------------------------------------------------------------------
// CMElementList

CMElement* CMElementList::CheckedAt(long index) const {
    if (index < 0 || index >= GetSize())
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 1);
    return m_items[static_cast<int>(index)];
}

long CMElementList::AutoGetSize() {
    return GetSize();
}

void CMElementList::AutoSetSize(long size) {
    if (size < 0)
        QfxThrowArgumentError(QO_AUTO_E_BAD_VALUE, 1);
    SetSize(static_cast<int>(size));
}

void CMElementList::AutoAdd(const VARIANT& element) {
    Add(QfxRequireObjectArg<CMElement>(element, 1, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_VALUE));
}

void CMElementList::AutoInsert(long index, const VARIANT& element) {
    if (index < 0 || index > GetSize())
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 1);
    Insert(static_cast<int>(index),
           QfxRequireObjectArg<CMElement>(element, 2, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_VALUE));
}

void CMElementList::AutoAppend(const VARIANT& list) {
    Append(
        *QfxRequireObjectArg<CMElementList>(list, 1, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_VALUE));
}

void CMElementList::AutoRemove(long index, const VARIANT& deleteObject) {
    CMElement* element = CheckedAt(index);
    const BOOL del = QfxOptionalBool(deleteObject, FALSE, 2);
    m_items.RemoveAt(static_cast<int>(index));
    if (!del || !element)
        return;
    // The slots that name the element or something below it would point at
    // freed memory once it is gone.
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i] && element->DoesChildExist(m_items[i]))
            m_items[i] = nullptr;
    }
    DetachFromParent(element);
    delete element;
}

void CMElementList::AutoRemoveAll(const VARIANT& deleteObjects) {
    if (!QfxOptionalBool(deleteObjects, FALSE, 1)) {
        Clear(FALSE);
        return;
    }
    // Each listed element is first taken out of its parent's children, so
    // that it and its remaining subtree are deleted once and through no one
    // else: an element listed together with one of its ancestors is no longer
    // in that ancestor's subtree when the ancestor goes.
    std::vector<CMElement*> distinct;
    std::unordered_set<const CMElement*> seen;
    for (CMElement* element : m_items) {
        if (element && seen.insert(element).second)
            distinct.push_back(element);
    }
    Clear(FALSE);
    for (CMElement* element : distinct) {
        DetachFromParent(element);
        for (CMElement* other : distinct) {
            while (other != element && other->DoesChildExist(element))
                DetachFromSubtree(other, element);
        }
    }
    for (CMElement* element : distinct)
        delete element;
}

void CMElementList::AutoSwap(long i, long j) {
    const long n = GetSize();
    if (i < 0 || i >= n)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 1);
    if (j < 0 || j >= n)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 2);
    Swap(static_cast<int>(i), static_cast<int>(j));
}

IDispatch* CMElementList::AutoGetItem(long index) {
    return HandOut(CheckedAt(index));
}

void CMElementList::AutoSetItem(long index, const VARIANT& element) {
    CheckedAt(index);
    m_items[static_cast<int>(index)] =
        QfxRequireObjectArg<CMElement>(element, 2, QO_AUTO_E_NULL_OBJECT, QO_AUTO_E_BAD_VALUE);
}

long CMElementList::AutoGetItemID(long index) {
    const CMElement* element = CheckedAt(index);
    return element ? element->GetID() : 0;
}

void CMElementList::AutoSetItemID(long index, long id) {
    CMElement* element = CheckedAt(index);
    if (!element)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 1);
    element->SetID(static_cast<int>(id));
}

CString CMElementList::AutoGetItemName(long index) {
    const CMElement* element = CheckedAt(index);
    return element ? element->GetName() : CString();
}

void CMElementList::AutoSetItemName(long index, const CString& name) {
    CMElement* element = CheckedAt(index);
    if (!element)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 1);
    element->SetName(name);
}

IDispatch* CMElementList::AutoGetItemParent(long index) {
    const CMElement* element = CheckedAt(index);
    return HandOut(element ? element->GetParent() : nullptr);
}
