#pragma once
#include "elemcore/Export.h"
#include "elemcore/data/CQoFuncElement.h"

/// A spectrum: one value per band.
///
/// Runtime class "CQoFunc", schema 101 (versionable); table data type 3.
/// Archive form, after the CQoFuncElement portion: level marker, then band
/// count doubles of values.
///
/// Table: one page; rows band count + 1, two columns. Row 0 holds the
/// element's name and "Spectrum", column 0 the band frequencies.
///
/// Automation class "ElemCore.Func": the function element's members, then
/// "Value" (indexed by band). A function made for a client is the client's
/// until it is given to a tree (see CMElement).
class ELEMCORE_API CQoFunc : public CQoFuncElement {
    DECLARE_SERIAL(CQoFunc)
    DECLARE_DISPATCH_MAP()
public:
    /// No bands; name "", no parent, id -1.
    CQoFunc();
    /// `bandCount` values, all 0; the band frequencies are the creator's to fill.
    CQoFunc(CString name, unsigned bandCount, CMElement* parent, int id);
    ~CQoFunc() override;
    CQoFunc(const CQoFunc&) = delete;
    /// Copies the band frequencies and values. A function with another band
    /// count is copied whole, the storage being resized to it. Self-assignment
    /// does nothing.
    CQoFunc& operator=(const CQoFunc& other);

    /// Throws CArchiveException on malformed data.
    void Serialize(CArchive& ar) override;
    void SetAllValues(double value) override;

    /// Fills this function from an automation object of its kind (normally
    /// the host's): "DataCount", then per band "DataIndex" and "Value". Takes
    /// over the caller's reference to `dispatch` and releases it when done.
    /// The storage is rebuilt only when the band count differs. Returns 1;
    /// 0 when `dispatch` is null, a call raised an error, the object gave a
    /// negative or unmanageable band count, or memory ran out: what was
    /// copied before stays. Throws nothing.
    virtual int CopyDataFromIDispatch(IDispatch* dispatch);

    /// The value of band `band`, which must be below the band count.
    double& DataValue(unsigned band) { return m_pValues[band]; }
    double DataValue(unsigned band) const { return m_pValues[band]; }
    /// The values (band count doubles); null without bands. Invalid after a
    /// load or a resize.
    double* GetDataPointer() { return m_pValues.get(); }
    const double* GetDataPointer() const { return m_pValues.get(); }

    void GetSelection(unsigned row, unsigned col, unsigned page,
                      CQoSubsystemTable* out) const override;
    /// Sets the value of band `row`; `col` and `page` are not used. Positions
    /// out of range do nothing.
    void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                         int addUndo) override;
    /// Without `selection` every band; with headers a first line
    /// "Frequency [Hz]\t<name>" and the frequency before each value.
    void CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const override;
    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override;
    int GetTableRowCount(unsigned page) const override;
    int GetTableColCount(unsigned page) const override;
    int GetTableFreqCount() const override;

protected:
    // Automation members: band from 0 to the band count - 1 (error 3).
    double AutoGetValue(long band);
    void AutoSetValue(long band, double value);
    /// "GetAllValues", an extension of this product family: every band's
    /// value as one array of doubles, band 0 first, so that a client reads
    /// the function in one call instead of one per band.
    VARIANT AutoGetAllValues();

    CString GetClipboardValue(unsigned row, unsigned col, unsigned page) const override;
    /// Reallocates the values for the current band count, all 0.
    void AllocateValues();

    /// The archive form of a spectrum that belongs to one subsystem (damping
    /// loss factors, input powers): this class's portion, a level marker,
    /// then the subsystem's name. Throws CArchiveException on malformed data.
    void SerializeSubsystemSpectrum(CArchive& ar, CString& subsystem);
    /// The text form of a spectrum that belongs to one subsystem (damping
    /// loss factors, input powers): the element's own lines, then the
    /// subsystem's name and one value per band on one line. Import reports a
    /// malformed line to the user and leaves the values untouched; both
    /// return 1 on success, 0 on failure.
    int ExportSubsystemSpectrum(CStdioFile& file, const CString& subsystem);
    int ImportSubsystemSpectrum(CStdioFile& file, CString& subsystem);

    CQoValueBuffer m_pValues;
};
