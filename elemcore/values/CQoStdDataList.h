#pragma once
#include "elemcore/Export.h"
#include "elemcore/QoArray.h"
#include "elemcore/values/CQoStdData.h"
#include "platform/core/CArchive.h"

/// An ordered list of typed attributes.
///
/// The list owns its elements only through `DeleteAt` and `DeleteAll`:
/// destroying it, `SetSize` and `RemoveAt` free the array alone. Holders call
/// `DeleteAll` before the list goes away; a list filled by `GetDataList`
/// borrows its elements and must not delete them. Null slots are allowed and
/// skipped by the searches.
///
/// Archive form: a reserved byte 0x00, the element count (int), then one
/// object reference per element (every element, serialisable or not: a
/// pointer member is stored as its class tag alone).
class ELEMCORE_API CQoStdDataList : public CQoPtrArray<CQoStdData> {
public:
    CQoStdDataList() = default;
    ~CQoStdDataList() override;
    CQoStdDataList(const CQoStdDataList&) = delete;
    CQoStdDataList& operator=(const CQoStdDataList&) = delete;

    /// Loading places the elements read at the front, before the elements
    /// the list already held, which are kept. Throws CArchiveException on
    /// malformed data (a count beyond the bytes left, an element that is not
    /// a CQoStdData or that is a back-reference to an object read before);
    /// the list is then as it was and nothing read is kept.
    void Serialize(CArchive& ar) override;

    /// Index of the first element at or after `start` (a negative start
    /// counts as 0) whose id is `id`, or -1.
    int Find(int id, int start = 0) const;
    /// The element `Find` gives, or null.
    CQoStdData* GetData(int id, int start = 0) const;
    /// Appends every element whose id is `id`, in list order, to `out` (which
    /// borrows them) and returns the size of `out` afterwards; -1 when `out`
    /// is null or this list.
    int GetDataList(int id, CQoStdDataList* out) const;
    /// Deletes `count` elements from `start` on and closes the gap; the range
    /// is clipped to the list.
    void DeleteAt(int start, int count = 1);
    /// Deletes every element and empties the list.
    void DeleteAll();
};
