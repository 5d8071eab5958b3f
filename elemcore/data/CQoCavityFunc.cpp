/*
 * Implements a vector function tied to one cavity name on top of CQoUnfixVecFunc. Assignment and
 * Serialize both do the base part first, then the name.
 */
#include "elemcore/data/CQoCavityFunc.h"

IMPLEMENT_SERIAL(CQoCavityFunc, CQoUnfixVecFunc, VERSIONABLE_SCHEMA | 101)

CQoCavityFunc::CQoCavityFunc() = default;

CQoCavityFunc::CQoCavityFunc(CString name, CString cavity, CQoSubsystemTable* table,
                             unsigned bandCount, CMElement* parent, int id)
    : CQoUnfixVecFunc(std::move(name), table, bandCount, parent, id),
      m_strCavity(std::move(cavity)) {}

CQoCavityFunc::~CQoCavityFunc() {
    CloseThisFrameWnd();
}

CQoCavityFunc& CQoCavityFunc::operator=(const CQoCavityFunc& other) {
    if (&other == this)
        return *this;
    CQoUnfixVecFunc::operator=(other);
    m_strCavity = other.m_strCavity;
    return *this;
}

void CQoCavityFunc::Serialize(CArchive& ar) {
    CQoUnfixVecFunc::Serialize(ar);
    if (ar.IsStoring())
        ar << m_strCavity;
    else
        ar >> m_strCavity;
}
