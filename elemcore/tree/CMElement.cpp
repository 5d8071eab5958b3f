/*
 * Implements the element tree and its pointer list. CMElementList wraps a pointer array with
 * range-checked edits and optional deletion, and CMElement owns its children through such a list.
 * Searches and subtree walks share WalkSubtree, a pre-order walk driven by an explicit stack. The
 * destructor hands nested deletions to a thread-local queue so that a teardown never nests.
 * Serialize wraps SerializeFields, which handles the level marker, the fields and the children;
 * thread-local depth and flag state let one failure raise a single message box.
 */
#include "elemcore/tree/CMElement.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "elemcore/tree/ElemcoreStrings.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

IMPLEMENT_DYNCREATE(CMElementList, CCmdTarget)
IMPLEMENT_SERIAL(CMElement, CCmdTarget, VERSIONABLE_SCHEMA | 101)

// ---------------------------------------------------------------------------
// CMElementList

CMElementList::CMElementList() = default;

// A zero or negative count leaves the list empty.
CMElementList::CMElementList(int n) {
    if (n > 0)
        m_items.SetSize(n);
}

CMElementList::~CMElementList() = default;

void CMElementList::SetSize(int n) {
    m_items.SetSize(n < 0 ? 0 : n);
}

int CMElementList::Add(CMElement* element) {
    return m_items.Add(element);
}

int CMElementList::Append(const CMElementList& other) {
    return m_items.Append(other.m_items);
}

void CMElementList::Insert(int index, CMElement* element) {
    if (index < 0)
        return;
    m_items.InsertAt(index, element);
}

void CMElementList::Remove(int index, int deleteObject) {
    if (index < 0 || index >= m_items.GetSize())
        return;
    // The pointer is fetched before RemoveAt, because the slot no longer exists once it is
    // removed.
    CMElement* element = m_items[index];
    m_items.RemoveAt(index);
    if (deleteObject)
        delete element;
}

void CMElementList::Clear(int deleteObjects) {
    if (deleteObjects) {
        // The list may hold a pointer twice; it is deleted once. The array is
        // detached first so that a destructor reaching back here sees it empty.
        CQoPtrArray<CMElement> items;
        // After the swap, `items` holds the pointers and the member array is empty for the rest of
        // the loop.
        items.Swap(m_items);
        std::unordered_set<const CMElement*> deleted;
        for (CMElement* element : items) {
            // The set is skipped for a one-element list, where no duplicate can occur. For {A, B,
            // A}, A is deleted at its first slot and skipped at its third.
            if (element && (items.GetSize() == 1 || deleted.insert(element).second))
                delete element;
        }
    }
    // Empties the list when nothing was deleted as well; in the deleting case it drops anything a
    // destructor added during the loop.
    m_items.RemoveAll();
}

void CMElementList::Swap(int i, int j) {
    const int n = m_items.GetSize();
    if (i < 0 || j < 0 || i >= n || j >= n)
        return;
    m_items.SwapAt(i, j);
}

// ---------------------------------------------------------------------------
// CMElement

UINT CMElement::s_nSerializeMessageID = 0;

namespace {

// Level-marker byte and the schema from which a class carries it.
constexpr BYTE kLevelMarker = 0x65;
// Compared against the schema with the versionable bit removed, so `VERSIONABLE_SCHEMA | 101`
// counts as 101.
constexpr UINT kMarkedSchema = 101;

// The smallest archive form of a child: its class tag (a WORD) and the
// element fields every element class writes (name prefix, id, count, flags).
constexpr ULONGLONG kMinChildBytes = 2 + 1 + 4 + 4 + 4 + 4;

// Allocation flags of the memory file of Duplicate (moveable, zero-initialised)
// and its growth step.
constexpr UINT kSharedFileFlags = 0x0002 | 0x0040;
constexpr UINT kSharedFileGrowBytes = 0x10000;
constexpr int kArchiveBufferSize = 4096;

// One failure travels up through every element that was being serialised;
// the user hears of it once, from the innermost one.
thread_local int t_serializeDepth = 0;
thread_local bool t_failureReported = false;

// Counts nested Serialize frames on this thread. When the outermost frame exits, normally or by
// exception, the reported flag is cleared so the next failure is told again.
class SerializeDepth {
public:
    SerializeDepth() { ++t_serializeDepth; }
    ~SerializeDepth() {
        if (--t_serializeDepth == 0)
            t_failureReported = false;
    }
    SerializeDepth(const SerializeDepth&) = delete;
    SerializeDepth& operator=(const SerializeDepth&) = delete;
};

UINT SchemaOf(const CRuntimeClass* cls) {
    // Masks off the versionable bit to leave the plain schema number.
    return cls->m_wSchema & ~VERSIONABLE_SCHEMA;
}

// The depth left for the children of an element searched with `depth`; a
// negative depth stays negative (and never overflows).
int ChildDepth(int depth) {
    // A depth of 2 gives the children 1 and the grandchildren 0. The grandchildren are examined
    // but not expanded.
    return depth < 0 ? -1 : depth - 1;
}

// Visits `root` and its subtree in pre-order under the depth rule, without
// recursion, so that no depth of tree can exhaust the stack; stops at the
// first element for which `visit` returns true and returns it.
template <class Element, class Visit> Element* WalkSubtree(Element* root, int depth, Visit visit) {
    // Each entry pairs an element with the depth it was reached with. The vector is the stack, so
    // tree depth costs heap, not call frames.
    std::vector<std::pair<Element*, int>> pending{{root, depth}};
    while (!pending.empty()) {
        auto [element, d] = pending.back();
        pending.pop_back();
        if (visit(element))
            return element;
        // A depth of 0 still examines the element but does not push its children.
        if (d == 0)
            continue;
        const CMElementList& children = element->GetChildren();
        // Children are pushed last to first, so the first child is popped next; this gives
        // pre-order. Null slots are skipped.
        for (int i = children.GetSize(); i-- > 0;) {
            if (children[i])
                pending.emplace_back(children[i], ChildDepth(d));
        }
    }
    return nullptr;
}

// Elements waiting to be deleted by the outermost element destructor of this
// thread: a subtree is torn down one element after another, not by nested
// destructors.
thread_local std::vector<CMElement*>* t_pendingDeletes = nullptr;

} // namespace

CMElement::CMElement(CString name, CMElement* parent, int id)
    : m_nID(id), m_strName(std::move(name)), m_pParent(parent) {}

CMElement::~CMElement() {
    // Leaves return at once and neither build the vectors nor touch the queue.
    if (m_children.GetSize() == 0)
        return;
    // The children leave the list first; each is deleted once, however
    // often it is listed, and the first child goes first.
    std::vector<CMElement*> children;
    children.reserve(static_cast<std::size_t>(m_children.GetSize()));
    std::unordered_set<const CMElement*> seen;
    // Collects each non-null child once, in list order; the one-child case skips the set.
    for (CMElement* child : m_children) {
        if (child && (m_children.GetSize() == 1 || seen.insert(child).second))
            children.push_back(child);
    }
    // Detaches without deleting, so the list never deletes a child itself.
    m_children.Clear(FALSE);
    // A nested destructor only queues its children for the outermost loop and returns without
    // deleting anything.
    if (t_pendingDeletes) {
        // Appended reversed so that popping from the back deletes the first child first.
        t_pendingDeletes->insert(t_pendingDeletes->end(), children.rbegin(), children.rend());
        return;
    }
    std::vector<CMElement*> pending(children.rbegin(), children.rend());
    // The local vector becomes the thread's queue until the loop drains it.
    t_pendingDeletes = &pending;
    while (!pending.empty()) {
        CMElement* next = pending.back();
        pending.pop_back();
        // Each deletion may push that element's children onto `pending`, so the loop runs until
        // the whole subtree is gone.
        delete next; // its children join `pending`
    }
    t_pendingDeletes = nullptr;
}

void CMElement::SetSerializeMessageID(UINT id) {
    s_nSerializeMessageID = id;
}
void CMElement::ResetSerializeMessageID() {
    s_nSerializeMessageID = 0;
}
UINT CMElement::GetSerializeMessageID() {
    return s_nSerializeMessageID;
}

void CMElement::SerializeLevelMarker(CArchive& ar) const {
    if (ar.IsStoring()) {
        // Storing decides by the most-derived class's schema, so a derived class of schema 101 or
        // more writes the marker.
        if (SchemaOf(GetRuntimeClass()) >= kMarkedSchema)
            ar << kLevelMarker;
        return;
    }
    UINT schema = ar.GetObjectSchema();
    // -1 means no schema was recorded for the object; the class schema then decides, matching what
    // storing did.
    if (schema == static_cast<UINT>(-1))
        schema = SchemaOf(GetRuntimeClass());
    if (schema >= kMarkedSchema) {
        BYTE marker = 0;
        // The byte is read only to advance the archive; its value is not checked.
        ar >> marker;
    }
}

void CMElement::Serialize(CArchive& ar) {
    CCmdTarget::Serialize(ar);
    SerializeDepth depth;
    const bool loading = ar.IsLoading();
    try {
        SerializeFields(ar);
    } catch (const CException& e) {
        // Only archive and file exceptions produce a message; any other CException is rethrown
        // silently.
        const bool archiveFailure =
            dynamic_cast<const CArchiveException*>(&e) || dynamic_cast<const CFileException*>(&e);
        // The innermost frame sets the flag first, so the enclosing frames that catch the same
        // rethrown exception stay quiet.
        if (archiveFailure && !t_failureReported) {
            t_failureReported = true;
            CString text;
            text.FormatMessage(loading ? IDS_ELEMENT_LOAD_FAILED : IDS_ELEMENT_STORE_FAILED,
                               m_strName);
            AfxMessageBox(text, MB_OK);
        }
        // A failed store is thrown on as well: the archive is incomplete, and
        // a caller that saw no error would keep it as a good file.
        throw;
    }
}

void CMElement::SerializeFields(CArchive& ar) {
    SerializeLevelMarker(ar);
    if (ar.IsStoring()) {
        int count = 0;
        // Null slots are neither counted nor written, so the stored count equals the number of
        // WriteObject calls.
        for (const CMElement* child : m_children)
            count += child != nullptr;
        ar << m_strName << m_nID << count << static_cast<int>(m_bCanEditName)
           << static_cast<int>(m_bCanDelete);
        int index = 0;
        for (CMElement* child : m_children) {
            if (!child)
                continue;
            ar.WriteObject(child);
            // `index` counts only the stored children. For children {A, null, B}, B is reported as
            // index 1 of 2.
            if (s_nSerializeMessageID)
                AfxGetUserInterface().SendToMainWindow(s_nSerializeMessageID,
                                                       MAKELONG(WORD(index), WORD(count)),
                                                       reinterpret_cast<LPARAM>(child));
            ++index;
        }
        return;
    }

    int count = 0;
    int canEditName = 0;
    int canDelete = 0;
    ar >> m_strName >> m_nID >> count >> canEditName >> canDelete;
    m_bCanEditName = canEditName;
    m_bCanDelete = canDelete;
    // Rejected before any allocation; a negative count would make the reserve below shrink the
    // request.
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, "negative child count");
    // ULONGLONG keeps the product from overflowing. For example, a count of 1000 requires at least
    // 19000 bytes in the archive.
    ar.EnsureAvailable(ULONGLONG(count) * kMinChildBytes);
    // Adds to the current size because loading appends to existing children.
    m_children.Reserve(m_children.GetSize() + count);
    for (int i = 0; i < count; ++i) {
        // An owning position: a back-reference here would give one element
        // two owners, so the archive refuses it.
        auto* child = static_cast<CMElement*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMElement)));
        if (!child)
            throw CArchiveException(CArchiveException::badIndex, "null child element");
        // The stored form has no parent link, so each child is linked back here as it is read.
        child->m_pParent = this;
        // A freshly read object cannot already be a child: no duplicate check.
        m_children.Add(child);
        if (s_nSerializeMessageID)
            AfxGetUserInterface().SendToMainWindow(s_nSerializeMessageID,
                                                   MAKELONG(WORD(i), WORD(count)),
                                                   reinterpret_cast<LPARAM>(child));
    }
}

int CMElement::MoveChild(CMElement* child) {
    // Rejects null, a root (which has no old parent to leave) and a child that is already this
    // element's.
    if (!child || !child->m_pParent || child->m_pParent == this)
        return FALSE;
    // Moving an element below itself would close a loop in the tree.
    if (child->DoesChildExist(this))
        return FALSE;
    CMElement* oldParent = child->m_pParent;
    // The parent is set before AddChild; AddChild ignores a pointer already listed.
    child->m_pParent = this;
    AddChild(child);
    // Removes without deleting, so the moved child survives; the return value reflects only
    // whether it was found in the old parent's list.
    return oldParent->DeleteChild(child, FALSE);
}

CMElement* CMElement::Duplicate(CMElement* parent) {
    CSharedFile file(kSharedFileFlags, kSharedFileGrowBytes);
    {
        CArchive ar(&file, CArchive::store, kArchiveBufferSize);
        try {
            // Writing this element writes its whole subtree through SerializeFields.
            ar.WriteObject(this);
            ar.Close();
        } catch (...) {
            // On failure the archive is aborted, which does not flush it, and the exception is
            // rethrown to the caller.
            ar.Abort();
            throw;
        }
    }
    // Rewinds so that the load archive reads from the first stored byte.
    file.SeekToBegin();
    CObject* copy = nullptr;
    {
        CArchive ar(&file, CArchive::load, kArchiveBufferSize);
        try {
            copy = ar.ReadOwnedObject(RUNTIME_CLASS(CMElement));
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
    }
    auto* element = static_cast<CMElement*>(copy);
    if (element)
        element->m_pParent = parent ? parent : m_pParent;
    return element;
}

void CMElement::SortByID() {
    const int n = m_children.GetSize();
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const CMElement* a = m_children[i];
            const CMElement* b = m_children[j];
            // Equal ids fall back to the name. For ids {3, 1, 3} with names {"b", "x", "a"}, the
            // result is 1 "x", 3 "a", 3 "b".
            if (a->m_nID > b->m_nID ||
                (a->m_nID == b->m_nID && a->m_strName.Compare(b->m_strName) > 0))
                m_children.Swap(i, j);
        }
    }
}

void CMElement::SortByName() {
    const int n = m_children.GetSize();
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (m_children[i]->m_strName.Compare(m_children[j]->m_strName) > 0)
                m_children.Swap(i, j);
        }
    }
}

void CMElement::InquireName(CString& name) {
    // Suffixes are built from the original text, so each try is "base~n", never "base~1~2". If
    // "Part" and "Part~1" are taken, the result is "Part~2".
    const CString base = name;
    CString candidate = base;
    // Depth 1 with exact matching checks this element and its direct children.
    for (int counter = 1; FindOne(candidate, 1, TRUE); ++counter)
        candidate.Format("%s~%d", base.GetString(), counter);
    name = candidate;
}

void CMElement::GetUniqueName(CString& name) {
    InquireName(name);
}

int CMElement::ReplaceName(const char* oldText, const char* newText) {
    if (!oldText || !*oldText)
        return FALSE;
    // True only when Replace reports at least one substitution.
    return m_strName.Replace(oldText, newText ? newText : "") > 0;
}

BOOL CMElement::IsNameMatch(const char* name, int exact) const {
    // A null name is compared as the empty string.
    if (!name)
        name = "";
    if (exact)
        return m_strName.CompareNoCase(name) == 0;
    return m_strName.Find(name) >= 0;
}

CMElement* CMElement::FindOne(const CRuntimeClass* cls, int depth) {
    if (!cls)
        return nullptr;
    // The walk stops at the first element for which the lambda returns true.
    return WalkSubtree(this, depth, [&](CMElement* e) { return e->IsKindOf(cls); });
}

CMElement* CMElement::FindOne(int id, int depth) {
    return WalkSubtree(this, depth, [&](CMElement* e) { return e->m_nID == id; });
}

CMElement* CMElement::FindOne(CString name, int depth, int exact) {
    return WalkSubtree(this, depth, [&](CMElement* e) { return e->IsNameMatch(name, exact); });
}

CMElement* CMElement::FindOneChild(const CRuntimeClass* cls) const {
    if (!cls)
        return nullptr;
    for (CMElement* child : m_children) {
        if (child && child->IsKindOf(cls))
            return child;
    }
    return nullptr;
}

CMElement* CMElement::FindOneChild(int id) const {
    for (CMElement* child : m_children) {
        if (child && child->m_nID == id)
            return child;
    }
    return nullptr;
}

CMElement* CMElement::FindOneChild(const char* name, int exact) const {
    for (CMElement* child : m_children) {
        if (child && child->IsNameMatch(name, exact))
            return child;
    }
    return nullptr;
}

void CMElement::Find(const CRuntimeClass* cls, CMElementList& out, int depth) {
    if (!cls)
        return;
    // Returning false keeps the walk going, so every match is collected.
    WalkSubtree(this, depth, [&](CMElement* e) {
        if (e->IsKindOf(cls))
            out.Add(e);
        return false;
    });
}

void CMElement::Find(int id, CMElementList& out, int depth) {
    WalkSubtree(this, depth, [&](CMElement* e) {
        if (e->m_nID == id)
            out.Add(e);
        return false;
    });
}

void CMElement::Find(CString name, CMElementList& out, int depth, int exact) {
    WalkSubtree(this, depth, [&](CMElement* e) {
        if (e->IsNameMatch(name, exact))
            out.Add(e);
        return false;
    });
}

int CMElement::DeleteChild(int index, int deleteObject) {
    if (index < 0 || index >= m_children.GetSize())
        return FALSE;
    // Range is checked above so that the TRUE/FALSE result is meaningful; Remove would otherwise
    // ignore a bad index silently.
    m_children.Remove(index, deleteObject);
    return TRUE;
}

int CMElement::DeleteChild(CMElement* child, int deleteObject) {
    // Only the first slot holding the pointer is removed.
    const int index = m_children.Index(child);
    if (index < 0)
        return FALSE;
    return DeleteChild(index, deleteObject);
}

void CMElement::RemoveAll(int deleteObjects) {
    m_children.Clear(deleteObjects);
}

CMElement* CMElement::GetChild(int index) const {
    if (index < 0 || index >= m_children.GetSize())
        return nullptr;
    return m_children[index];
}

void CMElement::AddChild(CMElement* child) {
    // A linear search keeps the same pointer from being listed twice.
    if (m_children.Index(child) >= 0)
        return;
    m_children.Add(child);
}

BOOL CMElement::DoesChildExist(const CMElement* e) const {
    if (!e)
        return FALSE;
    // Depth -1 walks the whole subtree, and the element itself counts as a match.
    return WalkSubtree(this, -1, [&](const CMElement* x) { return x == e; }) != nullptr;
}

void CMElement::GetAllChildCount(int& n) const {
    WalkSubtree(this, -1, [&](const CMElement* x) {
        // The root is visited but excluded, so only descendants are added.
        n += x != this;
        return false;
    });
}

CMElement* CMElement::GetRoot() {
    CMElement* e = this;
    while (e->m_pParent)
        e = e->m_pParent;
    return e;
}

CMElement* CMElement::FindParent(const char* name, int exact) const {
    // Starts at the parent, so the element itself is never returned.
    for (CMElement* p = m_pParent; p; p = p->m_pParent) {
        if (p->IsNameMatch(name, exact))
            return p;
    }
    return nullptr;
}

CMElement* CMElement::FindParent(int id) const {
    for (CMElement* p = m_pParent; p; p = p->m_pParent) {
        if (p->m_nID == id)
            return p;
    }
    return nullptr;
}

CMElement* CMElement::FindParent(const CRuntimeClass* cls) const {
    if (!cls)
        return nullptr;
    for (CMElement* p = m_pParent; p; p = p->m_pParent) {
        if (p->IsKindOf(cls))
            return p;
    }
    return nullptr;
}
