#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoUnfixVecFunc.h"

/// A per-subsystem vector that belongs to one acoustic cavity; it owns its
/// subsystem table.
///
/// Runtime class "CQoCavityFunc", schema 101 (versionable). Archive form,
/// after the CQoUnfixVecFunc portion: the cavity name (string), with no level
/// marker of its own. Text form: that of CQoVecFunc.
///
/// Automation class "ElemCore.CavityFunc": the members of CQoVecFunc, then
/// "Cavity" (the cavity name). The cavity name is not part of
/// CopyDataFromIDispatch.
class ELEMCORE_API CQoCavityFunc : public CQoUnfixVecFunc {
    DECLARE_SERIAL(CQoCavityFunc)
    DECLARE_DISPATCH_MAP()
public:
    CQoCavityFunc();
    /// Takes ownership of `table` (null allowed); values 0. Does not add
    /// itself to `parent`'s children.
    CQoCavityFunc(CString name, CString cavity, CQoSubsystemTable* table, unsigned bandCount,
                  CMElement* parent, int id);
    ~CQoCavityFunc() override;
    /// The vector assignment (the table is kept), then the cavity name.
    CQoCavityFunc& operator=(const CQoCavityFunc& other);

    /// Throws CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;

    CString& Cavity() { return m_strCavity; }
    CString Cavity() const { return m_strCavity; }

protected:
    // Automation members.
    CString AutoGetCavity();
    void AutoSetCavity(const CString& name);

    CString m_strCavity;
};
