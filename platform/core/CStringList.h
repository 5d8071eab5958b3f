#pragma once
#include <list>

#include "platform/Export.h"
#include "platform/core/CObject.h"
#include "platform/core/CString.h"

class CArchive;

/// Opaque iterator of the framework's lists; null means "past the end".
struct __POSITION;
using POSITION = __POSITION*;

/// An ordered list of strings walked with POSITION values. A POSITION stays
/// valid until its own element is removed.
///
/// Archive form: the count (count encoding), then each string.
class PLATFORM_API CStringList : public CObject {
public:
    CStringList() = default;
    CStringList(const CStringList& other);
    CStringList& operator=(const CStringList& other);
    ~CStringList() override;

    int GetCount() const { return static_cast<int>(m_list.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_list.empty(); }

    POSITION AddHead(const CString& s);
    POSITION AddTail(const CString& s);
    void AddTail(const CStringList& other);
    POSITION InsertBefore(POSITION pos, const CString& s);
    POSITION InsertAfter(POSITION pos, const CString& s);
    CString RemoveHead();
    CString RemoveTail();
    void RemoveAt(POSITION pos);
    void RemoveAll() { m_list.clear(); }

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    /// Returns the element at `pos` and moves `pos` to the next (null at the end).
    CString& GetNext(POSITION& pos);
    const CString& GetNext(POSITION& pos) const;
    CString& GetPrev(POSITION& pos);
    CString& GetAt(POSITION pos);
    const CString& GetAt(POSITION pos) const;
    void SetAt(POSITION pos, const CString& s);
    const CString& GetHead() const { return m_list.front(); }
    const CString& GetTail() const { return m_list.back(); }

    /// First position at or after `startAfter` (exclusive; null = from the
    /// head) whose string equals `s` byte for byte; null when none.
    POSITION Find(const char* s, POSITION startAfter = nullptr) const;
    /// The position of the 0-based `index`, or null.
    POSITION FindIndex(int index) const;

    void Serialize(CArchive& ar) override;

private:
    using Node = std::list<CString>::iterator;
    static POSITION ToPos(Node it);
    Node FromPos(POSITION pos) const;
    mutable std::list<CString> m_list;
};
