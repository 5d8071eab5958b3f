#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoFunc.h"

/// The input power spectrum of one subsystem (W per band).
///
/// Runtime class "CQoPowerFunc", schema 101 (versionable); table data type 3.
/// Archive form, after the CQoFunc portion: level marker, the subsystem name
/// (string).
///
/// Text form: the element line, then one line "subsystem" with the band values.
///
/// Automation class "ElemCore.PowerFunc": the members of CQoFunc, then "Subsystem"
/// (the subsystem name). The subsystem name is not part of
/// CopyDataFromIDispatch.
class ELEMCORE_API CQoPowerFunc : public CQoFunc {
    DECLARE_SERIAL(CQoPowerFunc)
    DECLARE_DISPATCH_MAP()
public:
    /// No bands; empty names, no parent, id -1.
    CQoPowerFunc();
    /// `bandCount` values, all 0; the band frequencies are the creator's to
    /// fill. Does not add itself to `parent`'s children.
    CQoPowerFunc(CString name, CString subsystem, unsigned bandCount, CMElement* parent, int id);
    ~CQoPowerFunc() override;
    CQoPowerFunc(const CQoPowerFunc&) = delete;
    /// The spectrum assignment, then the subsystem name.
    CQoPowerFunc& operator=(const CQoPowerFunc& other);

    /// Throws CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;
    /// 0 when the file fails.
    int Export(CStdioFile& file) override;
    /// As CQoDlfFunc::Import.
    int Import(CStdioFile& file) override;

    CString GetSubsystem() const { return m_strSubsystem; }
    /// Null is ignored.
    void SetSubsystem(const char* name);

    /// Replaces the text in the element's name and in the subsystem name;
    /// TRUE when the subsystem name changed.
    int ReplaceName(const char* oldText, const char* newText) override;

protected:
    // Automation members.
    CString AutoGetSubsystem();
    void AutoSetSubsystem(const CString& name);

    CString m_strSubsystem;
};
