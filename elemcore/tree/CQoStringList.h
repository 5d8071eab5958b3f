#pragma once
#include "elemcore/Export.h"
#include "elemcore/QoArray.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/core/CArchive.h"
#include "platform/core/CString.h"

/// A list of strings with a read cursor for sequential reading and substring
/// search. Comparisons are byte-wise and case-sensitive.
///
/// Runtime class "CQoStringList", schema 1 (versionable). Archive form: the
/// count as an int, then each string; the cursor is not stored and keeps its
/// value when loading.
///
/// Automation class "ElemCore.StringList"; a list made for a client is
/// destroyed by its last release.
class ELEMCORE_API CQoStringList : public CCmdTarget {
    DECLARE_SERIAL(CQoStringList)
    DECLARE_DISPATCH_MAP()
public:
    CQoStringList();
    /// `n` empty strings.
    explicit CQoStringList(unsigned n);
    ~CQoStringList() override;
    CQoStringList(const CQoStringList&) = delete;
    /// Empties this list, then adds the other's strings; the cursor stays.
    CQoStringList& operator=(const CQoStringList& other);

    /// Loading replaces the strings; malformed data throws CArchiveException.
    void Serialize(CArchive& ar) override;
    /// Empties the list before the object goes with its last reference.
    void OnFinalRelease() override;

    int GetCount() const { return m_items.GetSize(); }
    /// Grows with empty strings or drops the trailing ones.
    void SetCount(unsigned n);
    /// The index must be below the count.
    CString& At(unsigned index) { return m_items[int(index)]; }
    CString At(unsigned index) const { return m_items[int(index)]; }
    CString& operator[](unsigned index) { return m_items[int(index)]; }
    CString operator[](unsigned index) const { return m_items[int(index)]; }
    void Add(CString text) { m_items.Add(std::move(text)); }
    void Clear() { m_items.RemoveAll(); }

    /// Position of the first equal string, or -1.
    int GetIndex(CString text) const;
    int operator[](CString text) const { return GetIndex(std::move(text)); }
    /// Removes the first equal string, if any.
    void Delete(CString text);
    /// Removes the string at `index` when it is below the count.
    void Delete(unsigned index);

    unsigned GetCurPos() const { return m_nCurPos; }
    /// Sets the cursor without checking it.
    void Seek(unsigned pos) { m_nCurPos = pos; }
    void SeekToBegin() { m_nCurPos = 0; }
    /// Copies the string at the cursor and advances; FALSE (cursor set to the
    /// count) when the cursor is at or past the end.
    BOOL GetString(CString& out);
    /// From the cursor on, the first string containing `text`: the cursor
    /// stops on it and its position is returned. Otherwise the cursor ends at
    /// the count and the result is -1.
    int Seek(CString text);

protected:
    // Automation members; index checks raise error 3.
    long AutoGetPos();
    /// The cursor, from 0 to the count.
    void AutoSetPos(long pos);
    long AutoGetCount();
    void AutoAdd(const CString& text);
    void AutoDelete(const CString& text);
    /// `index` from 0 to the count; the count deletes nothing.
    void AutoDeleteAt(long index);
    void AutoDeleteAll();
    void AutoSeekToBegin();
    BOOL AutoSeekTo(const CString& text);
    /// `out` must be a reference to a string or to a variant (error 5
    /// otherwise, the cursor unmoved); on TRUE it receives the string.
    BOOL AutoGetString(VARIANT& out);
    /// `index` from 0 to count - 1.
    CString AutoGetAt(long index);
    void AutoSetAt(long index, const CString& text);

    CQoArray<CString, CString> m_items;
    unsigned m_nCurPos = 0;
};
