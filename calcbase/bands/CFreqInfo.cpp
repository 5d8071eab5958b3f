/*
 * Holds one band's centre, lower and upper frequency and its domain type, with plain accessors, an
 * integer width, a half-open containment test and an archive form. The copy constructor,
 * assignment and both equality operators all go through Copy and IsEqual, so those two methods
 * alone decide what copying and equality cover. Serialize writes a version byte and then the four
 * fields, and loading reads them back in that same order.
 */
#include "calcbase/bands/CFreqInfo.h"

#include <climits>
#include <cmath>

#include "platform/core/CArchive.h"

IMPLEMENT_SERIAL(CFreqInfo, CObject, VERSIONABLE_SCHEMA | 0)

CFreqInfo::CFreqInfo() : CFreqInfo(0.0, 0.0, 0.0, 255) {}

CFreqInfo::CFreqInfo(double dCenterFreq, double dLowerFreq, double dUpperFreq,
                     unsigned char byDomainType)
    : m_dCenterFreq(dCenterFreq), m_dLowerFreq(dLowerFreq), m_dUpperFreq(dUpperFreq),
      m_byDomainType(byDomainType) {}

// Delegating first gives every field a defined value before Copy assigns them from `other`.
CFreqInfo::CFreqInfo(const CFreqInfo& other) : CFreqInfo() {
    Copy(&other);
}

CFreqInfo::~CFreqInfo() = default;

double CFreqInfo::GetCenterFreq() const {
    return m_dCenterFreq;
}

double CFreqInfo::GetLowerFreq() const {
    return m_dLowerFreq;
}

double CFreqInfo::GetUpperFreq() const {
    return m_dUpperFreq;
}

unsigned char CFreqInfo::GetDomainType() const {
    return m_byDomainType;
}

// Truncation goes toward zero: lower 891 and upper 1122.5 give 231.5 and then 231, while lower
// 20.5 and upper 10 give -10.5 and then -10.
int CFreqInfo::GetBandWidth() const {
    const double width = std::trunc(m_dUpperFreq - m_dLowerFreq);
    // Converting a double outside int's range is undefined; band edges come
    // from files, so saturate instead.
    if (std::isnan(width))
        return 0;
    // INT_MAX converts to 2147483647.0 exactly, so a width such as 3e9 saturates here instead of
    // reaching the cast.
    if (width >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (width <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(width);
}

void CFreqInfo::SetCenterFreq(double dFreq) {
    m_dCenterFreq = dFreq;
}

void CFreqInfo::SetLowerFreq(double dFreq) {
    m_dLowerFreq = dFreq;
}

void CFreqInfo::SetUpperFreq(double dFreq) {
    m_dUpperFreq = dFreq;
}

void CFreqInfo::SetDomainType(unsigned char byDomainType) {
    m_byDomainType = byDomainType;
}

BOOL CFreqInfo::IsContains(double dFreq) const {
    // With lower 891 and upper 1122, 891 is contained but 1122 is not. A NaN frequency fails both
    // comparisons and is never contained.
    return (m_dLowerFreq <= dFreq && dFreq < m_dUpperFreq) ? TRUE : FALSE;
}

BOOL CFreqInfo::IsEqual(const CFreqInfo* pOther) const {
    if (!pOther)
        return FALSE;
    // The comparison is exact, so a field holding NaN never equals itself, and such a band is
    // unequal even to its own copy.
    return (m_dCenterFreq == pOther->m_dCenterFreq && m_dLowerFreq == pOther->m_dLowerFreq &&
            m_dUpperFreq == pOther->m_dUpperFreq && m_byDomainType == pOther->m_byDomainType)
               ? TRUE
               : FALSE;
}

void CFreqInfo::Copy(const CFreqInfo* pOther) {
    if (!pOther)
        return;
    m_dCenterFreq = pOther->m_dCenterFreq;
    m_dLowerFreq = pOther->m_dLowerFreq;
    m_dUpperFreq = pOther->m_dUpperFreq;
    m_byDomainType = pOther->m_byDomainType;
}

CFreqInfo& CFreqInfo::operator=(const CFreqInfo& other) {
    Copy(&other);
    return *this;
}

bool CFreqInfo::operator==(const CFreqInfo& other) const {
    return IsEqual(&other) != FALSE;
}

bool CFreqInfo::operator!=(const CFreqInfo& other) const {
    return IsEqual(&other) == FALSE;
}

void CFreqInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(0);
        // The one-byte domain type follows the three doubles, and the read below must keep this
        // order.
        ar << m_dCenterFreq << m_dLowerFreq << m_dUpperFreq << m_byDomainType;
        return;
    }
    BYTE version = 0;
    ar >> version; // only one layout exists
    ar >> m_dCenterFreq >> m_dLowerFreq >> m_dUpperFreq >> m_byDomainType;
}
