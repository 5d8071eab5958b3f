#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoFunc.h"

/// The damping loss factor spectrum of one subsystem.
///
/// Runtime class "CQoDlfFunc", schema 101 (versionable); table data type 3.
/// Archive form, after the CQoFunc portion: level marker, the subsystem name
/// (string).
///
/// Text form: the element line, then one line "subsystem" with the band values.
///
/// Table: that of CQoFunc, except that every value, 0 included, is shown in
/// scientific notation.
///
/// Automation class "ElemCore.DlfFunc": the members of CQoFunc, then "Subsystem"
/// (the subsystem name). The subsystem name is not part of
/// CopyDataFromIDispatch.
class ELEMCORE_API CQoDlfFunc : public CQoFunc {
    DECLARE_SERIAL(CQoDlfFunc)
    DECLARE_DISPATCH_MAP()
public:
    /// No bands; empty names, no parent, id -1.
    CQoDlfFunc();
    /// `bandCount` values, all 0; the band frequencies are the creator's to
    /// fill. Does not add itself to `parent`'s children.
    CQoDlfFunc(CString name, CString subsystem, unsigned bandCount, CMElement* parent, int id);
    ~CQoDlfFunc() override;
    CQoDlfFunc(const CQoDlfFunc&) = delete;
    /// The spectrum assignment, then the subsystem name.
    CQoDlfFunc& operator=(const CQoDlfFunc& other);

    /// Throws CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;
    /// 0 when the file fails.
    int Export(CStdioFile& file) override;
    /// Reads the element line and one non-empty line: 1 on success. 0 for a
    /// missing or empty line, and for a line with a piece that is not a
    /// number or more values than bands (the user is told; nothing of that
    /// line is stored).
    int Import(CStdioFile& file) override;

    CString GetSubsystem() const { return m_strSubsystem; }
    /// Null is ignored.
    void SetSubsystem(const char* name);

    /// Replaces the text in the element's name and in the subsystem name;
    /// TRUE when the subsystem name changed.
    int ReplaceName(const char* oldText, const char* newText) override;

    /// Replaces the values by the power law a·f^b that fits them best in
    /// least absolute deviation of ln(value) over ln(f). Every changed value
    /// goes through ChangeDataValue with undo, so the fit can be undone value
    /// by value. Returns FALSE, changing nothing, when the values cannot be
    /// fitted (fewer than two distinct band frequencies, a frequency or value
    /// that is not positive) or memory is short.
    BOOL DoRobustEstimation();

    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override;

protected:
    // Automation members.
    CString AutoGetSubsystem();
    void AutoSetSubsystem(const CString& name);

    CString m_strSubsystem;
};
