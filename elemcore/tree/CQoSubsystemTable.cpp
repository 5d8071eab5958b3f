/*
 * Keeps an ordered list of name strings in one array member, where a name's position is its index,
 * with lookup, removal, swapping and sorting. Serialize writes the base class first and then hands
 * the array to the shared string store and load helpers. Assignment and Append copy name by name.
 * Loading and assignment both empty the array before filling it, so old and new names never mix.
 */
#include "elemcore/tree/CQoSubsystemTable.h"

#include "elemcore/tree/StringArrayArchive.h"

IMPLEMENT_SERIAL(CQoSubsystemTable, CCmdTarget, VERSIONABLE_SCHEMA | 1)

CQoSubsystemTable::CQoSubsystemTable() = default;
CQoSubsystemTable::~CQoSubsystemTable() = default;

// Without the self check, Clear would empty both sides before Append read them, and the table
// would end up empty.
CQoSubsystemTable& CQoSubsystemTable::operator=(const CQoSubsystemTable& other) {
    if (this == &other)
        return *this;
    Clear();
    Append(other);
    return *this;
}

void CQoSubsystemTable::Serialize(CArchive& ar) {
    CCmdTarget::Serialize(ar);
    if (ar.IsStoring())
        elemcore_detail::StoreStrings(ar, m_items);
    else
        elemcore_detail::LoadStrings(ar, m_items);
}

// The names are emptied first because the base call comes last: in the automation base class it
// ends the object's life.
void CQoSubsystemTable::OnFinalRelease() {
    Clear();
    CCmdTarget::OnFinalRelease();
}

void CQoSubsystemTable::Add(const char* name) {
    if (!name)
        return;
    // The array grows by at most 1024 names a step, which makes a long table
    // read name by name quadratic; doubling from there keeps it linear.
    const int count = GetCount();
    // The reserve fires only at powers of two from 1024 up. At 1024 names the next Add reserves
    // 2048, and at 2048 it reserves 4096. At 1500 names nothing is reserved.
    if (count >= 1024 && (count & (count - 1)) == 0)
        m_items.Reserve(2 * count);
    m_items.Add(CString(name));
}

void CQoSubsystemTable::Append(const CQoSubsystemTable& other) {
    // `other` may be this table: take the count first.
    const int n = other.GetCount();
    // Room for both counts is reserved before copying. Appending a 3-name table to itself reserves
    // 6 and adds the original 3 names once.
    m_items.Reserve(GetCount() + n);
    for (int i = 0; i < n; ++i)
        m_items.Add(CString(other.m_items[i]));
}

int CQoSubsystemTable::GetIndex(const char* name) const {
    if (!name)
        return -1;
    // This is a linear scan with a case-sensitive Compare, so among duplicate names the lowest
    // index wins.
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i].Compare(name) == 0)
            return i;
    }
    return -1;
}

void CQoSubsystemTable::Delete(const char* name) {
    // A missing name gives -1, which the index overload ignores.
    Delete(GetIndex(name));
}

void CQoSubsystemTable::Delete(int index) {
    if (index < 0 || index >= m_items.GetSize())
        return;
    m_items.RemoveAt(index);
}

void CQoSubsystemTable::Swap(int i, int j) {
    const int n = m_items.GetSize();
    if (i < 0 || j < 0 || i >= n || j >= n)
        return;
    m_items.SwapAt(i, j);
}

void CQoSubsystemTable::Sort() {
    const int n = m_items.GetSize();
    // This is an exchange sort with a quadratic number of compares. Each pass leaves the smallest
    // remaining name at i. For "c","a","b": i=0 swaps c and a to give a,c,b; i=1 swaps c and b to
    // give a,b,c.
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (m_items[i].Compare(m_items[j]) > 0)
                m_items.SwapAt(i, j);
        }
    }
}
