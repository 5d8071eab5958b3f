#pragma once
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "elemcore/Export.h"
#include "elemcore/data/CQoTableData.h"
#include "platform/core/CString.h"

class CStdioFile;

/// Frees value storage the way QfxAllocValues made it: calloc'd blocks with
/// free, large mapped ones (`mappedBytes` non-zero) with munmap.
struct ELEMCORE_API CQoValueFree {
    std::size_t mappedBytes = 0;
    void operator()(double* p) const noexcept;
};
/// Zero-filled storage of doubles for the band functions.
using CQoValueBuffer = std::unique_ptr<double[], CQoValueFree>;

/// A buffer of `count` zeros; an empty buffer (null) for 0. Large buffers
/// are mapped from the system and asked for huge pages: their zeros cost no
/// memory until written, and filling them takes a page fault per 2 MiB
/// rather than per 4 KiB. Throws CMemoryException when the memory cannot be
/// had or the count cannot be represented in bytes.
ELEMCORE_API CQoValueBuffer QfxAllocValues(std::size_t count);

/// The base of every band function: an element holding a band count and the
/// centre frequency of each band (Hz), through which bands are found.
///
/// Runtime class "CQoFuncElement", schema 101 (versionable). Archive form,
/// after the CQoTableData portion: level marker, band count (int), the band
/// frequencies (band count doubles).
///
/// Text form (`Export`/`Import`): the line "[name]\tid". Derived kinds append
/// their own lines.
///
/// Automation: the table data's members, then the function's; the derived
/// kinds chain theirs to these. A band argument must lie below the band
/// count, else error 3 names its position. The class has no automation
/// class name of its own.
class ELEMCORE_API CQoFuncElement : public CQoTableData {
    DECLARE_SERIAL(CQoFuncElement)
    DECLARE_DISPATCH_MAP()
public:
    /// No bands; name "", no parent, id -1.
    CQoFuncElement();
    /// `bandCount` frequencies, all 0 until the creator fills them. Does not
    /// add itself to `parent`'s children.
    CQoFuncElement(CString name, unsigned bandCount, CMElement* parent, int id);
    ~CQoFuncElement() override;

    /// Loading replaces the band frequencies. Throws CArchiveException on
    /// malformed data (a band count that is negative or larger than the bytes
    /// left).
    void Serialize(CArchive& ar) override;

    /// Writes this function's text form; 0 when the file fails, 1 otherwise.
    virtual int Export(CStdioFile& file);
    /// Reads the text form written by Export: 1 on success; 0 at the end of
    /// the file, for a malformed line or a file error. Malformed lines and
    /// file errors are also told to the user (message box). What was read
    /// before the failure stays. The id is taken only when it is above 0.
    virtual int Import(CStdioFile& file);
    /// Every value becomes `value`; nothing here (the base holds no values).
    virtual void SetAllValues(double value);
    /// SetAllValues(0.0).
    virtual void Empty();

    unsigned GetDataCount() const { return m_nDataCount; }
    /// The centre frequency of band `i` in Hz; `i` must be below the count.
    double& DataIndex(unsigned i) { return m_pDataIndex[i]; }
    double DataIndex(unsigned i) const { return m_pDataIndex[i]; }
    /// The band frequencies (band count doubles); null without bands.
    double* GetDataIndexPointer() { return m_pDataIndex.get(); }
    const double* GetDataIndexPointer() const { return m_pDataIndex.get(); }
    /// The first band whose frequency lies within 2^-23 Hz of `frequency`,
    /// or -1 (also when there are no bands).
    int GetDataIndex(double frequency) const;

    /// Empty here. In the derived kinds frequency headers use the short
    /// frequency text, a value of exactly 0 shows as "0" and others show in
    /// scientific notation with `digits` decimals.
    CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) override;
    /// Reads tab-separated numbers into `page` from table position `topLeft`
    /// (null: row 1, column 1), one table row per line, each stored through
    /// ChangeDataValue with undo. A first line with a non-empty piece that is
    /// not a number is taken for a header line: it is dropped, and the first piece
    /// of every data line (its row header) is skipped. Pieces that are not
    /// numbers are skipped without moving. Stops at an empty first line, at
    /// the end of the text or at the table's last row.
    void PasteFromClipboard(CArchive& ar, unsigned page, CPoint* topLeft) override;

    /// Tolerance of GetDataIndex in Hz: 2^-23.
    static constexpr double kFrequencyTolerance = 1.1920928955078125e-7;

    /// The text of one table value: "0" for exactly 0, else scientific
    /// notation with `digits` decimals.
    static CString FormatCellValue(double value, unsigned digits);
    /// The text of one clipboard value: the shortest decimal that reads back
    /// as the same double.
    static CString FormatClipboardValue(double value);
    /// One band value of the text export: a tab and the number, in a form
    /// that ParseDecimal reads back bit for bit.
    static CString FormatExportValue(double value);
    /// TRUE when `text`, apart from white space around it, is one decimal
    /// number; the number goes to `value`. "inf" and "nan" count only with
    /// `allowNonFinite`. The C locale's decimal point, whatever the locale.
    static BOOL ParseDecimal(const char* text, double& value, BOOL allowNonFinite = FALSE);
    /// The pieces of `line` between tabs (one piece for a line without tab).
    static std::vector<CString> SplitTabs(const CString& line);

    /// The most values a function may hold (2 GiB of doubles); larger counts
    /// in an archive are taken for damage.
    static constexpr std::size_t kMaxValueCount = std::size_t(1) << 28;

protected:
    // Automation members.
    long AutoGetDataCount();
    /// GetDataIndex: -1 when no band has that frequency.
    long AutoFindDataIndex(double frequency);
    /// An omitted value means 0; a value that is not VT_R4 or VT_R8 (also by
    /// reference) raises error 5.
    void AutoSetAllValues(const VARIANT& value);
    void AutoEmpty();
    double AutoGetDataIndex(long band);
    void AutoSetDataIndex(long band, double frequency);

    /// `index` as a position below `count`; raises error 3 naming argument
    /// `position` (1-based) otherwise.
    static unsigned CheckedIndex(long index, unsigned count, int position);

    /// Writes or reads `count` doubles as one block of archive bytes.
    /// Reading throws CArchiveException when fewer bytes are left.
    static void WriteDoubles(CArchive& ar, const double* values, std::size_t count);
    static void ReadDoubles(CArchive& ar, double* values, std::size_t count);
    /// Throws CArchiveException unless the product of `counts` (zeros taken
    /// as 1) is at most kMaxValueCount: storage for a loaded function is
    /// allocated before the data that fills it is read.
    static void CheckLoadedCounts(std::initializer_list<unsigned> counts);

    /// The short frequency text of band `band`; empty beyond the band count.
    CString GetFreqText(unsigned band) const;
    /// Reallocates the band frequencies for `count` bands, all 0, and sets the
    /// band count. Derived classes rebuild their values afterwards.
    void ResizeDataIndex(unsigned count);

    /// Writes cells as clipboard text: table rows `firstRow`..`lastRow`
    /// and columns `firstCol`..`lastCol` of `page` (inclusive table
    /// positions, value cells only), each line ending in "\r\n" and cells
    /// separated by tabs. With `headers` non-zero, `headerLine` (when not
    /// null) or else cell (0, 0) and the header cell of each column starts
    /// the text, and each row starts with its header cell. The cells come
    /// from GetTableCellData, value cells from GetClipboardValue.
    void WriteClipboardBlock(CArchive& ar, int headers, unsigned page, unsigned firstRow,
                             unsigned lastRow, unsigned firstCol, unsigned lastCol,
                             const char* headerLine) const;
    /// The value under table cell (`row`, `col`) of `page` as clipboard text;
    /// empty here. Value cells only (row and column from 1).
    virtual CString GetClipboardValue(unsigned row, unsigned col, unsigned page) const;
    /// Clamps a selection (inclusive table positions; the whole value area
    /// when null) to the value cells of `page`: FALSE when nothing is left.
    BOOL GetClipboardRange(unsigned page, const CRect* selection, unsigned& firstRow,
                           unsigned& lastRow, unsigned& firstCol, unsigned& lastCol) const;

    /// The text form of every kind: the element line, then what
    /// `writeLines` writes. 0 when the file fails, 1 otherwise.
    int ExportLines(CStdioFile& file, const std::function<void(CStdioFile&)>& writeLines);
    /// The text form of the kinds whose values lie band by band, `perBand`
    /// cells to a band from `values` on (vector and matrix functions): the
    /// element line, then lines up to an empty one (1) or the end of the file
    /// (0), each with `names` tab-separated names and the band values of one
    /// cell. `cellOf` gives the cell the names denote (below `perBand`), or
    /// -1 to skip the line. A line with fewer pieces than `names`, a value
    /// that is not a number or more values than bands is told to the user
    /// and ends the import (0), as does a file error. A line is checked whole
    /// before any of its values is stored; what earlier lines stored stays.
    int ImportCellLines(CStdioFile& file, std::size_t names, double* values, std::size_t perBand,
                        const std::function<std::ptrdiff_t(const std::vector<CString>&)>& cellOf);
    /// The end of every ChangeDataValue: `cell` becomes `value`, the old
    /// value being recorded for undo under (`page`, `row`, `col`) first when
    /// `addUndo` is non-zero. An unchanged value records nothing.
    void ChangeCell(double& cell, unsigned page, unsigned row, unsigned col, double value,
                    int addUndo);

    /// Tells the user through the message box that importing this function
    /// failed at `line`.
    void ReportImportError(const CString& line) const;
    /// Tells the user that the file failed while this function was imported.
    void ReportImportFileError(const CString& reason) const;

    unsigned m_nDataCount = 0;
    std::unique_ptr<double[]> m_pDataIndex;
};
