/*
 * Implements the matrix band function: per band, a grid with one row per entry of a row subsystem
 * table and one column per entry of a column table. All values sit in one QfxAllocValues block,
 * band after band and row by row within a band, and m_ppRows points at the start of every band's
 * row. Resize is the one place storage and counts change; Serialize, the table setters and
 * operator= go through it. Archives hold sparse records ended by a (-1, -1) pair, and the text and
 * clipboard forms use the base class helpers. QfxMultiply and QfxMultiplyTransposed compute
 * matrix-vector products over row-pointer arrays.
 */
#include "elemcore/data/CQoMatFunc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "elemcore/data/QoReplaceText.h"
#include "elemcore/data/QoSpectrumLine.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"

IMPLEMENT_SERIAL(CQoMatFunc, CQoFuncElement, VERSIONABLE_SCHEMA | 101)

namespace {
constexpr int kTableDataType = 1;
// Ends the records in the archive: column and row are both written as -1, a pair that no real
// record can carry.
constexpr int kEndOfRecords = -1;

// A null table counts as 0 entries and so gives an empty dimension.
unsigned CountOf(const CQoSubsystemTable* table) {
    return table ? unsigned(table->GetCount()) : 0u;
}

// Checking both the function's own count and the table's current one keeps either from being read
// past; positions beyond them give empty text.
CString NameAt(const CQoSubsystemTable* table, unsigned count, unsigned i) {
    if (i >= count || i >= CountOf(table))
        return CString();
    return table->At(int(i));
}
} // namespace

namespace {

// Two doubles in one register: SSE2 on x86-64, NEON on AArch64. Loads and
// stores go through memcpy because rows need not be 16-byte aligned.
using V2 = double __attribute__((vector_size(16)));

inline V2 Load(const double* p) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, V2 v) {
    std::memcpy(p, &v, sizeof v);
}

inline double Sum(V2 v) {
    return v[0] + v[1];
}

} // namespace

// Computes y = A·x, with row i of A given by a[i] and holding cols doubles. The vector loop takes
// columns four at a time and the scalar tail the last cols % 4: with cols 10, j runs 0 and 4 in
// the vector loop, then 8 and 9. The regrouped sums can differ from a plain loop in the last bits.
void QfxMultiply(const double* const* a, unsigned rows, unsigned cols, const double* x, double* y) {
    // Four rows share each load of x; each row keeps two vector sums so that
    // the additions do not wait on one another.
    const unsigned cols4 = cols & ~3u;
    unsigned i = 0;
    // Rows go in blocks of four and the leftover rows % 4 go to the single-row loop: with 10 rows,
    // the blocks start at 0 and 4, then rows 8 and 9 go singly.
    for (; i + 4 <= rows; i += 4) {
        const double* r0 = a[i];
        const double* r1 = a[i + 1];
        const double* r2 = a[i + 2];
        const double* r3 = a[i + 3];
        V2 s0a{}, s0b{}, s1a{}, s1b{}, s2a{}, s2b{}, s3a{}, s3b{};
        for (unsigned j = 0; j < cols4; j += 4) {
            const V2 xa = Load(x + j), xb = Load(x + j + 2);
            s0a += Load(r0 + j) * xa;
            s0b += Load(r0 + j + 2) * xb;
            s1a += Load(r1 + j) * xa;
            s1b += Load(r1 + j + 2) * xb;
            s2a += Load(r2 + j) * xa;
            s2b += Load(r2 + j + 2) * xb;
            s3a += Load(r3 + j) * xa;
            s3b += Load(r3 + j + 2) * xb;
        }
        double t0 = Sum(s0a + s0b), t1 = Sum(s1a + s1b), t2 = Sum(s2a + s2b), t3 = Sum(s3a + s3b);
        for (unsigned j = cols4; j < cols; ++j) {
            t0 += r0[j] * x[j];
            t1 += r1[j] * x[j];
            t2 += r2[j] * x[j];
            t3 += r3[j] * x[j];
        }
        y[i] = t0;
        y[i + 1] = t1;
        y[i + 2] = t2;
        y[i + 3] = t3;
    }
    for (; i < rows; ++i) {
        const double* r = a[i];
        V2 sa{}, sb{};
        for (unsigned j = 0; j < cols4; j += 4) {
            sa += Load(r + j) * Load(x + j);
            sb += Load(r + j + 2) * Load(x + j + 2);
        }
        double t = Sum(sa + sb);
        for (unsigned j = cols4; j < cols; ++j)
            t += r[j] * x[j];
        y[i] = t;
    }
}

// Computes y = Aᵀ·x: y has cols entries and x has rows. Each row i adds x[i] times its values into
// y, which is why y is zeroed first. Columns go two at a time.
void QfxMultiplyTransposed(const double* const* a, unsigned rows, unsigned cols, const double* x,
                           double* y) {
    // y is read and written once per four rows rather than once per row.
    std::fill_n(y, cols, 0.0);
    const unsigned cols2 = cols & ~1u;
    unsigned i = 0;
    for (; i + 4 <= rows; i += 4) {
        const double* r0 = a[i];
        const double* r1 = a[i + 1];
        const double* r2 = a[i + 2];
        const double* r3 = a[i + 3];
        const double x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        const V2 v0 = {x0, x0}, v1 = {x1, x1}, v2 = {x2, x2}, v3 = {x3, x3};
        for (unsigned j = 0; j < cols2; j += 2) {
            V2 t = Load(y + j);
            t += Load(r0 + j) * v0 + Load(r1 + j) * v1;
            t += Load(r2 + j) * v2 + Load(r3 + j) * v3;
            Store(y + j, t);
        }
        // cols2 < cols only when cols is odd, leaving exactly one column.
        if (cols2 < cols)
            y[cols2] += r0[cols2] * x0 + r1[cols2] * x1 + r2[cols2] * x2 + r3[cols2] * x3;
    }
    for (; i < rows; ++i) {
        const double* r = a[i];
        const double xi = x[i];
        for (unsigned j = 0; j < cols; ++j)
            y[j] += r[j] * xi;
    }
}

CQoMatFunc::CQoMatFunc() {
    SetTableDataType(kTableDataType);
}

// The dimensions come from the tables' counts at this moment. The base constructor already sized
// the frequencies, so Resize below finds the same band count and keeps them.
CQoMatFunc::CQoMatFunc(CString name, CQoSubsystemTable* colTable, CQoSubsystemTable* rowTable,
                       unsigned bandCount, CMElement* parent, int id)
    : CQoFuncElement(std::move(name), bandCount, parent, id), m_pColTable(colTable),
      m_pRowTable(rowTable), m_nColCount(CountOf(colTable)), m_nRowCount(CountOf(rowTable)) {
    SetTableDataType(kTableDataType);
    AllocateValues();
}

// When both ownership flags are set and both pointers name one table, that table is deleted once,
// through the row pointer.
CQoMatFunc::~CQoMatFunc() {
    CloseThisFrameWnd();
    if (m_bOwnsRowTable)
        delete m_pRowTable;
    if (m_bOwnsColTable && !(m_bOwnsRowTable && m_pColTable == m_pRowTable))
        delete m_pColTable;
    m_pRowTable = m_pColTable = nullptr;
}

void CQoMatFunc::AllocateValues() {
    Resize(m_nDataCount, m_nRowCount, m_nColCount);
}

void CQoMatFunc::Resize(unsigned bandCount, unsigned rowCount, unsigned colCount) {
    // Allocated before anything changes, so that a failure leaves the
    // function as it was.
    const std::size_t rowPointers = std::size_t(bandCount) * rowCount;
    // rowPointers is bands × rows, each pointer colCount doubles past the last. With 2 bands, 3
    // rows and 4 columns there are 6 pointers at offsets 0, 4, …, 20 into 24 values. Old values
    // are not carried over: after any Resize every value is 0.
    CQoValueBuffer values = QfxAllocValues(rowPointers * colCount);
    std::unique_ptr<double*[]> rows;
    if (rowPointers)
        rows.reset(new double*[rowPointers]);
    // Only a new band count rebuilds the frequencies, which also sets them all to 0.
    if (bandCount != m_nDataCount)
        ResizeDataIndex(bandCount);
    for (std::size_t k = 0; k < rowPointers; ++k)
        rows[k] = values.get() + k * colCount;
    m_pValues = std::move(values);
    m_ppRows = std::move(rows);
    m_nRowCount = rowCount;
    m_nColCount = colCount;
}

// Storage is rebuilt only when a dimension differs; otherwise the existing block is overwritten in
// place. The subsystem table pointers and their ownership are left as they are.
CQoMatFunc& CQoMatFunc::operator=(const CQoMatFunc& other) {
    if (&other == this)
        return *this;
    if (other.m_nDataCount != m_nDataCount || other.m_nRowCount != m_nRowCount ||
        other.m_nColCount != m_nColCount)
        Resize(other.m_nDataCount, other.m_nRowCount, other.m_nColCount);
    std::copy_n(other.m_pDataIndex.get(), m_nDataCount, m_pDataIndex.get());
    std::copy_n(other.m_pValues.get(), Offset(m_nDataCount, 0, 0), m_pValues.get());
    return *this;
}

// Tests one (row, col) pair across every band; Export writes a line only for pairs where this is
// TRUE.
BOOL CQoMatFunc::HasNonZero(unsigned row, unsigned col) const {
    for (unsigned b = 0; b < m_nDataCount; ++b) {
        if (DataValue(b, row, col) != 0.0)
            return TRUE;
    }
    return FALSE;
}

void CQoMatFunc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CQoFuncElement::Serialize(ar);
        SerializeLevelMarker(ar);
        ar << int(m_nRowCount) << int(m_nColCount);
        StoreRecords(ar);
        ar << kEndOfRecords << kEndOfRecords;
        return;
    }

    // No values until the counts are known again: a band count of the base
    // then never meets storage of another size.
    Resize(m_nDataCount, 0, 0);
    CQoFuncElement::Serialize(ar);
    SerializeLevelMarker(ar);
    int rows = 0, cols = 0;
    ar >> rows >> cols;
    if (rows < 0 || cols < 0)
        throw CArchiveException(CArchiveException::genericException, "negative subsystem count");
    // The product bands × rows × cols is checked against kMaxValueCount before anything is
    // allocated.
    CheckLoadedCounts({m_nDataCount, unsigned(rows), unsigned(cols)});
    // The row pointers are filled in at once, unlike the values, which cost
    // nothing until written: their number has a bound of its own.
    if (std::size_t(m_nDataCount) * unsigned(rows) > kMaxRowPointers)
        throw CArchiveException(CArchiveException::genericException,
                                "matrix with more rows than the data core handles");
    // Resize leaves every value 0, so pairs without a record stay 0.
    Resize(m_nDataCount, unsigned(rows), unsigned(cols));
    LoadRecords(ar);
}

void CQoMatFunc::StoreRecords(CArchive& ar) const {
    const std::size_t bands = m_nDataCount;
    const std::size_t perBand = std::size_t(m_nRowCount) * m_nColCount;
    // With no bands or an empty grid no record is written, and only the end pair follows.
    if (bands == 0 || perBand == 0)
        return;
    // Which pairs have a value in some band, found in one pass in memory order.
    std::vector<unsigned char> used(perBand, 0);
    for (std::size_t b = 0; b < bands; ++b) {
        const double* band = m_pValues.get() + b * perBand;
        for (std::size_t k = 0; k < perBand; ++k)
            used[k] |= band[k] != 0.0;
    }
    // Records go column by column, but the values lie row by row: a few
    // columns at a time are gathered into records first, so that each row's
    // cache line is read once rather than once per column.
    constexpr unsigned kColumns = 8;
    // For up to eight columns, records holds each row's values across all bands contiguously;
    // column c0+k, row r starts at (k·rows + r)·bands. With 3 rows and 2 bands, column c0+1, row 2
    // starts at (1·3+2)·2 = 10.
    std::vector<double> records(std::size_t(kColumns) * m_nRowCount * bands);
    for (unsigned c0 = 0; c0 < m_nColCount; c0 += kColumns) {
        // The last group may be narrower: 20 columns give groups of 8, 8 and 4.
        const unsigned width = std::min(kColumns, m_nColCount - c0);
        for (std::size_t b = 0; b < bands; ++b) {
            for (unsigned r = 0; r < m_nRowCount; ++r) {
                const double* source = m_pValues.get() + Offset(unsigned(b), r, c0);
                for (unsigned k = 0; k < width; ++k)
                    records[(std::size_t(k) * m_nRowCount + r) * bands + b] = source[k];
            }
        }
        // Records go column by column, rows within a column, only for pairs marked used. Each
        // holds the column, the row, then the pair's value in every band.
        for (unsigned k = 0; k < width; ++k) {
            for (unsigned r = 0; r < m_nRowCount; ++r) {
                if (!used[std::size_t(r) * m_nColCount + c0 + k])
                    continue;
                ar << int(c0 + k) << int(r);
                WriteDoubles(ar, &records[(std::size_t(k) * m_nRowCount + r) * bands], bands);
            }
        }
    }
}

void CQoMatFunc::LoadRecords(CArchive& ar) {
    const std::size_t bands = m_nDataCount;
    const std::size_t perBand = std::size_t(m_nRowCount) * m_nColCount;
    // Records are read whole into a staging area and spread over the bands
    // a batch at a time: spreading each record as it comes would touch one
    // cache line per band and revisit every row's line once per column.
    const std::size_t capacity =
        std::max<std::size_t>(1, (std::size_t(1) << 17) / std::max<std::size_t>(bands, 1));
    std::vector<std::size_t> where;
    std::vector<double> staged;
    auto spread = [&] {
        if (where.empty())
            return; // nothing staged: a matrix without records has no staging area
        for (std::size_t b = 0; b < bands; ++b) {
            double* band = m_pValues.get() + b * perBand;
            const double* value = staged.data() + b;
            for (std::size_t k = 0; k < where.size(); ++k)
                band[where[k]] = value[k * bands];
        }
        where.clear();
    };
    for (;;) {
        int c = 0, r = 0;
        ar >> c >> r;
        if (c == kEndOfRecords && r == kEndOfRecords)
            break;
        // Indexes are checked before the record's values are read, so nothing lands outside the
        // grid. On a throw, batches already spread stay and the staged ones are dropped.
        if (c < 0 || r < 0 || unsigned(c) >= m_nColCount || unsigned(r) >= m_nRowCount)
            throw CArchiveException(CArchiveException::badIndex, "matrix record out of range");
        // With no bands a record carries no doubles, so only its indexes are read.
        if (bands == 0)
            continue;
        // The staging area is allocated on the first record, so a matrix without records allocates
        // none.
        if (staged.empty())
            staged.resize(capacity * bands);
        // The record's doubles fill the next free slot of the staging area, and its grid position
        // is kept at the same index in where.
        ReadDoubles(ar, staged.data() + where.size() * bands, bands);
        where.push_back(std::size_t(r) * m_nColCount + unsigned(c));
        if (where.size() == capacity)
            spread();
    }
    // Spreads the final, partly filled batch.
    spread();
}

int CQoMatFunc::Export(CStdioFile& file) {
    return ExportLines(file, [this](CStdioFile& out) {
        // Per pair, the band values lie perBand apart, which is the stride given to
        // FormatSpectrumLine. The closing empty line ends the block as ImportCellLines expects.
        const std::size_t perBand = std::size_t(m_nRowCount) * m_nColCount;
        for (unsigned c = 0; c < m_nColCount; ++c) {
            for (unsigned r = 0; r < m_nRowCount; ++r) {
                if (!HasNonZero(r, c))
                    continue;
                CString names;
                names.Format("%s\t%s", GetColSubsystem(c).GetString(),
                             GetRowSubsystem(r).GetString());
                out.WriteString(elemcore_detail::FormatSpectrumLine(
                    names, m_pValues.get() + Offset(0, r, c), m_nDataCount, perBand));
            }
        }
        out.WriteString("\n");
    });
}

int CQoMatFunc::Import(CStdioFile& file) {
    return ImportCellLines(file, 2, m_pValues.get(), std::size_t(m_nRowCount) * m_nColCount,
                           [this](const std::vector<CString>& pieces) -> std::ptrdiff_t {
                               const int c = GetColIndex(pieces[0]);
                               const int r = GetRowIndex(pieces[1]);
                               if (c < 0 || r < 0 || unsigned(c) >= m_nColCount ||
                                   unsigned(r) >= m_nRowCount)
                                   return -1;
                               return std::ptrdiff_t(Offset(0, unsigned(r), unsigned(c)));
                           });
}

// With any dimension 0 the block is null, and nothing is filled.
void CQoMatFunc::SetAllValues(double value) {
    if (m_pValues)
        std::fill_n(m_pValues.get(), Offset(m_nDataCount, 0, 0), value);
}

// If the released table is still held by the other slot, ownership passes to that slot instead of
// deleting the table.
void CQoMatFunc::ReleaseTable(CQoSubsystemTable* old, bool owned, CQoSubsystemTable* other,
                              bool& otherOwned) {
    if (!owned || !old)
        return;
    if (old == other) {
        // The other pointer still refers to it and now carries the ownership.
        otherOwned = true;
        return;
    }
    delete old;
}

// Pointing a slot at the table it already holds keeps its ownership; any other new table is taken
// as not owned.
void CQoMatFunc::PointTable(CQoSubsystemTable*& slot, bool& owned, CQoSubsystemTable* table,
                            CQoSubsystemTable* other, bool& otherOwned) {
    CQoSubsystemTable* old = slot;
    const bool wasOwned = owned;
    slot = table;
    owned = false;
    if (old != table)
        ReleaseTable(old, wasOwned, other, otherOwned);
    else if (wasOwned)
        owned = true;
}

void CQoMatFunc::SetRowSubsystemTable(CQoSubsystemTable* table) {
    const unsigned count = CountOf(table);
    // A changed entry count rebuilds storage through Resize, which sets every value of both
    // dimensions to 0.
    if (count != m_nRowCount)
        Resize(m_nDataCount, count, m_nColCount);
    PointTable(m_pRowTable, m_bOwnsRowTable, table, m_pColTable, m_bOwnsColTable);
}

void CQoMatFunc::SetColSubsystemTable(CQoSubsystemTable* table) {
    const unsigned count = CountOf(table);
    if (count != m_nColCount)
        Resize(m_nDataCount, m_nRowCount, count);
    PointTable(m_pColTable, m_bOwnsColTable, table, m_pRowTable, m_bOwnsRowTable);
}

CString CQoMatFunc::GetRowSubsystem(unsigned i) const {
    return NameAt(m_pRowTable, m_nRowCount, i);
}

CString CQoMatFunc::GetColSubsystem(unsigned i) const {
    return NameAt(m_pColTable, m_nColCount, i);
}

int CQoMatFunc::GetRowIndex(CString name) const {
    return m_pRowTable ? m_pRowTable->GetIndex(name) : -1;
}

int CQoMatFunc::GetColIndex(CString name) const {
    return m_pColTable ? m_pColTable->GetIndex(name) : -1;
}

void CQoMatFunc::MergeMatrix(CQoMatFunc* other, int band) {
    if (!other || other == this || band < 0 || unsigned(band) >= m_nDataCount ||
        unsigned(band) >= other->m_nDataCount)
        return;
    const unsigned rows = std::min(m_nRowCount, other->m_nRowCount);
    const unsigned cols = std::min(m_nColCount, other->m_nColCount);
    for (unsigned r = 0; r < rows; ++r) {
        std::copy_n(other->m_pValues.get() + other->Offset(unsigned(band), r, 0), cols,
                    m_pValues.get() + Offset(unsigned(band), r, 0));
    }
}

int CQoMatFunc::ReplaceName(const char* oldText, const char* newText) {
    CQoFuncElement::ReplaceName(oldText, newText);
    bool changed = elemcore_detail::ReplaceInTable(m_pRowTable, oldText, newText);
    // When rows and columns share one table it is searched once. The return value reports whether
    // either table changed.
    if (m_pColTable != m_pRowTable)
        changed |= elemcore_detail::ReplaceInTable(m_pColTable, oldText, newText);
    return changed;
}

// Values start at table position 1, so column c adds column subsystem c-1; header positions add
// nothing. The column name is added before the row name.
void CQoMatFunc::GetSelection(unsigned row, unsigned col, unsigned, CQoSubsystemTable* out) const {
    if (!out)
        return;
    if (col >= 1 && col <= m_nColCount)
        out->Add(GetColSubsystem(col - 1));
    if (row >= 1 && row <= m_nRowCount)
        out->Add(GetRowSubsystem(row - 1));
}

void CQoMatFunc::ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                                 int addUndo) {
    // row and col are value indexes from 0 here, unlike table positions; anything out of range is
    // ignored.
    if (page >= m_nDataCount || row >= m_nRowCount || col >= m_nColCount)
        return;
    ChangeCell(DataValue(page, row, col), page, row, col, value, addUndo);
}

void CQoMatFunc::CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const {
    unsigned firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    // With a selection only that page is copied, and nothing when the page is at or past the band
    // count.
    if (selection) {
        if (page < m_nDataCount &&
            GetClipboardRange(page, selection, firstRow, lastRow, firstCol, lastCol))
            WriteClipboardBlock(ar, headers, page, firstRow, lastRow, firstCol, lastCol, nullptr);
        return;
    }
    // The value area is the same on every page, so page 0 decides it for all. Band blocks are
    // separated by an extra blank line.
    if (!GetClipboardRange(0, nullptr, firstRow, lastRow, firstCol, lastCol))
        return;
    for (unsigned band = 0; band < m_nDataCount; ++band) {
        if (band)
            ar.WriteString("\r\n");
        WriteClipboardBlock(ar, headers, band, firstRow, lastRow, firstCol, lastCol, nullptr);
    }
}

CString CQoMatFunc::GetClipboardValue(unsigned row, unsigned col, unsigned page) const {
    // Table positions start at 1 for values, hence the -1 on row and column.
    return FormatClipboardValue(DataValue(page, row - 1, col - 1));
}

CString CQoMatFunc::GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) {
    // A row equal to m_nRowCount is valid because value rows start at 1. Cell (0,0) shows the
    // band's frequency, row 0 the column names and column 0 the row names.
    if (page >= m_nDataCount || row > m_nRowCount || col > m_nColCount)
        return CString();
    if (row == 0)
        return col == 0 ? GetFreqText(page) : GetColSubsystem(col - 1);
    if (col == 0)
        return GetRowSubsystem(row - 1);
    return FormatCellValue(DataValue(page, row - 1, col - 1), digits);
}

int CQoMatFunc::GetTableRowCount(unsigned) const {
    // The extra row, like the extra column below, holds the headers.
    return int(m_nRowCount) + 1;
}

int CQoMatFunc::GetTableColCount(unsigned) const {
    return int(m_nColCount) + 1;
}

int CQoMatFunc::GetTableFreqCount() const {
    return int(m_nDataCount);
}

CString CQoMatFunc::GetFreqIndicator(unsigned page) {
    return GetFreqText(page);
}
