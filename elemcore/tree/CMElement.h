#pragma once
#include <new>
#include <type_traits>

#include "elemcore/Export.h"
#include "elemcore/QoArray.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/CArchive.h"
#include "platform/core/CString.h"

class CMElement;

/// An ordered list of element pointers. The list never owns its elements:
/// destroying it leaves them alone, and only the operations with a delete
/// flag delete them (through their virtual destructor).
///
/// Runtime class "CMElementList": creatable, not persistent.
///
/// Automation class "ElemCore.ElementList". A list made for a client (by
/// name, or as the result of an element's "FindName2", "FindID2" or
/// "FindClass2") is the client's: its last release destroys the list, never
/// its elements. Elements handed out by the list carry one added reference.
class ELEMCORE_API CMElementList : public CCmdTarget {
    DECLARE_DYNCREATE(CMElementList)
    DECLARE_DISPATCH_MAP()
public:
    CMElementList();
    /// `n` null slots.
    explicit CMElementList(int n);
    ~CMElementList() override;
    CMElementList(const CMElementList&) = delete;
    CMElementList& operator=(const CMElementList&) = delete;

    int GetSize() const { return m_items.GetSize(); }
    /// Grows with null slots or shrinks; never deletes elements. A negative
    /// size empties the list.
    void SetSize(int n);
    /// Returns the new element's index.
    int Add(CMElement* element);
    /// Appends every pointer of `other` (which may be this list); returns the
    /// index of the first appended one, i.e. the old size.
    int Append(const CMElementList& other);
    /// Inserts before `index`; an index at or beyond the end extends the list
    /// with null slots so that the element lands at `index`. A negative index
    /// does nothing.
    void Insert(int index, CMElement* element);
    /// Deletes the element first when `deleteObject`, then closes the gap.
    /// An index out of range does nothing.
    void Remove(int index, int deleteObject);
    /// Deletes every non-null element when `deleteObjects`, then empties the
    /// list and frees its storage.
    void Clear(int deleteObjects);

    /// The slot at `index`; the index must be valid.
    CMElement*& At(int index) { return m_items[index]; }
    CMElement* At(int index) const { return m_items[index]; }
    CMElement*& operator[](int index) { return m_items[index]; }
    CMElement* operator[](int index) const { return m_items[index]; }
    /// First index holding `element`, or -1.
    int Index(const CMElement* element) const { return m_items.Find(element); }
    int operator[](const CMElement* element) const { return Index(element); }
    /// Exchanges two slots; out-of-range indices do nothing.
    void Swap(int i, int j);

    /// Makes room for `capacity` pointers without changing the size.
    void Reserve(int capacity) { m_items.Reserve(capacity); }
    CMElement* const* GetData() const { return m_items.GetData(); }
    CMElement* const* begin() const { return m_items.begin(); }
    CMElement* const* end() const { return m_items.end(); }

protected:
    // Automation members. Indices are checked (error 3); a slot may be null,
    // and reads of a null slot give null, 0 or "".
    long AutoGetSize();
    /// A negative size raises error 2.
    void AutoSetSize(long size);
    void AutoAdd(const VARIANT& element);
    /// `index` from 0 to the size.
    void AutoInsert(long index, const VARIANT& element);
    void AutoAppend(const VARIANT& list);
    /// With `deleteObject` the element is deleted, after being taken out of
    /// its parent's children, and slots of this list that held it or an
    /// element of its subtree become null: no pointer to it is left behind.
    void AutoRemove(long index, const VARIANT& deleteObject);
    /// With `deleteObjects` every listed element is taken out of its parent's
    /// children first and then deleted once, however often or deep it is
    /// listed.
    void AutoRemoveAll(const VARIANT& deleteObjects);
    void AutoSwap(long i, long j);
    IDispatch* AutoGetItem(long index);
    /// Replaces the pointer; the old element is not deleted.
    void AutoSetItem(long index, const VARIANT& element);
    long AutoGetItemID(long index);
    /// Writing through a null slot raises error 3.
    void AutoSetItemID(long index, long id);
    CString AutoGetItemName(long index);
    void AutoSetItemName(long index, const CString& name);
    IDispatch* AutoGetItemParent(long index);

    CQoPtrArray<CMElement> m_items;

private:
    /// The element at a checked index (error 3 naming argument 1).
    CMElement* CheckedAt(long index) const;
};

/// A named node of the model tree. An element owns its children and deletes
/// them when it is destroyed; the parent pointer is a plain back link.
///
/// Runtime class "CMElement", schema 101 (versionable); the default creation
/// gives the name "", no parent and the id -1.
///
/// Name rule of the searches: with `exact` non-zero the whole name must equal
/// the text, ASCII letters compared without case (every other byte as it is);
/// with `exact` 0 the text must occur in the name, byte-wise and
/// case-sensitively. Depth rule: the element itself is examined, then each
/// child with `depth - 1` unless `depth` is 0; a negative depth reaches the
/// whole subtree. Matches come in pre-order. The searches and the other
/// walks of a subtree iterate, so a tree of any depth is safe; a search
/// started on an element walks its subtree itself, without calling the
/// descendants' search operations. Serialising (and so `Duplicate`) refuses
/// trees nested deeper than CArchive::kMaxObjectDepth (4000) levels with
/// CArchiveException: such a tree could not be loaded again.
///
/// Archive form (`Serialize`): level marker (byte 0x65, see
/// `SerializeLevelMarker`), name, id (int), child count (int), canEditName
/// (int), canDelete (int), then one object reference per child.
///
/// Automation class "ElemCore.Element". An element's life is governed by its
/// tree: every element handed to a client carries one added reference, and
/// a client's release never destroys it. The exception is an element made
/// for a client (created by name, or by "Duplicate") that has not been given
/// to a tree by "Add" or "MoveChild": it is the client's, and its last
/// release destroys it with its subtree.
class ELEMCORE_API CMElement : public CCmdTarget {
    DECLARE_SERIAL(CMElement)
    DECLARE_DISPATCH_MAP()
public:
    /// Does not add the element to `parent`'s children; callers building a
    /// tree call `parent->AddChild` as well.
    explicit CMElement(CString name = CString(), CMElement* parent = nullptr, int id = -1);
    /// Destroys the whole subtree, one element after another: no depth of
    /// tree exhausts the stack.
    ~CMElement() override;
    CMElement(const CMElement&) = delete;
    CMElement& operator=(const CMElement&) = delete;

    /// Loading throws CArchiveException on malformed data after telling the
    /// user (string 11614 with the element's name); storing failures are told
    /// with string 11615 and thrown as well. The user is told once per
    /// failure, by the innermost element, however deep the failure happened.
    /// Loading appends to the existing children. After each child stored or
    /// loaded, the serialisation message (when set) goes to the main window
    /// with wParam = MAKELONG(child index, child count), lParam = the child.
    void Serialize(CArchive& ar) override;

    /// Reparents `child` (which must have a parent other than this element)
    /// to this element: sets its parent, appends it, and removes it from the
    /// old parent's children. Returns the old parent's DeleteChild result, or
    /// FALSE (nothing changed) for a root or a child of this element.
    virtual int MoveChild(CMElement* child);
    /// A deep copy made through a memory archive; the caller owns it. Its
    /// parent is `parent`, or this element's parent when null; it is not
    /// added to any children list. Throws CArchiveException as Serialize does.
    virtual CMElement* Duplicate(CMElement* parent);
    /// Exchange sorts of the children: by id, ties by name; by name. Names
    /// compare byte-wise (case-sensitive); equal keys are not kept in order.
    virtual void SortByID();
    virtual void SortByName();
    /// Turns `name` into one that neither this element nor any direct child
    /// carries (whole-name rule): "name", "name~1", "name~2", ...
    /// Call it on the future parent.
    virtual void InquireName(CString& name);
    /// Same as InquireName.
    virtual void GetUniqueName(CString& name);
    /// Replaces every non-overlapping occurrence in the name, left to right;
    /// TRUE if there was one. An empty or null `oldText` replaces nothing.
    virtual int ReplaceName(const char* oldText, const char* newText);
    /// First match in pre-order (see the depth rule), or null.
    virtual CMElement* FindOne(const CRuntimeClass* cls, int depth);
    virtual CMElement* FindOne(int id, int depth);
    virtual CMElement* FindOne(CString name, int depth, int exact);
    /// First matching direct child, or null; never the element itself.
    virtual CMElement* FindOneChild(const CRuntimeClass* cls) const;
    virtual CMElement* FindOneChild(int id) const;
    virtual CMElement* FindOneChild(const char* name, int exact) const;
    /// Appends every match in pre-order to `out` (not cleared, duplicates kept).
    virtual void Find(const CRuntimeClass* cls, CMElementList& out, int depth);
    virtual void Find(int id, CMElementList& out, int depth);
    virtual void Find(CString name, CMElementList& out, int depth, int exact);
    /// Removes the child at `index` (deleting it when `deleteObject`); FALSE
    /// for an index out of range. The child's parent pointer is left as it is.
    virtual int DeleteChild(int index, int deleteObject);
    /// Removes the first slot holding `child`; FALSE when it is not a child.
    virtual int DeleteChild(CMElement* child, int deleteObject);
    /// Empties the children, deleting each when `deleteObjects`.
    virtual void RemoveAll(int deleteObjects);

    CString GetName() const { return m_strName; }
    void SetName(CString name) { m_strName = std::move(name); }
    int GetID() const { return m_nID; }
    void SetID(int id) { m_nID = id; }
    CMElement* GetParent() const { return m_pParent; }
    /// Sets the pointer only; no children list changes.
    void SetParent(CMElement* parent) { m_pParent = parent; }
    /// Stored and persisted attributes; no element operation enforces them.
    void CanEditName(int can) { m_bCanEditName = can; }
    BOOL CanEditName() const { return m_bCanEditName; }
    void CanDelete(int can) { m_bCanDelete = can; }
    BOOL CanDelete() const { return m_bCanDelete; }

    int GetChildCount() const { return m_children.GetSize(); }
    /// Null when `index` is out of range.
    CMElement* GetChild(int index) const;
    /// The children in order (not owned by the caller).
    const CMElementList& GetChildren() const { return m_children; }
    /// Appends `child` unless that pointer is already a child. The element
    /// takes ownership; the child's parent pointer is not changed.
    void AddChild(CMElement* child);
    /// TRUE when `e` is this element or lies anywhere below it.
    BOOL DoesChildExist(const CMElement* e) const;
    /// Adds the number of all descendants (not the element itself) to `n`.
    void GetAllChildCount(int& n) const;
    CMElement* GetRoot();
    /// The nearest ancestor that matches (never the element itself), or null.
    CMElement* FindParent(const char* name, int exact) const;
    CMElement* FindParent(int id) const;
    CMElement* FindParent(const CRuntimeClass* cls) const;

    /// Whole-name or substring match of the name rule above.
    BOOL IsNameMatch(const char* name, int exact) const;

    /// Destroys the element only when it is still a client's (see the class
    /// comment); otherwise its tree keeps it.
    void OnFinalRelease() override;
    /// The creation function of element classes created by automation class
    /// name (IMPLEMENT_ELEMENT_OLECREATE): a new `T` that belongs to the
    /// client until it is given to a tree; null when memory runs out.
    template <class T> static CCmdTarget* CreateForClient() {
        static_assert(std::is_base_of_v<CMElement, T>, "elements only");
        T* element = new (std::nothrow) T;
        if (element)
            static_cast<CMElement*>(element)->m_bOwnedByClient = TRUE;
        return element;
    }
    /// TRUE while the element belongs to the client it was made for.
    BOOL IsOwnedByClient() const { return m_bOwnedByClient; }

    /// The window message sent to the main window after each child stored or
    /// loaded; 0 (the start value) sends nothing.
    static void SetSerializeMessageID(UINT id);
    static void ResetSerializeMessageID();
    static UINT GetSerializeMessageID();

protected:
    /// The level marker of one class's portion of the archive. Storing writes
    /// the byte 0x65 when the most-derived class's schema is 101 or more.
    /// Loading consumes one byte (unchecked) when the schema recorded for the
    /// object being read is 101 or more; when no schema is recorded (the
    /// object's Serialize was called directly) the class's own schema
    /// decides, as it did when storing. Derived classes that carry a marker
    /// call this at the start of their own fields, after the base's Serialize.
    void SerializeLevelMarker(CArchive& ar) const;

    // Automation members. Optional arguments are VARIANTs; an omitted one
    // takes the default named, one that does not convert raises error 5.
    // Elements go out with one added reference, null when there is none.
    CString AutoGetName();
    void AutoSetName(const CString& name);
    long AutoGetID();
    void AutoSetID(long id);
    IDispatch* AutoGetParent();
    long AutoGetChildCount();
    CString AutoGetClassName();
    /// `depth` -1, `exact` TRUE by default.
    IDispatch* AutoFindOneName(const CString& name, const VARIANT& depth, const VARIANT& exact);
    IDispatch* AutoFindOneID(long id, const VARIANT& depth);
    /// Appends to `list` (a CMElementList: error 4 when null, 5 otherwise)
    /// and returns its size.
    long AutoFindName(const CString& name, const VARIANT& list, const VARIANT& depth,
                      const VARIANT& exact);
    long AutoFindID(long id, const VARIANT& list, const VARIANT& depth);
    /// A new list that the client owns (error 1 when it cannot be made).
    IDispatch* AutoFindName2(const CString& name, const VARIANT& depth, const VARIANT& exact);
    IDispatch* AutoFindID2(long id, const VARIANT& depth);
    /// `which` is a child index when it is an integer, else an element;
    /// `deleteObject` TRUE by default.
    BOOL AutoRemove(const VARIANT& which, const VARIANT& deleteObject);
    void AutoSortByID();
    void AutoSortByName();
    /// AddChild; the element stops being a client's, and its parent pointer
    /// names this element (unlike AddChild's). Error 5 for anything
    /// but an element, this element or one of its ancestors included (that
    /// would close a loop in the tree), and for an element that already
    /// belongs to a tree other than as a child of this one (it would have two
    /// owners): "MoveChild" moves an element between parents.
    void AutoAdd(const VARIANT& element);
    /// `deleteObjects` TRUE by default.
    void AutoRemoveAll(const VARIANT& deleteObjects);
    IDispatch* AutoChild(long index);
    /// The copy goes out without an added reference: the client owns it
    /// until it gives it to a tree.
    IDispatch* AutoDuplicate(const VARIANT& parent);
    BOOL AutoMoveChild(const VARIANT& element);
    BOOL AutoGetCanEditName();
    void AutoSetCanEditName(bool can);
    BOOL AutoGetCanRemove();
    void AutoSetCanRemove(bool can);
    /// Class names are looked up among the registered classes, exactly;
    /// an unknown one raises error 2.
    IDispatch* AutoFindOneClass(const CString& className, const VARIANT& depth);
    long AutoFindClass(const CString& className, const VARIANT& list, const VARIANT& depth);
    IDispatch* AutoFindClass2(const CString& className, const VARIANT& depth);
    IDispatch* AutoGetRoot();
    IDispatch* AutoFindParentName(const CString& name);
    IDispatch* AutoFindParentID(long id);
    IDispatch* AutoFindParentClass(const CString& className);

    CMElementList m_children;
    int m_nID;
    CString m_strName;
    CMElement* m_pParent;
    BOOL m_bCanEditName = FALSE;
    BOOL m_bCanDelete = FALSE;

private:
    void SerializeFields(CArchive& ar);
    static UINT s_nSerializeMessageID;

    /// Set for an element made for a client; cleared when a tree takes it.
    BOOL m_bOwnedByClient = FALSE;
};

/// Registers an element class (derived from CMElement, with a default
/// constructor) for creation by automation class name; the element made
/// belongs to the client until it is given to a tree:
/// IMPLEMENT_ELEMENT_OLECREATE(CMElement, "ElemCore.Element",
/// "{75706A41-45B9-4517-9F4E-05F8722787E4}").
#define IMPLEMENT_ELEMENT_OLECREATE(class_name, progId, clsidText)                                 \
    static_assert(std::is_base_of_v<CMElement, class_name>, "element classes only");               \
    static const COleObjectFactory _trov_olecreate_##class_name(                                   \
        &CMElement::CreateForClient<class_name>, RUNTIME_CLASS(class_name), progId,                \
        GuidLiteral(clsidText), TROV_REGISTER_AS_PROGRAM);
