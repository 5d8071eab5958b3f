/*
 * Implements the vector function: one value per band and subsystem in one buffer, in which a
 * subsystem's values are spaced m_nSubsystemCount apart, as the export shows. The table view has a
 * single page: row 0 and column 0 are headers, rows 1 and on are bands, and columns 1 and on are
 * subsystems. The archive stores the subsystem count and then one record for each subsystem that
 * has a non-zero value, ending with -1. The count always follows the table, and SetSubsystemTable
 * reallocates the values when the table's size changes.
 */
#include "elemcore/data/CQoVecFunc.h"

#include <algorithm>
#include <vector>

#include "elemcore/data/QoReplaceText.h"
#include "elemcore/data/QoSpectrumLine.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"

IMPLEMENT_SERIAL(CQoVecFunc, CQoFuncElement, VERSIONABLE_SCHEMA | 101)

namespace {
// This type code is set by both constructors.
constexpr int kTableDataType = 4;
// Record indexes are never negative, so -1 cannot be mistaken for a subsystem.
constexpr int kEndOfRecords = -1;

unsigned CountOf(const CQoSubsystemTable* table) {
    return table ? unsigned(table->GetCount()) : 0u;
}
} // namespace

CQoVecFunc::CQoVecFunc() {
    SetTableDataType(kTableDataType);
}

CQoVecFunc::CQoVecFunc(CString name, CQoSubsystemTable* table, unsigned bandCount,
                       CMElement* parent, int id)
    : CQoFuncElement(std::move(name), bandCount, parent, id), m_pSubsystemTable(table),
      m_nSubsystemCount(CountOf(table)) {
    SetTableDataType(kTableDataType);
    AllocateValues();
}

CQoVecFunc::~CQoVecFunc() {
    // Closed here, while the table still exists, rather than being left to the base destructor.
    CloseThisFrameWnd();
    if (m_bOwnsSubsystemTable)
        delete m_pSubsystemTable;
    m_pSubsystemTable = nullptr;
}

void CQoVecFunc::AllocateValues() {
    // The product is taken in size_t so that large counts do not wrap in unsigned arithmetic, for
    // example 100000 bands times 50000 subsystems.
    m_pValues = QfxAllocValues(std::size_t(m_nDataCount) * m_nSubsystemCount);
}

void CQoVecFunc::Resize(unsigned bandCount, unsigned subsystemCount) {
    // Allocated before anything changes, so that a failure leaves the
    // function as it was.
    CQoValueBuffer values = QfxAllocValues(std::size_t(bandCount) * subsystemCount);
    ResizeDataIndex(bandCount);
    m_pValues = std::move(values);
    m_nSubsystemCount = subsystemCount;
}

CQoVecFunc& CQoVecFunc::operator=(const CQoVecFunc& other) {
    if (&other == this)
        return *this;
    // The buffers are resized only when a count differs; then the data index and all values are
    // copied.
    if (other.m_nDataCount != m_nDataCount || other.m_nSubsystemCount != m_nSubsystemCount)
        Resize(other.m_nDataCount, other.m_nSubsystemCount);
    std::copy_n(other.m_pDataIndex.get(), m_nDataCount, m_pDataIndex.get());
    std::copy_n(other.m_pValues.get(), std::size_t(m_nDataCount) * m_nSubsystemCount,
                m_pValues.get());
    return *this;
}

CQoVecFunc& CQoVecFunc::operator+=(const CQoVecFunc& other) {
    // Only the overlap is added: 3 bands by 4 subsystems plus 2 bands by 6 subsystems adds 2 bands
    // by 4 subsystems.
    const unsigned bands = std::min(m_nDataCount, other.m_nDataCount);
    const unsigned n = std::min(m_nSubsystemCount, other.m_nSubsystemCount);
    for (unsigned b = 0; b < bands; ++b) {
        double* row = GetDataPointer(b);
        const double* add = other.GetDataPointer(b);
        for (unsigned i = 0; i < n; ++i)
            row[i] += add[i];
    }
    return *this;
}

BOOL CQoVecFunc::HasNonZero(unsigned i) const {
    // Returns as soon as any band of subsystem i is non-zero.
    for (unsigned b = 0; b < m_nDataCount; ++b) {
        if (DataValue(b, i) != 0.0)
            return TRUE;
    }
    return FALSE;
}

void CQoVecFunc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CQoFuncElement::Serialize(ar);
        SerializeLevelMarker(ar);
        ar << int(m_nSubsystemCount);
        std::vector<double> record(m_nDataCount);
        for (unsigned i = 0; i < m_nSubsystemCount; ++i) {
            // An all-zero subsystem gets no record, so on loading it keeps what AllocateValues
            // gave it.
            if (!HasNonZero(i))
                continue;
            for (unsigned b = 0; b < m_nDataCount; ++b)
                record[b] = DataValue(b, i);
            // A record is the index followed by m_nDataCount doubles. With 3 bands and only
            // subsystem 1 non-zero, the data after the marker is 2, then 1, then three doubles,
            // then -1.
            ar << int(i);
            WriteDoubles(ar, record.data(), record.size());
        }
        ar << kEndOfRecords;
        return;
    }

    // No values until the counts are known again: a band count of the base
    // then never meets storage of another size.
    m_pValues.reset();
    m_nSubsystemCount = 0;
    CQoFuncElement::Serialize(ar);
    SerializeLevelMarker(ar);
    int count = 0;
    ar >> count;
    // This is rejected before the unsigned cast, which would otherwise turn it into a huge count.
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, "negative subsystem count");
    CheckLoadedCounts({m_nDataCount, unsigned(count)});
    m_nSubsystemCount = unsigned(count);
    AllocateValues();

    std::vector<double> record(m_nDataCount);
    for (;;) {
        int i = 0;
        ar >> i;
        if (i == kEndOfRecords)
            break;
        // This keeps writes inside the buffer. When an index repeats, the later record overwrites
        // the earlier one.
        if (i < 0 || unsigned(i) >= m_nSubsystemCount)
            throw CArchiveException(CArchiveException::badIndex, "subsystem record out of range");
        ReadDoubles(ar, record.data(), record.size());
        for (unsigned b = 0; b < m_nDataCount; ++b)
            DataValue(b, unsigned(i)) = record[b];
    }
}

int CQoVecFunc::Export(CStdioFile& file) {
    return ExportLines(file, [this](CStdioFile& out) {
        for (unsigned i = 0; i < m_nSubsystemCount; ++i) {
            if (HasNonZero(i))
                out.WriteString(elemcore_detail::FormatSpectrumLine(
                    GetSubsystem(i), m_pValues.get() + i, m_nDataCount, m_nSubsystemCount));
        }
        out.WriteString("\n");
    });
}

int CQoVecFunc::Import(CStdioFile& file) {
    return ImportCellLines(file, 1, m_pValues.get(), m_nSubsystemCount,
                           [this](const std::vector<CString>& pieces) -> std::ptrdiff_t {
                               // Maps the line's first piece to a subsystem index, or -1 for an
                               // unknown name.
                               const int i = GetIndex(pieces[0]);
                               return i >= 0 && unsigned(i) < m_nSubsystemCount ? i : -1;
                           });
}

void CQoVecFunc::SetAllValues(double value) {
    // Nothing is done while no buffer is held, as during a failed load.
    if (m_pValues)
        std::fill_n(m_pValues.get(), std::size_t(m_nDataCount) * m_nSubsystemCount, value);
}

void CQoVecFunc::SetSubsystemTable(CQoSubsystemTable* table) {
    CQoSubsystemTable* old = m_pSubsystemTable;
    const bool owned = m_bOwnsSubsystemTable;
    const unsigned count = CountOf(table);
    // Values are reallocated only when the size changes; when it stays the same, the old values
    // are kept for the new table.
    if (count != m_nSubsystemCount) {
        m_pValues = QfxAllocValues(std::size_t(m_nDataCount) * count);
        m_nSubsystemCount = count;
    }
    m_pSubsystemTable = table;
    // The base does not own the new table, and owning subclasses set the flag after this call. The
    // old table is freed last, and only when it is owned and differs from the new one, so a failed
    // allocation above changes nothing.
    m_bOwnsSubsystemTable = false;
    if (owned && old != table)
        delete old;
}

CString CQoVecFunc::GetSubsystem(unsigned i) const {
    // Both counts are checked because the table may have changed size since the values were sized.
    if (i >= m_nSubsystemCount || i >= CountOf(m_pSubsystemTable))
        return CString();
    return m_pSubsystemTable->At(int(i));
}

int CQoVecFunc::GetIndex(CString name) const {
    return m_pSubsystemTable ? m_pSubsystemTable->GetIndex(name) : -1;
}

int CQoVecFunc::ReplaceName(const char* oldText, const char* newText) {
    CQoFuncElement::ReplaceName(oldText, newText);
    return elemcore_detail::ReplaceInTable(m_pSubsystemTable, oldText, newText);
}

void CQoVecFunc::GetSelection(unsigned, unsigned col, unsigned, CQoSubsystemTable* out) const {
    // Table column c stands for subsystem c - 1. Column 0, the row and the page add nothing.
    if (out && col >= 1 && col <= m_nSubsystemCount)
        out->Add(GetSubsystem(col - 1));
}

void CQoVecFunc::ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                                 int addUndo) {
    // Unlike the table cells, row and col here are zero-based band and subsystem indexes.
    if (row >= m_nDataCount || col >= m_nSubsystemCount)
        return;
    ChangeCell(DataValue(row, col), page, row, col, value, addUndo);
}

void CQoVecFunc::CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const {
    unsigned firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    // Nothing is written when GetClipboardRange finds no range.
    if (GetClipboardRange(page, selection, firstRow, lastRow, firstCol, lastCol))
        WriteClipboardBlock(ar, headers, page, firstRow, lastRow, firstCol, lastCol, nullptr);
}

CString CQoVecFunc::GetClipboardValue(unsigned row, unsigned col, unsigned) const {
    // Clipboard positions are table cells, so both indexes are moved past the header row and
    // column.
    return FormatClipboardValue(DataValue(row - 1, col - 1));
}

CString CQoVecFunc::GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) {
    // With 2 bands and 3 subsystems, cell (0,0) is the name, (0,2) is subsystem 1's name, (2,0) is
    // band 1's text, and (1,3) is the value of band 0 for subsystem 2.
    if (page != 0 || row > m_nDataCount || col > m_nSubsystemCount)
        return CString();
    if (row == 0)
        return col == 0 ? GetName() : GetSubsystem(col - 1);
    if (col == 0)
        return GetFreqText(row - 1);
    return FormatCellValue(DataValue(row - 1, col - 1), digits);
}

int CQoVecFunc::GetTableRowCount(unsigned) const {
    // One more than the band count for the header row.
    return int(m_nDataCount) + 1;
}

int CQoVecFunc::GetTableColCount(unsigned) const {
    return int(m_nSubsystemCount) + 1;
}

int CQoVecFunc::GetTableFreqCount() const {
    // The function has one page, so every page argument other than 0 gives empty text.
    return 1;
}
