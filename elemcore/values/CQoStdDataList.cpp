#include "elemcore/values/CQoStdDataList.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "elemcore/values/IQoStdDataAccessor.h"

IQoStdDataAccessor::~IQoStdDataAccessor() = default;

CQoStdDataList::~CQoStdDataList() = default;

void CQoStdDataList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(0);
        ar << GetSize();
        for (const CQoStdData* data : *this)
            ar.WriteObject(data);
        return;
    }

    BYTE reserved = 0;
    ar >> reserved;
    int count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, "negative attribute count");
    // Every reference takes at least one WORD.
    ar.EnsureAvailable(static_cast<ULONGLONG>(count) * sizeof(WORD));

    // Read aside first, so that a failure leaves the list as it was and frees
    // what was read. A back-reference would make the list a second owner of
    // an object, so each element must be new.
    std::vector<std::unique_ptr<CQoStdData>> read;
    read.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        read.emplace_back(static_cast<CQoStdData*>(ar.ReadOwnedObject(RUNTIME_CLASS(CQoStdData))));

    const int old = GetSize();
    SetSize(old + count);
    std::move_backward(begin(), begin() + old, begin() + old + count);
    for (int i = 0; i < count; ++i)
        m_pData[i] = read[static_cast<std::size_t>(i)].release();
}

int CQoStdDataList::Find(int id, int start) const {
    for (int i = std::max(start, 0); i < GetSize(); ++i)
        if (m_pData[i] && m_pData[i]->GetID() == id)
            return i;
    return -1;
}

CQoStdData* CQoStdDataList::GetData(int id, int start) const {
    const int i = Find(id, start);
    return i < 0 ? nullptr : m_pData[i];
}

int CQoStdDataList::GetDataList(int id, CQoStdDataList* out) const {
    // Appending to this list would give its elements two slots to be deleted from.
    if (!out || out == this)
        return -1;
    for (CQoStdData* data : *this)
        if (data && data->GetID() == id)
            out->Add(data);
    return out->GetSize();
}

void CQoStdDataList::DeleteAt(int start, int count) {
    if (start < 0 || count <= 0 || start >= GetSize())
        return;
    count = std::min(count, GetSize() - start);
    for (int i = start; i < start + count; ++i) {
        delete m_pData[i];
        m_pData[i] = nullptr;
    }
    RemoveAt(start, count);
}

void CQoStdDataList::DeleteAll() {
    for (CQoStdData*& data : *this) {
        delete data;
        data = nullptr;
    }
    RemoveAll();
}
