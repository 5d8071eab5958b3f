#pragma once
#include "elemcore/Export.h"
#include "elemcore/QoArray.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/core/CArchive.h"
#include "platform/core/CString.h"

/// The ordered subsystem names of a data set or band function; a name's
/// position is the subsystem index the functions use. Duplicates and empty
/// names are allowed; comparisons are byte-wise and case-sensitive.
///
/// Runtime class "CQoSubsystemTable", schema 1 (versionable). Archive form:
/// the count as an int, then each name as a string.
///
/// Automation class "ElemCore.SubsystemTable"; a table made for a client is
/// destroyed by its last release.
class ELEMCORE_API CQoSubsystemTable : public CCmdTarget {
    DECLARE_SERIAL(CQoSubsystemTable)
    DECLARE_DISPATCH_MAP()
public:
    CQoSubsystemTable();
    ~CQoSubsystemTable() override;
    CQoSubsystemTable(const CQoSubsystemTable&) = delete;
    /// Empties this table, then adds the other's names in order.
    CQoSubsystemTable& operator=(const CQoSubsystemTable& other);

    /// Loading replaces the names; malformed data throws CArchiveException.
    void Serialize(CArchive& ar) override;
    /// Empties the table before the object goes with its last reference.
    void OnFinalRelease() override;

    int GetCount() const { return m_items.GetSize(); }
    /// The index must be valid.
    CString& At(int index) { return m_items[index]; }
    CString At(int index) const { return m_items[index]; }
    CString& operator[](int index) { return m_items[index]; }
    CString operator[](int index) const { return m_items[index]; }
    /// The names are contiguous from here; null when the table is empty.
    CString* GetDataPointer() { return m_items.GetData(); }

    /// Appends a copy; null is ignored.
    void Add(const char* name);
    void Append(const CQoSubsystemTable& other);
    /// Position of the first equal name, or -1 (also for null).
    int GetIndex(const char* name) const;
    int operator[](const char* name) const { return GetIndex(name); }
    /// Removes the first equal name, if any.
    void Delete(const char* name);
    /// Removes the name at `index`; an invalid index does nothing.
    void Delete(int index);
    /// Exchanges two names; invalid indices do nothing.
    void Swap(int i, int j);
    /// Ascending by byte order; equal names are not kept in order.
    void Sort();
    void Clear() { m_items.RemoveAll(); }

protected:
    // Automation members. Indices from 0 to count - 1; others raise error 3.
    long AutoGetCount();
    CString AutoGetItem(long index);
    void AutoSetItem(long index, const CString& name);
    void AutoAdd(const CString& name);
    void AutoDelete(const CString& name);
    void AutoDeleteAt(long index);
    void AutoDeleteAll();
    long AutoIndex(const CString& name);
    void AutoSwap(long i, long j);
    void AutoSort();

    CQoArray<CString, CString> m_items;
};
