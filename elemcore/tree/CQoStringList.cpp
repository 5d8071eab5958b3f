/*
 * Keeps an ordered array of strings and a read cursor, m_nCurPos, which GetString and Seek(text)
 * share: GetString reads at the cursor and advances it, while Seek(text) moves it to the next
 * string containing the text. Lookup and deletion by text go through GetIndex, which stops at the
 * first exact match. Assignment copies only the strings, and Serialize stores or loads them after
 * the base class, so the cursor keeps its value in both cases.
 */
#include "elemcore/tree/CQoStringList.h"

#include "elemcore/tree/StringArrayArchive.h"

IMPLEMENT_SERIAL(CQoStringList, CCmdTarget, VERSIONABLE_SCHEMA | 1)

CQoStringList::CQoStringList() = default;

CQoStringList::CQoStringList(unsigned n) {
    SetCount(n);
}

CQoStringList::~CQoStringList() = default;

CQoStringList& CQoStringList::operator=(const CQoStringList& other) {
    if (this == &other)
        return *this;
    Clear();
    m_items.Reserve(other.GetCount());
    for (const CString& s : other.m_items)
        m_items.Add(s);
    return *this;
}

void CQoStringList::Serialize(CArchive& ar) {
    CCmdTarget::Serialize(ar);
    if (ar.IsStoring())
        elemcore_detail::StoreStrings(ar, m_items);
    else
        elemcore_detail::LoadStrings(ar, m_items);
}

void CQoStringList::OnFinalRelease() {
    Clear();
    CCmdTarget::OnFinalRelease();
}

void CQoStringList::SetCount(unsigned n) {
    m_items.SetSize(static_cast<int>(n));
}

int CQoStringList::GetIndex(CString text) const {
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i] == text)
            return i;
    }
    return -1;
}

void CQoStringList::Delete(CString text) {
    const int index = GetIndex(std::move(text));
    if (index >= 0)
        m_items.RemoveAt(index);
}

void CQoStringList::Delete(unsigned index) {
    if (index >= static_cast<unsigned>(m_items.GetSize()))
        return;
    m_items.RemoveAt(static_cast<int>(index));
}

BOOL CQoStringList::GetString(CString& out) {
    const auto count = static_cast<unsigned>(m_items.GetSize());
    // A cursor set past the end through Seek(unsigned) is pulled back to the count here.
    if (m_nCurPos >= count) {
        m_nCurPos = count;
        return FALSE;
    }
    out = m_items[static_cast<int>(m_nCurPos++)];
    return TRUE;
}

int CQoStringList::Seek(CString text) {
    const auto count = static_cast<unsigned>(m_items.GetSize());
    if (m_nCurPos >= count)
        return -1;
    // With items "ab" and "xcd" and the cursor at 0, Seek("cd") stops at 1, and the next GetString
    // returns "xcd".
    for (unsigned i = m_nCurPos; i < count; ++i) {
        if (m_items[static_cast<int>(i)].Find(text) >= 0) {
            m_nCurPos = i;
            return static_cast<int>(i);
        }
    }
    m_nCurPos = count;
    return -1;
}
