#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoFuncElement.h"

/// The coupling loss factor between two subsystems, in both directions, per
/// band: direction 0 from subsystem 0 to subsystem 1, direction 1 back.
///
/// Runtime class "CQoClfFunc", schema 101 (versionable); table data type 5.
/// Archive form, after the CQoFuncElement portion: level marker, subsystem 0
/// and subsystem 1 (strings), then per band the value of direction 0 and the
/// value of direction 1 (two doubles).
///
/// Text form: the element line, then one line per direction: "source\ttarget"
/// and the band values.
///
/// Table: one page; rows band count + 1, three columns. Row 0 holds the name,
/// "[s0] -> [s1]" and "[s1] -> [s0]"; column c (1 or 2) holds direction c - 1.
/// Every value, 0 included, is shown in scientific notation.
///
/// Automation class "ElemCore.ClfFunc": the function element's members,
/// then "Subsystem" (indexed by k), "Value" (indexed by band, then
/// direction) and "GetSubsystemIndex". k and the direction are 0 or 1.
class ELEMCORE_API CQoClfFunc : public CQoFuncElement {
    DECLARE_SERIAL(CQoClfFunc)
    DECLARE_DISPATCH_MAP()
public:
    /// Empty names, no bands, no values.
    CQoClfFunc();
    /// `bandCount` values per direction, all 0; the band frequencies are the
    /// creator's to fill. Does not add itself to `parent`'s children.
    CQoClfFunc(CString name, CString subsystem0, CString subsystem1, unsigned bandCount,
               CMElement* parent, int id);
    ~CQoClfFunc() override;
    CQoClfFunc(const CQoClfFunc&) = delete;
    /// Copies both subsystem names, the band frequencies and both directions;
    /// another band count is taken over. Self-assignment does nothing.
    CQoClfFunc& operator=(const CQoClfFunc& other);

    /// Loading replaces names and values. Throws CArchiveException on
    /// malformed data; the function then holds no bands.
    void Serialize(CArchive& ar) override;
    /// 0 when the file fails.
    int Export(CStdioFile& file) override;
    /// Reads the element line and exactly two direction lines. 0 for a
    /// missing or empty line, and for a line with a piece that is not a
    /// number or more values than bands (the user is told; nothing of that
    /// line is stored).
    int Import(CStdioFile& file) override;
    void SetAllValues(double value) override;

    /// Fills this function from an automation object of its kind (normally
    /// the host's): "DataCount", then per band "DataIndex" and "Value" of
    /// direction 0 and of direction 1. The subsystem names are not copied.
    /// Takes over the caller's reference to `dispatch` and releases it when
    /// done. The storage is rebuilt only when the band count differs.
    /// Returns 1; 0 when `dispatch` is null, a call raised an error, the
    /// object gave a negative or unmanageable band count, or memory ran out:
    /// what was copied before stays. Throws nothing.
    virtual int CopyDataFromIDispatch(IDispatch* dispatch);

    /// Subsystem `k` (0 or 1); empty for any other k.
    CString GetSubsystem(unsigned k) const;
    /// Sets subsystem `k` (0 or 1); any other k is ignored, as is null.
    void SetSubsystem(unsigned k, const char* name);
    /// 0 when `name` is subsystem 0, 1 when it is subsystem 1 (byte-wise
    /// comparison), else -1.
    int GetIndex(CString name) const;

    /// The value of direction `k` (0 or 1) in band `band` (below the count).
    double& DataValue(unsigned band, unsigned k) { return m_pValues[k][band]; }
    double DataValue(unsigned band, unsigned k) const { return m_pValues[k][band]; }
    /// Direction `k`'s band count values; null without bands or for k > 1.
    double* GetDataPointer(unsigned k) { return k < 2 ? m_pValues[k].get() : nullptr; }
    const double* GetDataPointer(unsigned k) const { return k < 2 ? m_pValues[k].get() : nullptr; }

    /// Replaces the text in the element's name and in both subsystem names;
    /// TRUE when a subsystem name changed.
    int ReplaceName(const char* oldText, const char* newText) override;

    /// Replaces each direction by the power law a·f^b that fits it best in
    /// least absolute deviation of ln(value) over ln(f), direction 0 first.
    /// Every changed value goes through ChangeDataValue with undo, so the fit
    /// can be undone value by value. Returns FALSE, changing nothing, when a
    /// direction cannot be fitted (fewer than two distinct band frequencies,
    /// a frequency or value that is not positive) or memory is short.
    BOOL DoRobustEstimation();

    /// Appends subsystem 0, then subsystem 1.
    void GetSelection(unsigned row, unsigned col, unsigned page,
                      CQoSubsystemTable* out) const override;
    /// Sets direction `col` (0 or 1) of band `row`; `page` is not used.
    /// Positions out of range, or an unchanged value, do nothing.
    void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                         int addUndo) override;
    /// The rows and columns of `selection` (all without one); with headers a
    /// first line "Frequency [Hz]" followed by "\tCLF[source->target]" for
    /// each column, and the frequency before each row.
    void CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const override;
    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override;
    int GetTableRowCount(unsigned page) const override;
    int GetTableColCount(unsigned page) const override;
    int GetTableFreqCount() const override;

protected:
    // Automation members: band from 0 to the band count - 1, k and the
    // direction 0 or 1 (error 3 naming the argument).
    CString AutoGetSubsystem(long k);
    void AutoSetSubsystem(long k, const CString& name);
    double AutoGetValue(long band, long k);
    void AutoSetValue(long band, long k, double value);
    /// GetIndex: 0, 1 or -1.
    long AutoGetSubsystemIndex(const CString& name);

    CString GetClipboardValue(unsigned row, unsigned col, unsigned page) const override;
    /// Reallocates both directions for the current band count, all 0.
    void AllocateValues();

    CString m_strSubsystem[2];
    CQoValueBuffer m_pValues[2];
};
