/*
 * Implements the string list over a std::list<CString>, handing its iterators out as opaque
 * POSITION values by bit-casting. A null POSITION means "no element": FromPos maps null to end(),
 * and the navigation methods return null instead of a position for end(). std::list iterators
 * survive insertions and the erasure of other elements, so a POSITION stays usable until its own
 * element is removed. Serialize writes a count followed by each string, and on loading it appends
 * that many strings.
 */
#include "platform/core/CStringList.h"

#include <bit>
#include <type_traits>

#include "platform/core/CArchive.h"

// A POSITION is the list iterator itself, carried as an opaque pointer. The
// iterator of std::list is one node pointer in every implementation in use.
static_assert(sizeof(std::list<CString>::iterator) == sizeof(POSITION));
static_assert(std::is_trivially_copyable_v<std::list<CString>::iterator>);

// The CObject base is default-built; only the strings are copied.
CStringList::CStringList(const CStringList& other) : CObject(), m_list(other.m_list) {}

CStringList& CStringList::operator=(const CStringList& other) {
    if (this != &other)
        m_list = other.m_list;
    return *this;
}

CStringList::~CStringList() = default;

POSITION CStringList::ToPos(Node it) {
    return std::bit_cast<POSITION>(it);
}

CStringList::Node CStringList::FromPos(POSITION pos) const {
    if (!pos)
        return m_list.end();
    return std::bit_cast<Node>(pos);
}

POSITION CStringList::AddHead(const CString& s) {
    m_list.push_front(s);
    return ToPos(m_list.begin());
}

POSITION CStringList::AddTail(const CString& s) {
    m_list.push_back(s);
    return ToPos(std::prev(m_list.end()));
}

void CStringList::AddTail(const CStringList& other) {
    std::list<CString> copy(other.m_list); // `other` may be this list
    // splice relinks the copied nodes without copying the strings again.
    m_list.splice(m_list.end(), copy);
}

POSITION CStringList::InsertBefore(POSITION pos, const CString& s) {
    // A null position inserts at the head, while InsertAfter with null appends at the tail.
    if (!pos)
        return AddHead(s);
    return ToPos(m_list.insert(FromPos(pos), s));
}

POSITION CStringList::InsertAfter(POSITION pos, const CString& s) {
    if (!pos)
        return AddTail(s);
    // std::list::insert places before its iterator, so inserting after pos uses the next one.
    return ToPos(m_list.insert(std::next(FromPos(pos)), s));
}

// The list must not be empty, since front() and pop_front() on an empty std::list are undefined;
// RemoveTail has the same rule.
CString CStringList::RemoveHead() {
    CString s = std::move(m_list.front());
    m_list.pop_front();
    return s;
}

CString CStringList::RemoveTail() {
    CString s = std::move(m_list.back());
    m_list.pop_back();
    return s;
}

void CStringList::RemoveAt(POSITION pos) {
    if (pos)
        m_list.erase(FromPos(pos));
}

POSITION CStringList::GetHeadPosition() const {
    return m_list.empty() ? nullptr : ToPos(m_list.begin());
}

POSITION CStringList::GetTailPosition() const {
    return m_list.empty() ? nullptr : ToPos(std::prev(m_list.end()));
}

// Returns the element at pos and advances pos, which becomes null after the last element; the
// usual loop runs while pos is non-null.
CString& CStringList::GetNext(POSITION& pos) {
    Node it = FromPos(pos);
    Node next = std::next(it);
    pos = next == m_list.end() ? nullptr : ToPos(next);
    return *it;
}

const CString& CStringList::GetNext(POSITION& pos) const {
    // The element is only read through the non-const overload, so casting away const does not
    // change it.
    return const_cast<CStringList*>(this)->GetNext(pos);
}

CString& CStringList::GetPrev(POSITION& pos) {
    Node it = FromPos(pos);
    // Moving back from the head sets pos to null.
    pos = it == m_list.begin() ? nullptr : ToPos(std::prev(it));
    return *it;
}

CString& CStringList::GetAt(POSITION pos) {
    return *FromPos(pos);
}

const CString& CStringList::GetAt(POSITION pos) const {
    return *FromPos(pos);
}

void CStringList::SetAt(POSITION pos, const CString& s) {
    *FromPos(pos) = s;
}

POSITION CStringList::Find(const char* s, POSITION startAfter) const {
    // The search begins at the element after startAfter, and a null s matches empty strings.
    // Comparison uses view(), so bytes after an embedded NUL count too.
    Node it = startAfter ? std::next(FromPos(startAfter)) : m_list.begin();
    std::string_view wanted(s ? s : "");
    for (; it != m_list.end(); ++it)
        if (it->view() == wanted)
            return ToPos(it);
    return nullptr;
}

POSITION CStringList::FindIndex(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    auto it = m_list.begin();
    // Walks from the head, so the cost grows with the index.
    std::advance(it, index);
    return ToPos(it);
}

void CStringList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD(m_list.size()));
        for (const CString& s : m_list)
            ar << s;
    } else {
        // Loaded strings are appended after any already in the list; it is not cleared first.
        DWORD count = ar.ReadCount();
        ar.EnsureAvailable(count); // each string takes at least one byte
        for (DWORD i = 0; i < count; ++i) {
            CString s;
            ar >> s;
            m_list.push_back(std::move(s));
        }
    }
}
