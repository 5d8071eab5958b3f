#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoUnfixVecFunc.h"

/// A per-subsystem vector that belongs to a pair of cavities; it owns its
/// subsystem table.
///
/// Runtime class "CQoCavity2Func", schema 101 (versionable). Archive form,
/// after the CQoUnfixVecFunc portion: cavity 0 and cavity 1 (strings), with no
/// level marker of its own. Text form: that of CQoVecFunc.
///
/// Automation class "ElemCore.Cavity2Func": the members of CQoVecFunc, then
/// "Cavity" (indexed by k, 0 or 1). The cavity names are not part of
/// CopyDataFromIDispatch.
class ELEMCORE_API CQoCavity2Func : public CQoUnfixVecFunc {
    DECLARE_SERIAL(CQoCavity2Func)
    DECLARE_DISPATCH_MAP()
public:
    CQoCavity2Func();
    /// Takes ownership of `table` (null allowed); values 0. Does not add
    /// itself to `parent`'s children.
    CQoCavity2Func(CString name, CString cavity0, CString cavity1, CQoSubsystemTable* table,
                   unsigned bandCount, CMElement* parent, int id);
    ~CQoCavity2Func() override;
    /// The vector assignment (the table is kept), then both cavity names.
    CQoCavity2Func& operator=(const CQoCavity2Func& other);

    /// Throws CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;

    /// Cavity `k`, 0 or 1; any other k means cavity 1.
    CString& Cavity(int k) { return m_strCavity[k == 0 ? 0 : 1]; }
    CString Cavity(int k) const { return m_strCavity[k == 0 ? 0 : 1]; }

protected:
    // Automation members: k other than 0 or 1 raises error 3 (argument 1).
    CString AutoGetCavity(long k);
    void AutoSetCavity(long k, const CString& name);

    CString m_strCavity[2];
};
