#pragma once
#include <cstddef>
#include <memory>

#include "elemcore/Export.h"
#include "elemcore/data/CQoFuncElement.h"

class CQoSubsystemTable;

/// y = A x for a matrix of `rows` row pointers to `cols` doubles each
/// (such as CQoMatFunc::GetDataPointer(band)); `y` has `rows` doubles and
/// must not overlap `x`.
ELEMCORE_API void QfxMultiply(const double* const* a, unsigned rows, unsigned cols, const double* x,
                              double* y);
/// y = A^T x for the same matrix; `y` has `cols` doubles and must not
/// overlap `x`.
ELEMCORE_API void QfxMultiplyTransposed(const double* const* a, unsigned rows, unsigned cols,
                                        const double* x, double* y);

/// One value per band, row subsystem and column subsystem:
/// value[band][row][column].
///
/// The values are one block of band count x row count x column count
/// doubles, band by band and within a band row by row (row-major, no gaps).
/// GetMatrixData(band) is a band's row-major matrix; GetDataPointer(band) is
/// the same matrix as an array of row count row pointers into that block.
///
/// The row and column tables name the subsystems; a CQoMatFunc borrows them
/// (its data object normally hands over its own, and the function must not
/// outlive them). CQoUnfixMatFunc owns its tables.
///
/// Runtime class "CQoMatFunc", schema 101 (versionable); table data type 1.
/// Archive form, after the CQoFuncElement portion: level marker, row count
/// (int), column count (int), then for each (column, row) pair with a
/// non-zero value in some band, columns outside and rows inside, both
/// ascending: column (int), row (int) and the value in every band
/// (doubles); then -1, -1 (two ints). The tables are not stored.
///
/// Text form: the element line; one line per (column, row) pair with a
/// non-zero value ("column\trow" and the band values); an empty line.
///
/// Table: one page per band; rows row count + 1, columns column count + 1.
///
/// Automation class "ElemCore.MatFunc" (CQoUnfixMatFunc answers the same
/// members and has no class name of its own): the function element's
/// members, then "RowSubsystemTable" and "ColSubsystemTable" (write only),
/// "RowSubsystemCount", "ColSubsystemCount", "Value" (indexed by band, then
/// row, then column), "RowSubsystem", "ColSubsystem",
/// "GetRowSubsystemIndex" and "GetColSubsystemIndex". A table a client
/// writes is copied: the function owns the copy, so that it never refers to
/// a table whose life the client ends.
class ELEMCORE_API CQoMatFunc : public CQoFuncElement {
    DECLARE_SERIAL(CQoMatFunc)
    DECLARE_DISPATCH_MAP()
public:
    /// No bands, no tables; name "", no parent, id -1.
    CQoMatFunc();
    /// Sized for `bandCount` bands and the subsystems of the tables (none for
    /// a null table); values 0. Note the order: column table, then row
    /// table. The tables are borrowed.
    CQoMatFunc(CString name, CQoSubsystemTable* colTable, CQoSubsystemTable* rowTable,
               unsigned bandCount, CMElement* parent, int id);
    /// Deletes the tables this function owns (a shared one once).
    ~CQoMatFunc() override;
    CQoMatFunc(const CQoMatFunc&) = delete;
    /// Copies the band frequencies and values. Another function of other
    /// counts is copied whole, the storage being resized to its counts. The
    /// tables are kept. Self-assignment does nothing.
    CQoMatFunc& operator=(const CQoMatFunc& other);

    /// Loading rebuilds the values from the stored counts; it does not touch
    /// the tables. Throws CArchiveException on malformed data (counts beyond
    /// the bytes left, a record position not below its count).
    void Serialize(CArchive& ar) override;
    /// 0 when the file fails.
    int Export(CStdioFile& file) override;
    /// Reads lines up to an empty one (1) or the end of the file (0). Lines
    /// whose column or row name is not in its table are skipped; a line with
    /// a piece that is not a number, or with more values than bands, is
    /// malformed: the user is told and the result is 0.
    int Import(CStdioFile& file) override;
    void SetAllValues(double value) override;

    /// Point the function at a table (null allowed). When its count differs
    /// from the current one, the values are rebuilt at the new size, all 0;
    /// otherwise they are kept. A table this function owned and that is no
    /// longer referred to is deleted; the new table is borrowed here (owned
    /// by CQoUnfixMatFunc).
    virtual void SetRowSubsystemTable(CQoSubsystemTable* table);
    virtual void SetColSubsystemTable(CQoSubsystemTable* table);

    /// Fills this function from an automation object of its kind (normally
    /// the host's): "DataCount", "RowSubsystemCount" and
    /// "ColSubsystemCount"; per band "DataIndex" and "Value" for each row
    /// and, within it, each column; then the row names ("RowSubsystem") and
    /// the column names ("ColSubsystem"), which replace those of the row and
    /// the column table once all are read (the object may read its names
    /// from those very tables). The tables filled are those the function
    /// refers to, borrowed or not; a missing one is made and owned by the
    /// function. When row and column refer to one table and the object's
    /// column names differ from its row names, the columns get a table of
    /// their own (owned), so that neither list overwrites the other. Takes
    /// over the caller's reference to `dispatch` and releases it when done.
    /// The storage is rebuilt (values 0) only when a count differs. Returns
    /// 1; 0 when `dispatch` is null, a call raised an error, the object gave
    /// a negative or unmanageable count, or memory ran out: what was copied
    /// before stays. Throws nothing.
    virtual int CopyDataFromIDispatch(IDispatch* dispatch);

    CQoSubsystemTable* GetRowSubsystemTable() const { return m_pRowTable; }
    CQoSubsystemTable* GetColSubsystemTable() const { return m_pColTable; }
    unsigned GetRowSubsystemCount() const { return m_nRowCount; }
    unsigned GetColSubsystemCount() const { return m_nColCount; }
    /// A subsystem name; empty when the position is not below the count or
    /// the table has no such name.
    CString GetRowSubsystem(unsigned i) const;
    CString GetColSubsystem(unsigned i) const;
    /// Position of `name` in the table; -1 when absent or without a table.
    int GetRowIndex(CString name) const;
    int GetColIndex(CString name) const;

    /// Positions must be below the counts.
    double& DataValue(unsigned band, unsigned row, unsigned col) {
        return m_pValues[Offset(band, row, col)];
    }
    double DataValue(unsigned band, unsigned row, unsigned col) const {
        return m_pValues[Offset(band, row, col)];
    }
    /// Band `band`'s matrix as row count row pointers (each to column count
    /// doubles); null when there are no rows. Invalid after a count changes.
    double** GetDataPointer(unsigned band) {
        return m_nRowCount ? m_ppRows.get() + std::size_t(band) * m_nRowCount : nullptr;
    }
    const double* const* GetDataPointer(unsigned band) const {
        return m_nRowCount ? m_ppRows.get() + std::size_t(band) * m_nRowCount : nullptr;
    }
    /// Band `band`'s matrix, row-major, row count x column count doubles.
    /// Invalid after a count changes.
    double* GetMatrixData(unsigned band) { return m_pValues.get() + Offset(band, 0, 0); }
    const double* GetMatrixData(unsigned band) const {
        return m_pValues.get() + Offset(band, 0, 0);
    }

    /// Copies value[band][r][c] from `other` for every r below this row count
    /// and c below this column count, as far as `other` has such rows and
    /// columns. Nothing happens for a null `other` or a band either lacks.
    void MergeMatrix(CQoMatFunc* other, int band);

    /// Replaces the text in the name and in every name of both tables (a
    /// shared table once); TRUE when a subsystem name changed.
    int ReplaceName(const char* oldText, const char* newText) override;

    /// Appends column subsystem `col` - 1, then row subsystem `row` - 1.
    void GetSelection(unsigned row, unsigned col, unsigned page,
                      CQoSubsystemTable* out) const override;
    /// Sets value[page][row][col]; positions out of range do nothing.
    void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                         int addUndo) override;
    /// With `selection`, its cells of `page`; without, every band as a block
    /// of its own, blocks separated by an empty line.
    void CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const override;
    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override;
    int GetTableRowCount(unsigned page) const override;
    int GetTableColCount(unsigned page) const override;
    int GetTableFreqCount() const override;
    /// The frequency text of band `page`; empty beyond the band count.
    CString GetFreqIndicator(unsigned page) override;

    /// The most rows over all bands (band count x row count) a loaded matrix
    /// may have; larger counts in an archive are taken for damage.
    static constexpr std::size_t kMaxRowPointers = std::size_t(1) << 22;

protected:
    // Automation members. Positions run from 0 to their count - 1 (error 3
    // naming the argument). A table argument must be a subsystem table
    // (error 4 when null, 5 for anything else).
    void AutoSetRowSubsystemTable(const VARIANT& table);
    void AutoSetColSubsystemTable(const VARIANT& table);
    long AutoGetRowSubsystemCount();
    long AutoGetColSubsystemCount();
    double AutoGetValue(long band, long row, long col);
    void AutoSetValue(long band, long row, long col, double value);
    CString AutoGetRowSubsystem(long index);
    CString AutoGetColSubsystem(long index);
    /// -1 when absent.
    long AutoGetRowSubsystemIndex(const CString& name);
    long AutoGetColSubsystemIndex(const CString& name);
    /// "GetBandValues"(band), an extension of this product family: the whole
    /// band as one array of doubles, row by row (row r, column c at
    /// r * columns + c), so that a client reads a matrix in one call per
    /// band instead of one per value.
    VARIANT AutoGetBandValues(long band);

    CString GetClipboardValue(unsigned row, unsigned col, unsigned page) const override;
    std::size_t Offset(unsigned band, unsigned row, unsigned col) const {
        return (std::size_t(band) * m_nRowCount + row) * m_nColCount + col;
    }
    /// Reallocates the values (and row pointers) for the current counts, all 0.
    void AllocateValues();
    /// Sets the counts and reallocates the band frequencies and values, all 0.
    void Resize(unsigned bandCount, unsigned rowCount, unsigned colCount);
    /// The (column, row) records of the archive form, without the terminator.
    void StoreRecords(CArchive& ar) const;
    /// Reads records up to the terminator into storage of the current counts.
    void LoadRecords(CArchive& ar);
    /// TRUE when value[.][row][col] is non-zero in some band.
    BOOL HasNonZero(unsigned row, unsigned col) const;
    /// Deletes `old` when this function owned it through the pointer being
    /// replaced and no other owning pointer still refers to it.
    void ReleaseTable(CQoSubsystemTable* old, bool owned, CQoSubsystemTable* other,
                      bool& otherOwned);
    /// Points `slot` (the row or the column table pointer, `owned` its
    /// ownership) at `table`, borrowed, and lets the table it referred to go
    /// as ReleaseTable says; `other` and `otherOwned` are the other pointer's.
    void PointTable(CQoSubsystemTable*& slot, bool& owned, CQoSubsystemTable* table,
                    CQoSubsystemTable* other, bool& otherOwned);

    CQoSubsystemTable* m_pColTable = nullptr;
    CQoSubsystemTable* m_pRowTable = nullptr;
    /// Whether the destructor and the setters delete the tables.
    bool m_bOwnsColTable = false;
    bool m_bOwnsRowTable = false;
    unsigned m_nColCount = 0;
    unsigned m_nRowCount = 0;
    CQoValueBuffer m_pValues;
    std::unique_ptr<double*[]> m_ppRows;
};
