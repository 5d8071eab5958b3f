// The automation side of the subsystem table and the string list: their
// dispatch maps, members and creation by automation class name.
#include "elemcore/tree/AutomationArgs.h"
#include "elemcore/tree/CQoStringList.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/automation/OleObjectFactory.h"

IMPLEMENT_OLECREATE(CQoSubsystemTable, "ElemCore.SubsystemTable",
                    "{8F43A840-C9E3-4227-B23E-87806DA36B59}")
IMPLEMENT_OLECREATE(CQoStringList, "ElemCore.StringList", "{BEDEE646-E432-4536-AA43-8C0D3B6A7481}")

// The order of the entries fixes the members' ids.
IMPLEMENT_DISPATCH_MAP(CQoSubsystemTable, CCmdTarget, "{AA26FF3D-55E2-4BD4-B227-CADFA7FF5D31}") {
    return {
        DispProperty<&CQoSubsystemTable::AutoGetCount>("Count"),
        DispIndexedProperty<&CQoSubsystemTable::AutoGetItem, &CQoSubsystemTable::AutoSetItem>(
            "Item"),
        DispMethod<&CQoSubsystemTable::AutoAdd>("Add"),
        DispMethod<&CQoSubsystemTable::AutoDelete>("Delete"),
        DispMethod<&CQoSubsystemTable::AutoDeleteAt>("DeleteAt"),
        DispMethod<&CQoSubsystemTable::AutoDeleteAll>("DeleteAll"),
        DispMethod<&CQoSubsystemTable::AutoIndex>("Index"),
        DispMethod<&CQoSubsystemTable::AutoSwap>("Swap"),
        DispMethod<&CQoSubsystemTable::AutoSort>("Sort"),
    };
}

IMPLEMENT_DISPATCH_MAP(CQoStringList, CCmdTarget, "{DC4F8652-230C-4492-B180-BD154A15C448}") {
    return {
        DispProperty<&CQoStringList::AutoGetPos, &CQoStringList::AutoSetPos>("Pos"),
        DispProperty<&CQoStringList::AutoGetCount>("Count"),
        DispMethod<&CQoStringList::AutoAdd>("Add"),
        DispMethod<&CQoStringList::AutoDelete>("Delete"),
        DispMethod<&CQoStringList::AutoDeleteAt>("DeleteAt"),
        DispMethod<&CQoStringList::AutoDeleteAll>("DeleteAll"),
        DispMethod<&CQoStringList::AutoSeekToBegin>("SeekToBegin"),
        DispMethod<&CQoStringList::AutoSeekTo>("SeekTo").Returning(VT_BOOL),
        DispMethod<&CQoStringList::AutoGetString>("GetString").Returning(VT_BOOL),
        DispIndexedProperty<&CQoStringList::AutoGetAt, &CQoStringList::AutoSetAt>("At"),
    };
}

namespace {

// Raises error 3 naming `position` unless 0 <= index < count (or <= count
// when `countAllowed`).
void CheckIndex(long index, int count, int position, bool countAllowed = false) {
    // With a count of 3, indices 0 to 2 pass, 3 passes only when countAllowed, and -1 or 4 always
    // fail; with an empty list, only index 0 with countAllowed passes.
    if (index < 0 || index > count || (index == count && !countAllowed))
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, position);
}

// The string a by-reference argument can receive, or null: a referenced
// BSTR, or the variant a chain of variant references ends in.
BSTR* StringTarget(VARIANT& out, VARIANT** variant) {
    *variant = nullptr;
    VARIANT* v = &out;
    // Follows each by-reference variant to the one it points at; a null reference ends the search
    // with no target.
    while (v->vt == (VT_BYREF | VT_VARIANT)) {
        if (!v->pvarVal)
            return nullptr;
        v = v->pvarVal;
    }
    // A referenced BSTR is written in place, so `variant` stays null and the caller frees the old
    // string itself.
    if (v->vt == (VT_BYREF | VT_BSTR))
        return v->pbstrVal;
    // At least one reference was followed, so the final variant becomes the target whatever its
    // type, and it is reported so the caller clears it first; an `out` that is not a reference at
    // all gives null.
    if (v != &out) {
        *variant = v;
        return &v->bstrVal;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// CQoSubsystemTable

long CQoSubsystemTable::AutoGetCount() {
    return GetCount();
}

CString CQoSubsystemTable::AutoGetItem(long index) {
    // Without countAllowed the index must be below the count, so an empty table rejects every
    // index.
    CheckIndex(index, GetCount(), 1);
    return m_items[static_cast<int>(index)];
}

void CQoSubsystemTable::AutoSetItem(long index, const CString& name) {
    CheckIndex(index, GetCount(), 1);
    m_items[static_cast<int>(index)] = name;
}

void CQoSubsystemTable::AutoAdd(const CString& name) {
    Add(name.GetString());
}

void CQoSubsystemTable::AutoDelete(const CString& name) {
    Delete(name.GetString());
}

void CQoSubsystemTable::AutoDeleteAt(long index) {
    CheckIndex(index, GetCount(), 1);
    Delete(static_cast<int>(index));
}

void CQoSubsystemTable::AutoDeleteAll() {
    Clear();
}

long CQoSubsystemTable::AutoIndex(const CString& name) {
    return GetIndex(name.GetString());
}

void CQoSubsystemTable::AutoSwap(long i, long j) {
    CheckIndex(i, GetCount(), 1);
    // Each index is checked on its own, so the error names which argument was out of range.
    CheckIndex(j, GetCount(), 2);
    Swap(static_cast<int>(i), static_cast<int>(j));
}

void CQoSubsystemTable::AutoSort() {
    Sort();
}

// ---------------------------------------------------------------------------
// CQoStringList

long CQoStringList::AutoGetPos() {
    return static_cast<long>(m_nCurPos);
}

void CQoStringList::AutoSetPos(long pos) {
    // The cursor may equal the count, meaning nothing is left to read; GetString then returns
    // FALSE.
    CheckIndex(pos, GetCount(), 1, true);
    Seek(static_cast<unsigned>(pos));
}

long CQoStringList::AutoGetCount() {
    return GetCount();
}

void CQoStringList::AutoAdd(const CString& text) {
    Add(text);
}

void CQoStringList::AutoDelete(const CString& text) {
    Delete(text);
}

void CQoStringList::AutoDeleteAt(long index) {
    // The count passes this check and Delete(unsigned) ignores it, so that index deletes nothing.
    CheckIndex(index, GetCount(), 1, true);
    Delete(static_cast<unsigned>(index));
}

void CQoStringList::AutoDeleteAll() {
    Clear();
}

void CQoStringList::AutoSeekToBegin() {
    SeekToBegin();
}

BOOL CQoStringList::AutoSeekTo(const CString& text) {
    // Seek leaves the cursor on the match or at the count; only whether a match was found is
    // returned.
    return Seek(text) >= 0;
}

BOOL CQoStringList::AutoGetString(VARIANT& out) {
    VARIANT* variant = nullptr;
    BSTR* target = StringTarget(out, &variant);
    // The type error is raised before GetString runs, so a bad argument leaves the cursor where it
    // was.
    if (!target)
        QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, 1);
    CString text;
    // At the end of the list `out` is left untouched.
    if (!GetString(text))
        return FALSE;
    BSTR value = AfxAllocBSTR(text.view());
    // A variant target is cleared first, releasing whatever it held, then takes the new string; a
    // BSTR target has its old string freed and replaced, so either way `out` now holds `value`.
    if (variant) {
        VariantClear(variant);
        variant->vt = VT_BSTR;
        variant->bstrVal = value;
    } else {
        SysFreeString(*target);
        *target = value;
    }
    return TRUE;
}

CString CQoStringList::AutoGetAt(long index) {
    CheckIndex(index, GetCount(), 1);
    // Reading is checked against count - 1, unlike Pos and DeleteAt, which also accept the count.
    return m_items[static_cast<int>(index)];
}

void CQoStringList::AutoSetAt(long index, const CString& text) {
    CheckIndex(index, GetCount(), 1);
    m_items[static_cast<int>(index)] = text;
}
