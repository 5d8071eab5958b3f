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
class ELEMCORE_API CQoFunc : public CQoFuncElement {
    DECLARE_SERIAL(CQoFunc)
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
    CString GetClipboardValue(unsigned row, unsigned col, unsigned page) const override;
    /// Reallocates the values for the current band count, all 0.
    void AllocateValues();

    CQoValueBuffer m_pValues;
};
