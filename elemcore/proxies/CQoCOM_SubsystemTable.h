#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOMObject.h"
#include "platform/core/CString.h"

/// A host subsystem table: ordered subsystem names whose positions are the
/// subsystem indices of the band functions. Indices are 0-based. See
/// CQoCOMObject for binding and errors.
class ELEMCORE_API CQoCOM_SubsystemTable : public CQoCOMObject {
public:
    int GetCount() const;
    CString GetItem(int index) const;
    void SetItem(int index, const char* name);
    void Add(const char* name);
    /// Removes the first entry equal to `name`.
    void Delete(const char* name);
    /// Removes the entry at `index`.
    void Delete(int index);
    void DeleteAll();
    /// The position of `name`, or -1 when the table has none.
    int GetIndex(const char* name) const;
    void Swap(int i, int j);
    void Sort();
};
