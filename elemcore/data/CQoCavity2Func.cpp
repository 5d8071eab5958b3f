/*
 * Implements a vector function tied to two cavity names on top of CQoUnfixVecFunc. The constructor
 * passes name, table, band count, parent and id to the base and keeps both names. Assignment and
 * Serialize each run the base part first, then handle cavity 0 and then cavity 1.
 */
#include "elemcore/data/CQoCavity2Func.h"

IMPLEMENT_SERIAL(CQoCavity2Func, CQoUnfixVecFunc, VERSIONABLE_SCHEMA | 101)

CQoCavity2Func::CQoCavity2Func() = default;

CQoCavity2Func::CQoCavity2Func(CString name, CString cavity0, CString cavity1,
                               CQoSubsystemTable* table, unsigned bandCount, CMElement* parent,
                               int id)
    : CQoUnfixVecFunc(std::move(name), table, bandCount, parent, id), m_strCavity{
                                                                          std::move(cavity0),
                                                                          std::move(cavity1)} {}

CQoCavity2Func::~CQoCavity2Func() {
    CloseThisFrameWnd();
}

CQoCavity2Func& CQoCavity2Func::operator=(const CQoCavity2Func& other) {
    if (&other == this)
        return *this;
    CQoUnfixVecFunc::operator=(other);
    m_strCavity[0] = other.m_strCavity[0];
    m_strCavity[1] = other.m_strCavity[1];
    return *this;
}

void CQoCavity2Func::Serialize(CArchive& ar) {
    CQoUnfixVecFunc::Serialize(ar);
    // Loading reads the names right after the base portion and in this order, because no marker
    // separates them.
    if (ar.IsStoring())
        ar << m_strCavity[0] << m_strCavity[1];
    else
        ar >> m_strCavity[0] >> m_strCavity[1];
}
