#include "calcbase/bands/CFreqInfoList.h"

#include <cmath>

#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"

namespace {
// Bytes of one band record in the archive.
constexpr ULONGLONG kBandRecordBytes = 26;
} // namespace

CFreqInfoList::CFreqInfoList() = default;

// Copy makes the list its own entries, where the base's copy would share them.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
CFreqInfoList::CFreqInfoList(const CFreqInfoList& other) : CArray() {
    Copy(&other);
}

CFreqInfoList::~CFreqInfoList() = default;

CFreqInfo CFreqInfoList::At(int i) const {
    if (i < 0 || i >= GetSize())
        return CFreqInfo();
    return GetAt(i);
}

double CFreqInfoList::GetCenterFreq(int i) const {
    return At(i).GetCenterFreq();
}

double CFreqInfoList::GetLowerFreq(int i) const {
    return At(i).GetLowerFreq();
}

double CFreqInfoList::GetUpperFreq(int i) const {
    return At(i).GetUpperFreq();
}

unsigned char CFreqInfoList::GetDomainType(int i) const {
    return At(i).GetDomainType();
}

int CFreqInfoList::GetBandWidth(int i) const {
    if (i < 0 || i >= GetSize())
        return 0;
    return GetAt(i).GetBandWidth();
}

int CFreqInfoList::GetIndexOfCenterFreq(double dFreq) const {
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i).GetCenterFreq() == dFreq)
            return i;
    return -1;
}

int CFreqInfoList::GetIndexOfLowerFreq(double dFreq) const {
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i).GetLowerFreq() == dFreq)
            return i;
    return -1;
}

int CFreqInfoList::GetIndexOfUpperFreq(double dFreq) const {
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i).GetUpperFreq() == dFreq)
            return i;
    return -1;
}

int CFreqInfoList::GetIndexOfContains(double dFreq) const {
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i).IsContains(dFreq))
            return i;
    return -1;
}

BOOL CFreqInfoList::IsEqual(const CFreqInfoList* pOther) const {
    if (!pOther)
        return FALSE;
    if (GetSize() != pOther->GetSize())
        return FALSE;
    for (int i = 0; i < GetSize(); ++i)
        if (!GetAt(i).IsEqual(&pOther->GetAt(i)))
            return FALSE;
    return TRUE;
}

void CFreqInfoList::Copy(const CFreqInfoList* pOther) {
    // Emptying first would lose the bands of a self-copy.
    if (!pOther || pOther == this)
        return;
    RemoveAll();
    SetSize(pOther->GetSize());
    for (int i = 0; i < GetSize(); ++i)
        ElementAt(i) = pOther->GetAt(i);
}

CFreqInfoList& CFreqInfoList::operator=(const CFreqInfoList& other) {
    Copy(&other);
    return *this;
}

bool CFreqInfoList::operator==(const CFreqInfoList& other) const {
    return IsEqual(&other) != FALSE;
}

bool CFreqInfoList::operator!=(const CFreqInfoList& other) const {
    return IsEqual(&other) == FALSE;
}

void CFreqInfoList::SortAsc() {
    ExchangeSort(true);
}

void CFreqInfoList::SortDesc() {
    ExchangeSort(false);
}

void CFreqInfoList::ExchangeSort(bool bAscending) {
    const int count = GetSize();
    if (count < 2)
        return;
    auto before = [&](int k, int i) {
        const double centerK = GetCenterFreq(k);
        const double centerI = GetCenterFreq(i);
        return bAscending ? centerK < centerI : centerK > centerI;
    };
    auto exchange = [&](int i, int k) {
        CFreqInfo temp;
        temp = ElementAt(i);
        ElementAt(i) = ElementAt(k);
        ElementAt(k) = temp;
    };
    // The exchange sort compares every pair: on a list that is in order
    // except perhaps for its last band (a band just added) only the pairs
    // with the last position can exchange, so one pass over them gives the
    // very same order in linear time. A NaN centre compares with nothing, so
    // order between neighbours says nothing about the rest: no shortcut then.
    bool anyNaN = false;
    for (int i = 0; i < count && !anyNaN; ++i)
        anyNaN = std::isnan(GetCenterFreq(i));
    if (!anyNaN) {
        int ordered = 1;
        while (ordered < count && !before(ordered, ordered - 1))
            ++ordered;
        if (ordered == count)
            return;
        if (ordered == count - 1) {
            for (int i = 0; i < count - 1; ++i)
                if (before(count - 1, i))
                    exchange(i, count - 1);
            return;
        }
    }
    for (int i = 0; i < count - 1; ++i)
        for (int k = i + 1; k < count; ++k)
            if (before(k, i))
                exchange(i, k);
}

void CFreqInfoList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(0);
        ar << static_cast<int>(GetSize());
        for (int i = 0; i < GetSize(); ++i)
            ElementAt(i).Serialize(ar);
        return;
    }
    BYTE version = 0;
    ar >> version; // only one layout exists
    int count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException,
                                "negative band count in band list");
    // A damaged count must not allocate more bands than the archive holds.
    ar.EnsureAvailable(kBandRecordBytes * static_cast<ULONGLONG>(count));
    SetSize(count);
    for (int i = 0; i < count; ++i)
        ElementAt(i).Serialize(ar);
}
