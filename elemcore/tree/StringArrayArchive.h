#pragma once
// Archive form shared by the subsystem table and the string list: an int
// count, then the strings. Internal to the library.
#include "elemcore/QoArray.h"
#include "platform/core/CArchive.h"
#include "platform/core/CString.h"

namespace elemcore_detail {

inline void StoreStrings(CArchive& ar, const CQoArray<CString, CString>& items) {
    ar << items.GetSize();
    for (const CString& s : items)
        ar << s;
}

/// Replaces `items` with the strings read. Throws CArchiveException when the
/// count is negative or larger than the bytes left could hold (each string
/// takes at least its one-byte length).
inline void LoadStrings(CArchive& ar, CQoArray<CString, CString>& items) {
    items.RemoveAll();
    int count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, "negative string count");
    ar.EnsureAvailable(ULONGLONG(count));
    items.Reserve(count);
    for (int i = 0; i < count; ++i) {
        CString s;
        ar >> s;
        items.Add(std::move(s));
    }
}

} // namespace elemcore_detail
