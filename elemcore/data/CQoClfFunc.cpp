/*
 * Implements a coupling loss factor function holding two subsystem names and, for each of two
 * directions, a buffer of m_nDataCount doubles; direction k runs from subsystem k to subsystem 1 -
 * k. The archive, text import and export, table view, clipboard and robust fit all read the same
 * two buffers. AllocateValues must follow any change of band count. Loading clears the buffers
 * first, and a failed load also sets the band count to 0. The robust fit computes both directions
 * before writing either.
 */
#include "elemcore/data/CQoClfFunc.h"

#include <algorithm>
#include <vector>

#include "calcbase/numerics/CGfxUtil.h"
#include "elemcore/data/QoReplaceText.h"
#include "elemcore/data/QoRobustFit.h"
#include "elemcore/data/QoSpectrumLine.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"

IMPLEMENT_SERIAL(CQoClfFunc, CQoFuncElement, VERSIONABLE_SCHEMA | 101)

namespace {

constexpr int kTableDataType = 5;
// Bounds the indices into m_strSubsystem and m_pValues and gives the table its two value columns.
constexpr unsigned kDirections = 2;
// More decimals than a double holds only add noise.
constexpr unsigned kMaxDigits = 30;

} // namespace

// Does not call AllocateValues, so the buffers stay empty until assignment or loading allocates
// them.
CQoClfFunc::CQoClfFunc() {
    SetTableDataType(kTableDataType);
}

CQoClfFunc::CQoClfFunc(CString name, CString subsystem0, CString subsystem1, unsigned bandCount,
                       CMElement* parent, int id)
    : CQoFuncElement(std::move(name), bandCount, parent, id) {
    SetTableDataType(kTableDataType);
    m_strSubsystem[0] = std::move(subsystem0);
    m_strSubsystem[1] = std::move(subsystem1);
    AllocateValues();
}

CQoClfFunc::~CQoClfFunc() {
    CloseThisFrameWnd();
}

// Discards each direction's buffer and allocates a fresh one of m_nDataCount values, so any
// previous values are lost; callers copy or read into the buffers afterwards.
void CQoClfFunc::AllocateValues() {
    for (CQoValueBuffer& values : m_pValues) {
        values.reset();
        values = QfxAllocValues(m_nDataCount);
    }
}

CQoClfFunc& CQoClfFunc::operator=(const CQoClfFunc& other) {
    if (&other == this)
        return *this;
    // Index and buffers are reallocated only when the band counts differ; otherwise the existing
    // buffers are overwritten in place.
    if (other.m_nDataCount != m_nDataCount) {
        ResizeDataIndex(other.m_nDataCount);
        AllocateValues();
    }
    m_strSubsystem[0] = other.m_strSubsystem[0];
    m_strSubsystem[1] = other.m_strSubsystem[1];
    // No base-class assignment is called; only the band index, the names and both directions are
    // copied. For example, 3 bands copy 3 index entries and 6 values.
    std::copy_n(other.m_pDataIndex.get(), m_nDataCount, m_pDataIndex.get());
    for (unsigned k = 0; k < kDirections; ++k)
        std::copy_n(other.m_pValues[k].get(), m_nDataCount, m_pValues[k].get());
    return *this;
}

void CQoClfFunc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CQoFuncElement::Serialize(ar);
        // Stored as the base portion, the level marker and both names, then the values interleaved
        // per band (direction 0, direction 1); loading below reads the same order.
        SerializeLevelMarker(ar);
        ar << m_strSubsystem[0] << m_strSubsystem[1];
        for (unsigned band = 0; band < m_nDataCount; ++band)
            ar << m_pValues[0][band] << m_pValues[1][band];
        return;
    }
    // Until the values are read again the function holds none, whatever band
    // count the base loads; a failure leaves it without bands.
    for (CQoValueBuffer& values : m_pValues)
        values.reset();
    try {
        CQoFuncElement::Serialize(ar);
        SerializeLevelMarker(ar);
        ar >> m_strSubsystem[0] >> m_strSubsystem[1];
        // Computed in ULONGLONG, so band count × 2 × sizeof(double) cannot wrap; for 31 bands this
        // is 496 bytes, checked before AllocateValues allocates anything.
        ar.EnsureAvailable(ULONGLONG(m_nDataCount) * kDirections * sizeof(double));
        AllocateValues();
        for (unsigned band = 0; band < m_nDataCount; ++band)
            ar >> m_pValues[0][band] >> m_pValues[1][band];
    } catch (...) {
        for (CQoValueBuffer& values : m_pValues)
            values.reset();
        ResizeDataIndex(0);
        throw;
    }
}

int CQoClfFunc::Export(CStdioFile& file) {
    // Writes one line per direction: source name, tab, target name, then the band values. Import
    // reads back only the source from each line.
    return ExportLines(file, [this](CStdioFile& out) {
        for (unsigned k = 0; k < kDirections; ++k) {
            CString names;
            names.Format("%s\t%s", m_strSubsystem[k].GetString(),
                         m_strSubsystem[1 - k].GetString());
            out.WriteString(
                elemcore_detail::FormatSpectrumLine(names, m_pValues[k].get(), m_nDataCount));
        }
    });
}

// Reads the base header first, then exactly two lines. A missing or empty line returns 0 without a
// report; a line whose values do not parse is reported. Direction 0 is written before the second
// line is read.
int CQoClfFunc::Import(CStdioFile& file) {
    if (!CQoFuncElement::Import(file))
        return 0;
    try {
        std::vector<double> values;
        for (unsigned k = 0; k < kDirections; ++k) {
            CString line;
            if (!file.ReadString(line) || line.IsEmpty())
                return 0;
            const std::vector<CString> pieces = SplitTabs(line);
            // Piece 0 names the source, piece 1 the target (implied by the
            // source), the rest are the band values.
            if (!elemcore_detail::ParseValuePieces(pieces, 2, m_nDataCount, values)) {
                ReportImportError(line);
                return 0;
            }
            // Subsystem 1 thus comes from the first piece of the second line.
            m_strSubsystem[k] = pieces[0];
            std::copy(values.begin(), values.end(), m_pValues[k].get());
        }
    } catch (const CFileException& e) {
        ReportImportFileError(e.what());
        return 0;
    }
    return 1;
}

// Buffers not yet allocated are skipped, so this can be called before any values exist.
void CQoClfFunc::SetAllValues(double value) {
    for (CQoValueBuffer& values : m_pValues) {
        if (values)
            std::fill_n(values.get(), m_nDataCount, value);
    }
}

// An index of 2 or more gives an empty string; SetSubsystem likewise ignores such an index or a
// null name.
CString CQoClfFunc::GetSubsystem(unsigned k) const {
    return k < kDirections ? m_strSubsystem[k] : CString();
}

void CQoClfFunc::SetSubsystem(unsigned k, const char* name) {
    if (k < kDirections && name)
        m_strSubsystem[k] = name;
}

// Gives the first direction whose source name matches, so if both names are equal the result is 0;
// -1 means no match.
int CQoClfFunc::GetIndex(CString name) const {
    for (unsigned k = 0; k < kDirections; ++k) {
        if (m_strSubsystem[k].Compare(name) == 0)
            return int(k);
    }
    return -1;
}

// Sums the replacements in both subsystem names, ignoring what the base reports. Renaming "A" when
// the names are "A" and "B" gives 1, so the result is 1.
int CQoClfFunc::ReplaceName(const char* oldText, const char* newText) {
    CQoFuncElement::ReplaceName(oldText, newText);
    int changed = 0;
    for (CString& subsystem : m_strSubsystem)
        changed += elemcore_detail::ReplaceText(subsystem, oldText, newText);
    return changed > 0;
}

BOOL CQoClfFunc::DoRobustEstimation() {
    // Both directions are fitted before either is changed, so that a
    // direction that cannot be fitted leaves the whole function as it was.
    std::vector<double> fitted[kDirections];
    for (unsigned k = 0; k < kDirections; ++k) {
        if (!elemcore_detail::RobustPowerLawFit(m_pDataIndex.get(), m_pValues[k].get(),
                                                m_nDataCount, fitted[k]))
            return FALSE;
    }
    // Writes go through ChangeDataValue on page 0 with undo, one call per band and direction; 31
    // bands make 62 calls.
    for (unsigned k = 0; k < kDirections; ++k) {
        for (unsigned band = 0; band < m_nDataCount; ++band)
            ChangeDataValue(0, band, k, fitted[k][band], TRUE);
    }
    return TRUE;
}

// The page, row and column arguments are ignored: both names are always added, in the order 0 then
// 1.
void CQoClfFunc::GetSelection(unsigned, unsigned, unsigned, CQoSubsystemTable* out) const {
    if (!out)
        return;
    out->Add(m_strSubsystem[0]);
    out->Add(m_strSubsystem[1]);
}

// Here col is the direction. A row or column out of range, or a missing buffer, leaves the value
// unchanged without any report.
void CQoClfFunc::ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                                 int addUndo) {
    if (row >= m_nDataCount || col >= kDirections || !m_pValues[col])
        return;
    ChangeCell(m_pValues[col][row], page, row, col, value, addUndo);
}

void CQoClfFunc::CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const {
    unsigned firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    if (!GetClipboardRange(page, selection, firstRow, lastRow, firstCol, lastCol))
        return;
    CString headerLine("Frequency [Hz]");
    // Table column c holds direction c - 1, because column 0 is frequency; each selected value
    // column adds one "CLF[source->target]" heading.
    for (unsigned col = firstCol; col <= lastCol; ++col) {
        const unsigned k = col - 1;
        headerLine.AppendFormat("\tCLF[%s->%s]", m_strSubsystem[k].GetString(),
                                m_strSubsystem[1 - k].GetString());
    }
    WriteClipboardBlock(ar, headers, page, firstRow, lastRow, firstCol, lastCol, headerLine);
}

CString CQoClfFunc::GetClipboardValue(unsigned row, unsigned col, unsigned) const {
    // Row and column count from 1 here, since row 0 is the header and column 0 is frequency.
    return FormatClipboardValue(m_pValues[col - 1][row - 1]);
}

// Row 0 holds headers and column 0 holds frequencies, so row 2, column 1 is direction 0, band 1.
// Any page other than 0, or an index out of range, gives an empty string. Digits are capped at
// kMaxDigits.
CString CQoClfFunc::GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits) {
    if (page != 0 || row > m_nDataCount || col > kDirections)
        return CString();
    if (row == 0) {
        if (col == 0)
            return GetName();
        const unsigned k = col - 1;
        CString header;
        header.Format("[%s] -> [%s]", m_strSubsystem[k].GetString(),
                      m_strSubsystem[1 - k].GetString());
        return header;
    }
    if (col == 0)
        return GetFreqText(row - 1);
    if (!m_pValues[col - 1])
        return CString();
    CString text;
    CGfxUtil::SciFormat(text, m_pValues[col - 1][row - 1], int(std::min(digits, kMaxDigits)));
    return text;
}

int CQoClfFunc::GetTableRowCount(unsigned) const {
    // One row per band plus the header row; 31 bands give 32 rows.
    return int(m_nDataCount) + 1;
}

int CQoClfFunc::GetTableColCount(unsigned) const {
    // The frequency column plus the two directions, so always 3.
    return int(kDirections) + 1;
}

int CQoClfFunc::GetTableFreqCount() const {
    // Matches the single frequency column at column 0 that GetTableCellData fills.
    return 1;
}
