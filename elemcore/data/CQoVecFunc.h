#pragma once
#include <cstddef>

#include "elemcore/Export.h"
#include "elemcore/data/CQoFuncElement.h"

class CQoSubsystemTable;

/// One value per band and subsystem: value[band][subsystem].
///
/// The values are one block of band count x subsystem count doubles, band
/// by band; GetDataPointer(band) is that band's row of subsystem count
/// doubles, and the rows follow each other without gaps, so that the whole
/// block can be read from GetDataPointer(0).
///
/// The subsystem table names the subsystems; a CQoVecFunc borrows it (its
/// data object normally hands over its own, and the function must not outlive
/// it). CQoUnfixVecFunc owns its table.
///
/// Runtime class "CQoVecFunc", schema 101 (versionable); table data type 4.
/// Archive form, after the CQoFuncElement portion: level marker, subsystem
/// count (int), then for each subsystem with a non-zero value in some band,
/// in ascending order: its position (int) and its value in every band
/// (doubles); then -1 (int). The table is not stored.
///
/// Text form: the element line; one line per subsystem with a non-zero value
/// ("name" and the band values); an empty line.
///
/// Table: one page; rows band count + 1, columns subsystem count + 1.
///
/// Automation class "ElemCore.VecFunc" (CQoUnfixVecFunc answers the same
/// members and has no class name of its own): the function element's
/// members, then "SubsystemTable" (write only), "SubsystemCount", "Value"
/// (indexed by band, then subsystem), "Subsystem" and "GetSubsystemIndex".
/// A table a client writes to "SubsystemTable" is copied: the function owns
/// the copy, so that it never refers to a table whose life the client ends.
class ELEMCORE_API CQoVecFunc : public CQoFuncElement {
    DECLARE_SERIAL(CQoVecFunc)
    DECLARE_DISPATCH_MAP()
public:
    /// No bands, no table; name "", no parent, id -1.
    CQoVecFunc();
    /// Sized for `bandCount` bands and the subsystems of `table` (none when
    /// null); values 0. The table is borrowed.
    CQoVecFunc(CString name, CQoSubsystemTable* table, unsigned bandCount, CMElement* parent,
               int id);
    /// Deletes the table only when this function owns it.
    ~CQoVecFunc() override;
    CQoVecFunc(const CQoVecFunc&) = delete;
    /// Copies the band frequencies and values. Another function of other
    /// counts is copied whole, the storage being resized to its counts. The
    /// subsystem table is kept. Self-assignment does nothing.
    CQoVecFunc& operator=(const CQoVecFunc& other);
    /// Adds the other's values element by element over the bands and
    /// subsystems both have.
    CQoVecFunc& operator+=(const CQoVecFunc& other);

    /// Loading rebuilds the values from the stored counts; it does not touch
    /// the table. Throws CArchiveException on malformed data (counts beyond
    /// the bytes left, a record position not below the subsystem count).
    void Serialize(CArchive& ar) override;
    /// 0 when the file fails.
    int Export(CStdioFile& file) override;
    /// Reads lines up to an empty one (1) or the end of the file (0). Lines
    /// of names not in the table are skipped; a line with a piece that is not
    /// a number, or with more values than bands, is malformed: the user is
    /// told and the result is 0.
    int Import(CStdioFile& file) override;
    void SetAllValues(double value) override;

    /// Points the function at `table` (null allowed). When its count differs
    /// from the subsystem count, the values are rebuilt at the new size, all
    /// 0; otherwise they are kept. A table this function owned and that is
    /// not `table` is deleted; `table` itself is borrowed here (owned by
    /// CQoUnfixVecFunc).
    virtual void SetSubsystemTable(CQoSubsystemTable* table);

    /// Fills this function from an automation object of its kind (normally
    /// the host's): "DataCount" and "SubsystemCount"; per band "DataIndex"
    /// and "Value" for each subsystem; then the names ("Subsystem"), which
    /// replace those of the subsystem table once all are read (the object
    /// may read its names from that very table). The table filled is the one
    /// the function refers to, borrowed or not; without one the function
    /// makes a table of its own and owns it. Takes over the caller's
    /// reference to `dispatch` and releases it when done. The storage is
    /// rebuilt (values 0) only when a count differs. Returns 1; 0 when
    /// `dispatch` is null, a call raised an error, the object gave a
    /// negative or unmanageable count, or memory ran out: what was copied
    /// before stays. Throws nothing.
    virtual int CopyDataFromIDispatch(IDispatch* dispatch);

    CQoSubsystemTable* GetSubsystemTable() const { return m_pSubsystemTable; }
    unsigned GetSubsystemCount() const { return m_nSubsystemCount; }
    /// The name of subsystem `i`; empty when `i` is not below the subsystem
    /// count or there is no such name in the table.
    CString GetSubsystem(unsigned i) const;
    /// The position of `name` in the table; -1 when absent or without a table.
    int GetIndex(CString name) const;

    /// Positions must be below the counts.
    double& DataValue(unsigned band, unsigned subsystem) {
        return m_pValues[std::size_t(band) * m_nSubsystemCount + subsystem];
    }
    double DataValue(unsigned band, unsigned subsystem) const {
        return m_pValues[std::size_t(band) * m_nSubsystemCount + subsystem];
    }
    /// Band `band`'s row of subsystem count doubles. Invalid after a count
    /// changes (table setter, load, assignment from other counts).
    double* GetDataPointer(unsigned band) {
        return m_pValues.get() + std::size_t(band) * m_nSubsystemCount;
    }
    const double* GetDataPointer(unsigned band) const {
        return m_pValues.get() + std::size_t(band) * m_nSubsystemCount;
    }

    /// Replaces the text in the name and in every name of the table; TRUE
    /// when a subsystem name changed.
    int ReplaceName(const char* oldText, const char* newText) override;

    /// Appends subsystem `col` - 1.
    void GetSelection(unsigned row, unsigned col, unsigned page,
                      CQoSubsystemTable* out) const override;
    /// Sets value[row][col]; positions out of range do nothing.
    void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                         int addUndo) override;
    void CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const override;
    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override;
    int GetTableRowCount(unsigned page) const override;
    int GetTableColCount(unsigned page) const override;
    int GetTableFreqCount() const override;

protected:
    // Automation members. Positions run from 0 to their count - 1 (error 3
    // naming the argument). A table argument must be a subsystem table
    // (error 4 when null, 5 for anything else).
    void AutoSetSubsystemTable(const VARIANT& table);
    long AutoGetSubsystemCount();
    double AutoGetValue(long band, long subsystem);
    void AutoSetValue(long band, long subsystem, double value);
    CString AutoGetSubsystem(long index);
    /// -1 when absent.
    long AutoGetSubsystemIndex(const CString& name);
    /// "GetSubsystemValues"(subsystem), an extension of this product
    /// family: the subsystem's value in every band as one array of doubles,
    /// band 0 first.
    VARIANT AutoGetSubsystemValues(long subsystem);
    /// "SetSubsystemValues"(subsystem, values), the same extension: stores
    /// a one-dimensional array of numbers, one per band, band 0 first, as
    /// the subsystem's values. Anything but such an array, or one of
    /// another length, raises error 5 naming argument 2 and changes
    /// nothing.
    void AutoSetSubsystemValues(long subsystem, const VARIANT& values);

    CString GetClipboardValue(unsigned row, unsigned col, unsigned page) const override;
    /// Reallocates the values for the current band and subsystem counts, all 0.
    void AllocateValues();
    /// Sets the counts and reallocates the band frequencies and values, all 0.
    void Resize(unsigned bandCount, unsigned subsystemCount);
    /// TRUE when subsystem `i` has a non-zero value in some band.
    BOOL HasNonZero(unsigned i) const;

    CQoSubsystemTable* m_pSubsystemTable = nullptr;
    /// Whether the destructor and SetSubsystemTable delete the table.
    bool m_bOwnsSubsystemTable = false;
    unsigned m_nSubsystemCount = 0;
    CQoValueBuffer m_pValues;
};
