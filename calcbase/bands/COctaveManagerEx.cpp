/*
 * Keeps the bands in an owned CFreqInfoList and answers every positional query from it, overriding
 * the readers of COctaveManager. Constructors fill the list from a built-in table window, from
 * another manager's virtual readers, or from another COctaveManagerEx through Copy. Each
 * constructor allocates its own list, which the destructor deletes. Every add re-sorts the list by
 * centre, while removals keep the existing order. Serialize writes the inherited fields and then
 * the list, and loading reads them back in that order.
 */
#include "calcbase/bands/COctaveManagerEx.h"

#include "calcbase/bands/CFreqInfoList.h"
#include "calcbase/numerics/CGfxUtil.h"
#include "platform/core/CArchive.h"

// Type 3 has no table, so both limits resolve to index -1 and the table pointers stay null.
COctaveManagerEx::COctaveManagerEx(int /*nDomainType*/)
    : COctaveManager(3, 0.0, 0.0), m_pFreqInfoList(new CFreqInfoList) {}

COctaveManagerEx::COctaveManagerEx(int nDomainType, double dStartFreq, double dEndFreq)
    : COctaveManager(nDomainType, dStartFreq, dEndFreq), m_pFreqInfoList(new CFreqInfoList) {
    // A window with a missing limit has no sensible band range: leave it empty
    // rather than guess one end.
    if (!m_pCenterFreqTable || m_nFirstIndex < 0 || m_nLastIndex < 0)
        return;
    const auto byDomainType = static_cast<unsigned char>(nDomainType);
    // Example: type 0 from 1000 to 1250 adds two bands, 1000 Hz (891 to 1122) and 1250 Hz (1122 to
    // 1413). A start above the end runs the loop zero times and leaves the list empty.
    for (int k = m_nFirstIndex; k <= m_nLastIndex; ++k)
        m_pFreqInfoList->Add(CFreqInfo(m_pCenterFreqTable[k], m_pEdgeFreqTable[k],
                                       m_pEdgeFreqTable[k + 1], byDomainType));
    // Table order is already ascending, so the sort's linear in-order check returns without
    // exchanging.
    m_pFreqInfoList->SortAsc();
}

// Rebuilds the inherited fields by looking up the source's first and last centres in the built-in
// table of its type; for a type without a table, or centres not in it, the indices come out -1.
COctaveManager COctaveManagerEx::BaseFrom(const COctaveManager* pSource) {
    if (!pSource)
        return COctaveManager(-1, 0.0, 0.0);
    // A virtual call, so a COctaveManagerEx source answers with its list size and a table-based
    // one with its unchecked index difference.
    const int count = pSource->GetFreqCount();
    if (count <= 0)
        return COctaveManager(pSource->GetDomainType(), 0.0, 0.0);
    return COctaveManager(pSource->GetDomainType(), pSource->GetFreq(0u),
                          pSource->GetFreq(static_cast<unsigned int>(count - 1)));
}

COctaveManagerEx::COctaveManagerEx(const COctaveManager* pSource)
    : COctaveManager(BaseFrom(pSource)), m_pFreqInfoList(new CFreqInfoList) {
    CopyBandsOf(pSource);
}

COctaveManagerEx::COctaveManagerEx(const COctaveManager& source)
    : COctaveManager(BaseFrom(&source)), m_pFreqInfoList(new CFreqInfoList) {
    CopyBandsOf(&source);
}

COctaveManagerEx::COctaveManagerEx(const COctaveManagerEx* pSource)
    : COctaveManager(-1, 0.0, 0.0), m_pFreqInfoList(new CFreqInfoList) {
    Copy(pSource);
}

COctaveManagerEx::COctaveManagerEx(const COctaveManagerEx& source)
    : COctaveManager(-1, 0.0, 0.0), m_pFreqInfoList(new CFreqInfoList) {
    Copy(&source);
}

// Every constructor allocates its own list and Copy copies contents rather than the pointer, so no
// two managers share the list deleted here.
COctaveManagerEx::~COctaveManagerEx() {
    delete m_pFreqInfoList;
}

void COctaveManagerEx::CopyBandsOf(const COctaveManager* pSource) {
    if (!pSource)
        return;
    const int count = pSource->GetFreqCount();
    if (count <= 0)
        return;
    const auto byDomainType = static_cast<unsigned char>(pSource->GetDomainType());
    for (int i = 0; i < count; ++i) {
        const auto pos = static_cast<unsigned int>(i);
        m_pFreqInfoList->Add(CFreqInfo(pSource->GetFreq(pos), pSource->GetLowerFreq(pos),
                                       pSource->GetUpperFreq(pos), byDomainType));
    }
    // The source's positions need not follow ascending centre, so the copied bands are sorted by
    // centre here.
    m_pFreqInfoList->SortAsc();
}

int COctaveManagerEx::GetFreqCount() const {
    return m_pFreqInfoList->GetSize();
}

double COctaveManagerEx::GetBandWidth(unsigned int i) const {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return 0.0;
    // The list's width is an int, so lower 891 and upper 1122.5 give 231.0 here, not 231.5.
    return static_cast<double>(m_pFreqInfoList->GetBandWidth(static_cast<int>(i)));
}

CString COctaveManagerEx::GetFreqAsString(unsigned int i) const {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return CString();
    return CGfxUtil::GetManipulatedFrequencyString(
        m_pFreqInfoList->GetCenterFreq(static_cast<int>(i)));
}

double COctaveManagerEx::GetFreq(unsigned int i) const {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return 0.0;
    return m_pFreqInfoList->GetCenterFreq(static_cast<int>(i));
}

double COctaveManagerEx::GetLowerFreq(unsigned int i) const {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return 0.0;
    return m_pFreqInfoList->GetLowerFreq(static_cast<int>(i));
}

double COctaveManagerEx::GetUpperFreq(unsigned int i) const {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return 0.0;
    return m_pFreqInfoList->GetUpperFreq(static_cast<int>(i));
}

// This is a position in the list, not an index into a built-in table as in the base class.
int COctaveManagerEx::GetIndex(double dFreq) const {
    return m_pFreqInfoList->GetIndexOfCenterFreq(dFreq);
}

int COctaveManagerEx::GetDomainType() const {
    return m_nDomainType;
}

void COctaveManagerEx::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(0);
        ar << m_nDomainType << m_nFirstIndex << m_nLastIndex << m_nTableLength;
        m_pFreqInfoList->Serialize(ar);
        return;
    }
    BYTE version = 0;
    ar >> version; // only one layout exists
    // The table pointers are not in the archive and stay those this manager was built with.
    ar >> m_nDomainType >> m_nFirstIndex >> m_nLastIndex >> m_nTableLength;
    // Emptying first means a load that throws on the band count leaves an empty list rather than
    // the previous bands.
    m_pFreqInfoList->RemoveAll();
    m_pFreqInfoList->Serialize(ar);
}

CFreqInfoList* COctaveManagerEx::GetFreqInfoList() {
    return m_pFreqInfoList;
}

CFreqInfo* COctaveManagerEx::GetFreqInfo(unsigned int i) {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return nullptr;
    return &m_pFreqInfoList->ElementAt(static_cast<int>(i));
}

CFreqInfo* COctaveManagerEx::GetFreqInfo(double dFreq) {
    const int i = m_pFreqInfoList->GetIndexOfCenterFreq(dFreq);
    return i < 0 ? nullptr : &m_pFreqInfoList->ElementAt(i);
}

void COctaveManagerEx::AddFreqInfo(CFreqInfo* pInfo) {
    if (!pInfo)
        return;
    m_pFreqInfoList->Add(*pInfo);
    // When the list was in order before the add, the sort only moves the new last band, in linear
    // time.
    m_pFreqInfoList->SortAsc();
}

void COctaveManagerEx::AddFreqInfo(double dCenterFreq, double dLowerFreq, double dUpperFreq,
                                   unsigned char byDomainType) {
    m_pFreqInfoList->Add(CFreqInfo(dCenterFreq, dLowerFreq, dUpperFreq, byDomainType));
    m_pFreqInfoList->SortAsc();
}

void COctaveManagerEx::RemoveFreqInfo(unsigned int i) {
    if (i >= static_cast<unsigned int>(m_pFreqInfoList->GetSize()))
        return;
    // RemoveAt keeps the remaining bands in their order, so no re-sort follows.
    m_pFreqInfoList->RemoveAt(static_cast<int>(i));
}

void COctaveManagerEx::RemoveFreqInfo(double dFreq) {
    const int i = m_pFreqInfoList->GetIndexOfCenterFreq(dFreq);
    // Only the first match is removed; a duplicate centre stays in the list.
    if (i >= 0)
        m_pFreqInfoList->RemoveAt(i);
}

BOOL COctaveManagerEx::IsEqual(const COctaveManagerEx* pOther) const {
    if (!pOther)
        return FALSE;
    if (m_nDomainType != pOther->m_nDomainType)
        return FALSE;
    return m_pFreqInfoList->IsEqual(pOther->m_pFreqInfoList);
}

void COctaveManagerEx::Copy(const COctaveManagerEx* pOther) {
    if (!pOther || pOther == this)
        return;
    // The defaulted base assignment copies the indices, the length and the static table pointers;
    // the bands are copied by value below.
    COctaveManager::operator=(*pOther);
    m_pFreqInfoList->Copy(pOther->m_pFreqInfoList);
}

COctaveManagerEx& COctaveManagerEx::operator=(const COctaveManagerEx& other) {
    if (&other != this)
        Copy(&other);
    return *this;
}

bool COctaveManagerEx::operator==(const COctaveManagerEx& other) const {
    return IsEqual(&other) != FALSE;
}

bool COctaveManagerEx::operator!=(const COctaveManagerEx& other) const {
    return IsEqual(&other) == FALSE;
}
