/*
 * Implements a spectrum with one double per band, kept in m_pValues and sized by the band count
 * m_nDataCount that CQoFuncElement holds. AllocateValues rebuilds the buffer whenever that count
 * changes, which happens on assignment and on load. The archive, table, clipboard and text paths
 * all read this one buffer. Subclasses tied to one subsystem use the SerializeSubsystemSpectrum,
 * ExportSubsystemSpectrum and ImportSubsystemSpectrum helpers, which add the subsystem name after
 * this class's portion.
 */
#include "elemcore/data/CQoFunc.h"

#include <algorithm>
#include <vector>

#include "elemcore/data/QoSpectrumLine.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"

IMPLEMENT_SERIAL(CQoFunc, CQoFuncElement, VERSIONABLE_SCHEMA | 101)

namespace {
constexpr int kTableDataType = 3;
} // namespace

CQoFunc::CQoFunc() {
    SetTableDataType(kTableDataType);
}

CQoFunc::CQoFunc(CString name, unsigned bandCount, CMElement* parent, int id)
    : CQoFuncElement(std::move(name), bandCount, parent, id) {
    SetTableDataType(kTableDataType);
    AllocateValues();
}

CQoFunc::~CQoFunc() {
    CloseThisFrameWnd();
}

void CQoFunc::AllocateValues() {
    // The old buffer is released before the new one is allocated. The new buffer's size comes from
    // the current m_nDataCount, so the count must be set before this call.
    m_pValues.reset();
    m_pValues = QfxAllocValues(m_nDataCount);
}

CQoFunc& CQoFunc::operator=(const CQoFunc& other) {
    if (&other == this)
        return *this;
    // The band count is resized first, so both copy_n calls stay in bounds with the new count.
    // When the counts are equal, the existing storage is reused.
    if (other.m_nDataCount != m_nDataCount) {
        ResizeDataIndex(other.m_nDataCount);
        AllocateValues();
    }
    std::copy_n(other.m_pDataIndex.get(), m_nDataCount, m_pDataIndex.get());
    std::copy_n(other.m_pValues.get(), m_nDataCount, m_pValues.get());
    return *this;
}

void CQoFunc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CQoFuncElement::Serialize(ar);
        SerializeLevelMarker(ar);
        WriteDoubles(ar, m_pValues.get(), m_nDataCount);
        return;
    }
    // Until the values are read again the function holds none, whatever
    // band count the base loads.
    m_pValues.reset();
    CQoFuncElement::Serialize(ar);
    SerializeLevelMarker(ar);
    // The byte count is computed in 64 bits, so a large band count times 8 cannot wrap. It is
    // checked before the buffer is allocated.
    ar.EnsureAvailable(ULONGLONG(m_nDataCount) * sizeof(double));
    AllocateValues();
    ReadDoubles(ar, m_pValues.get(), m_nDataCount);
}

void CQoFunc::SetAllValues(double value) {
    if (m_pValues)
        std::fill_n(m_pValues.get(), m_nDataCount, value);
}

void CQoFunc::GetSelection(unsigned, unsigned, unsigned, CQoSubsystemTable* out) const {
    if (out)
        out->Add(GetName());
}

void CQoFunc::ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                              int addUndo) {
    // Rows past the last band, or a function with no buffer, are ignored without a change or an
    // undo entry.
    if (row >= m_nDataCount || !m_pValues)
        return;
    ChangeCell(m_pValues[row], page, row, col, value, addUndo);
}

void CQoFunc::CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const {
    unsigned firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    if (!GetClipboardRange(page, selection, firstRow, lastRow, firstCol, lastCol))
        return;
    CString headerLine;
    headerLine.Format("Frequency [Hz]\t%s", GetName().GetString());
    // The only value column is 1, whatever columns the selection spans.
    WriteClipboardBlock(ar, headers, page, firstRow, lastRow, 1, 1, headerLine);
}

CString CQoFunc::GetClipboardValue(unsigned row, unsigned, unsigned) const {
    // `row` is a 1-based table row, so row 1 is band 0. No bounds check is made here, so callers
    // must pass a row from 1 to the band count.
    return FormatClipboardValue(m_pValues[row - 1]);
}

CString CQoFunc::GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) {
    // Row 0 is the header row and column 0 holds frequencies. For example, row 3 with column 0
    // gives band 2's frequency, and with column 1 it gives band 2's value.
    if (page != 0 || row > m_nDataCount || col > 1)
        return CString();
    if (row == 0)
        return col == 0 ? GetName() : CString("Spectrum");
    if (col == 0)
        return GetFreqText(row - 1);
    return m_pValues ? FormatCellValue(m_pValues[row - 1], digits) : CString();
}

int CQoFunc::GetTableRowCount(unsigned) const {
    // One header row plus one row per band.
    return int(m_nDataCount) + 1;
}

int CQoFunc::GetTableColCount(unsigned) const {
    return 2;
}

int CQoFunc::GetTableFreqCount() const {
    return 1;
}

// Storing and loading run in the same order: this class's portion, a level marker, then the name.
// Changing the order would break existing archives.
void CQoFunc::SerializeSubsystemSpectrum(CArchive& ar, CString& subsystem) {
    CQoFunc::Serialize(ar);
    SerializeLevelMarker(ar);
    if (ar.IsStoring())
        ar << subsystem;
    else
        ar >> subsystem;
}

int CQoFunc::ExportSubsystemSpectrum(CStdioFile& file, const CString& subsystem) {
    return ExportLines(file, [&](CStdioFile& out) {
        out.WriteString(
            elemcore_detail::FormatSpectrumLine(subsystem, m_pValues.get(), m_nDataCount));
    });
}

int CQoFunc::ImportSubsystemSpectrum(CStdioFile& file, CString& subsystem) {
    if (!CQoFuncElement::Import(file))
        return 0;
    CString line;
    try {
        // A missing or empty line fails before parsing. A file exception is reported to the user
        // and also yields 0.
        if (!file.ReadString(line) || line.IsEmpty())
            return 0;
    } catch (const CFileException& e) {
        ReportImportFileError(e.what());
        return 0;
    }
    std::vector<double> values;
    // The band count goes to the parser as the limit on values. On failure the buffer is left
    // untouched.
    if (!elemcore_detail::ParseSpectrumLine(line, m_nDataCount, subsystem, values)) {
        ReportImportError(line);
        return 0;
    }
    // Only the parsed values are copied, starting at band 0. When the line holds fewer values than
    // there are bands, the later bands keep their previous values.
    std::copy(values.begin(), values.end(), m_pValues.get());
    return 1;
}
