/*
 * Implements the band-function base element: a band count and one centre frequency per band in
 * m_pDataIndex, plus helpers the derived kinds share. QfxAllocValues supplies their value storage,
 * taking zeroed heap memory for small blocks and an anonymous mapping from 4 MiB on, and
 * CQoValueFree releases each block the matching way. Serialize, Export/Import and the clipboard
 * routines give the archive, text and table forms. Derived classes reach these forms through
 * ExportLines, ImportCellLines, WriteClipboardBlock, ChangeCell and the parsing and formatting
 * statics. ResizeDataIndex sets m_nDataCount together with the array, so the two always agree.
 */
#include "elemcore/data/CQoFuncElement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <vector>

#include "calcbase/numerics/CGfxUtil.h"
#include "elemcore/data/QoSpectrumLine.h"
#include "elemcore/tree/ElemcoreStrings.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiServices.h"

IMPLEMENT_SERIAL(CQoFuncElement, CQoTableData, VERSIONABLE_SCHEMA | 101)

namespace {
// From this size on, value storage is mapped rather than taken from the heap.
constexpr std::size_t kMappedBytes = std::size_t(4) << 20;
} // namespace

// mappedBytes records how the block was made: 0 for a calloc block, otherwise the mapping length,
// which munmap needs because it must be given the length. A unique_ptr does not call its deleter
// for null, so null never reaches here.
void CQoValueFree::operator()(double* p) const noexcept {
    if (mappedBytes)
        ::munmap(p, mappedBytes);
    else
        std::free(p);
}

// Example: 100 doubles are 800 bytes and come from calloc; 1,000,000 doubles are 8,000,000 bytes,
// above 4 MiB, and come from mmap, whose anonymous pages read as zero just as calloc's memory
// does.
CQoValueBuffer QfxAllocValues(std::size_t count) {
    if (count == 0)
        return CQoValueBuffer();
    // Without this check, count * sizeof(double) could wrap around and yield a block far smaller
    // than asked for.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(double))
        AfxThrowMemoryException();
    const std::size_t bytes = count * sizeof(double);
    if (bytes >= kMappedBytes) {
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            AfxThrowMemoryException();
        // Only a hint: without huge pages the mapping works the same.
        ::madvise(p, bytes, MADV_HUGEPAGE);
        // The deleter carries the byte length so that munmap releases the whole mapping; heap
        // blocks below keep the default deleter with 0.
        return CQoValueBuffer(static_cast<double*>(p), CQoValueFree{bytes});
    }
    auto* p = static_cast<double*>(std::calloc(count, sizeof(double)));
    if (!p)
        AfxThrowMemoryException();
    return CQoValueBuffer(p);
}

CQoFuncElement::CQoFuncElement() = default;

// The base constructor sets name, parent and id first; only the band frequencies are sized here,
// and they stay 0.
CQoFuncElement::CQoFuncElement(CString name, unsigned bandCount, CMElement* parent, int id)
    : CQoTableData(std::move(name), parent, id) {
    ResizeDataIndex(bandCount);
}

CQoFuncElement::~CQoFuncElement() {
    CloseThisFrameWnd();
}

// The new array is built before m_pDataIndex is replaced, so a failing new leaves the old
// frequencies and m_nDataCount untouched. Count 0 leaves the pointer null.
void CQoFuncElement::ResizeDataIndex(unsigned count) {
    std::unique_ptr<double[]> index;
    if (count)
        index.reset(new double[count]());
    m_pDataIndex = std::move(index);
    m_nDataCount = count;
}

// The order here (base data, level marker, count, frequencies) is the archive form, so storing and
// loading must keep it identical.
void CQoFuncElement::Serialize(CArchive& ar) {
    CQoTableData::Serialize(ar);
    SerializeLevelMarker(ar);
    if (ar.IsStoring()) {
        ar << static_cast<int>(m_nDataCount);
        WriteDoubles(ar, m_pDataIndex.get(), m_nDataCount);
        return;
    }
    int count = 0;
    ar >> count;
    // Cast to unsigned, a negative count would ask for a huge array, so it is rejected first.
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, "negative band count");
    // Checking that count × 8 bytes remain before allocating keeps a damaged count from forcing an
    // allocation the read could never fill. ULONGLONG keeps the product from wrapping.
    ar.EnsureAvailable(ULONGLONG(count) * sizeof(double));
    ResizeDataIndex(unsigned(count));
    ReadDoubles(ar, m_pDataIndex.get(), m_nDataCount);
}

// For name "Gain" and id 7 the line is "[Gain]\t7" followed by a newline. Derived kinds put their
// own lines after this one through ExportLines.
int CQoFuncElement::Export(CStdioFile& file) {
    CString line;
    line.Format("[%s]\t%d\n", GetName().GetString(), GetID());
    try {
        file.WriteString(line);
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

int CQoFuncElement::Import(CStdioFile& file) {
    CString line;
    try {
        if (!file.ReadString(line))
            return 0;
    } catch (const CFileException& e) {
        ReportImportFileError(e.what());
        return 0;
    }
    // Find takes the first '[' and ReverseFind the last ']', so a name may contain brackets:
    // "[a]b]\t3" gives the name "a]b" and id 3.
    const int open = line.Find('[');
    const int close = line.ReverseFind(']');
    // close < open also rejects a line whose only ']' comes before its '['.
    if (open < 0 || close < open) {
        ReportImportError(line);
        return 0;
    }
    SetName(line.Mid(open + 1, close - open - 1));
    // The id is optional: an element written without one keeps its own.
    const char* rest = line.GetString() + close + 1;
    char* end = nullptr;
    // strtol skips the tab before the digits. end == rest means no number was found. An id of 0, a
    // negative id or one beyond int is ignored, so "[x]\t0" keeps the current id.
    const long id = std::strtol(rest, &end, 10);
    if (end != rest && id > 0 && id <= std::numeric_limits<int>::max())
        SetID(int(id));
    return 1;
}

void CQoFuncElement::SetAllValues(double) {}

void CQoFuncElement::Empty() {
    SetAllValues(0.0);
}

// A linear scan that returns the first match. Two bands closer than twice the tolerance could both
// match a frequency; the lower index then wins.
int CQoFuncElement::GetDataIndex(double frequency) const {
    for (unsigned i = 0; i < m_nDataCount; ++i) {
        if (std::fabs(m_pDataIndex[i] - frequency) <= kFrequencyTolerance)
            return int(i);
    }
    return -1;
}

CString CQoFuncElement::GetFreqText(unsigned band) const {
    // A band at or past the count gives empty text rather than reading beyond the array.
    if (band >= m_nDataCount)
        return CString();
    return CGfxUtil::GetManipulatedFrequencyString(m_pDataIndex[band]);
}

CString CQoFuncElement::GetTableCellData(unsigned, unsigned, unsigned, unsigned) {
    return CString();
}

// 0.0 (and -0.0, which compares equal) gives "0" without SciFormat. A digits value of 40 is
// clamped to 30.
CString CQoFuncElement::FormatCellValue(double value, unsigned digits) {
    if (value == 0.0)
        return CString("0");
    // More decimals than a double holds only add noise.
    constexpr unsigned kMaxDigits = 30;
    CString text;
    CGfxUtil::SciFormat(text, value, int(std::min(digits, kMaxDigits)));
    return text;
}

CString CQoFuncElement::FormatClipboardValue(double value) {
    char buffer[64];
    // to_chars without a format or precision writes the shortest text that reads back as the same
    // double; 64 bytes leave room for the longest such text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return CString(buffer, int(result.ptr - buffer));
}

CString CQoFuncElement::FormatExportValue(double value) {
    CString format;
    // A resource string may supply the format. Without one "\t%.17g" is used; 17 significant
    // digits are enough for any double to read back exactly.
    if (!format.LoadString(IDS_FUNC_EXPORT_VALUE))
        format = "\t%.17g";
    CString text;
    text.Format(format, value);
    return text;
}

BOOL CQoFuncElement::ParseDecimal(const char* text, double& value, BOOL allowNonFinite) {
    if (!text)
        return FALSE;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    const char* first = text;
    const char* last = text + std::strlen(text);
    // Both ends are trimmed of the six ASCII white-space characters only, without consulting the
    // locale.
    while (first < last && isSpace(*first))
        ++first;
    while (last > first && isSpace(last[-1]))
        --last;
    // from_chars takes no plus sign; a number written with one still reads.
    if (first < last && *first == '+' && (last - first < 2 || first[1] != '-'))
        ++first;
    // After trimming and dropping a plus sign, an empty text, a blank one or a lone "+" is
    // rejected here. "+-1" keeps its '+' and then fails in from_chars.
    if (first == last)
        return FALSE;
    double parsed = 0;
    // general accepts both fixed and exponent forms but not hex, and from_chars ignores the
    // locale. result.ptr != last rejects trailing text such as "1.5x". An out-of-range text such
    // as "1e400" sets ec and fails too.
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last)
        return FALSE;
    // "inf" and "nan" parse under general and are filtered out here unless allowNonFinite is set.
    if (!allowNonFinite && !std::isfinite(parsed))
        return FALSE;
    value = parsed;
    return TRUE;
}

// Consecutive tabs give empty pieces: "a\t\tb\t" yields "a", "", "b", "". An empty line yields one
// empty piece.
std::vector<CString> CQoFuncElement::SplitTabs(const CString& line) {
    std::vector<CString> pieces;
    int start = 0;
    for (;;) {
        const int tab = line.Find('\t', start);
        if (tab < 0) {
            pieces.push_back(line.Mid(start));
            return pieces;
        }
        pieces.push_back(line.Mid(start, tab - start));
        start = tab + 1;
    }
}

// Example: 40,000,000 doubles go out as slices of 16,777,216, then 16,777,216, then 6,445,568; a
// count of 0 writes nothing.
void CQoFuncElement::WriteDoubles(CArchive& ar, const double* values, std::size_t count) {
    // Written in slices so that a byte count never outgrows the archive's UINT.
    constexpr std::size_t kSlice = std::size_t(1) << 24;
    while (count) {
        const std::size_t n = std::min(count, kSlice);
        ar.Write(values, UINT(n * sizeof(double)));
        values += n;
        count -= n;
    }
}

// Mirrors WriteDoubles slice for slice. If the archive runs short, the slices already read stay in
// values.
void CQoFuncElement::ReadDoubles(CArchive& ar, double* values, std::size_t count) {
    constexpr std::size_t kSlice = std::size_t(1) << 24;
    while (count) {
        const std::size_t n = std::min(count, kSlice);
        ar.ReadExact(values, UINT(n * sizeof(double)));
        values += n;
        count -= n;
    }
}

// Dividing kMaxValueCount by the factor before multiplying keeps the product from overflowing.
// Zeros count as 1 so that an empty dimension cannot hide a huge other one. Example {10, 20000,
// 2000}: 10, then 200000, which exceeds 268435456 / 2000 = 134217, so it throws.
void CQoFuncElement::CheckLoadedCounts(std::initializer_list<unsigned> counts) {
    std::size_t product = 1;
    for (unsigned count : counts) {
        const std::size_t factor = count ? count : 1;
        if (product > kMaxValueCount / factor)
            throw CArchiveException(CArchiveException::genericException,
                                    "function larger than the data core handles");
        product *= factor;
    }
}

CString CQoFuncElement::GetClipboardValue(unsigned, unsigned, unsigned) const {
    return CString();
}

// Row 0 and column 0 are headers, so values occupy rows 1..rows-1 and columns 1..cols-1. Example:
// 5 rows, 4 columns and a selection of top 0, bottom 9, left 2, right 2 clamp to rows 1..4, column
// 2.
BOOL CQoFuncElement::GetClipboardRange(unsigned page, const CRect* selection, unsigned& firstRow,
                                       unsigned& lastRow, unsigned& firstCol,
                                       unsigned& lastCol) const {
    const int rows = GetTableRowCount(page);
    const int cols = GetTableColCount(page);
    if (rows < 2 || cols < 2)
        return FALSE;
    long top = 1, bottom = rows - 1, left = 1, right = cols - 1;
    if (selection) {
        top = std::max(top, long(selection->top));
        bottom = std::min(bottom, long(selection->bottom));
        left = std::max(left, long(selection->left));
        right = std::min(right, long(selection->right));
    }
    if (top > bottom || left > right)
        return FALSE;
    firstRow = unsigned(top);
    lastRow = unsigned(bottom);
    firstCol = unsigned(left);
    lastCol = unsigned(right);
    return TRUE;
}

void CQoFuncElement::WriteClipboardBlock(CArchive& ar, int headers, unsigned page,
                                         unsigned firstRow, unsigned lastRow, unsigned firstCol,
                                         unsigned lastCol, const char* headerLine) const {
    // The table interface reads header cells through a non-const call that
    // changes nothing.
    auto* self = const_cast<CQoFuncElement*>(this);
    CString line;
    // The header line has one more cell than there are value columns, matching the row header that
    // each data row gets below.
    if (headers) {
        if (headerLine) {
            line = headerLine;
        } else {
            line = self->GetTableCellData(0, 0, page, 0);
            for (unsigned c = firstCol; c <= lastCol; ++c) {
                line += '\t';
                line += self->GetTableCellData(0, c, page, 0);
            }
        }
        line += "\r\n";
        ar.WriteString(line);
    }
    for (unsigned r = firstRow; r <= lastRow; ++r) {
        line.Empty();
        if (headers) {
            line = self->GetTableCellData(r, 0, page, 0);
            line += '\t';
        }
        for (unsigned c = firstCol; c <= lastCol; ++c) {
            // Tabs go only between value cells; a row header brings its own tab above.
            if (c != firstCol)
                line += '\t';
            line += GetClipboardValue(r, c, page);
        }
        line += "\r\n";
        ar.WriteString(line);
    }
}

void CQoFuncElement::PasteFromClipboard(CArchive& ar, unsigned page, CPoint* topLeft) {
    CString line;
    if (!ar.ReadString(line) || line.IsEmpty())
        return;

    std::vector<CString> pieces = SplitTabs(line);
    // Empty pieces (a trailing tab, an empty cell) say nothing about whether
    // the line is a header; a word does.
    const bool header = std::any_of(pieces.begin(), pieces.end(), [](const CString& piece) {
        double ignored = 0;
        return !piece.IsEmpty() && !ParseDecimal(piece, ignored);
    });
    if (header) {
        if (!ar.ReadString(line))
            return;
        pieces = SplitTabs(line);
    }

    // Positions below 1 are raised to 1 so a paste never lands in the header row or column.
    // ChangeDataValue takes value indexes, hence row - 1 and col - 1.
    const long startRow = topLeft ? std::max(long(topLeft->y), 1L) : 1L;
    const long startCol = topLeft ? std::max(long(topLeft->x), 1L) : 1L;
    const long rowCount = GetTableRowCount(page);
    const long colCount = GetTableColCount(page);
    constexpr int kMaxPiece = 255;

    for (long row = startRow; row < rowCount;) {
        long col = startCol;
        // With a header line, the first piece of each data line is its row header and is skipped.
        // col advances only on a parsed value, so the next number fills the column a non-number
        // would have taken. Pieces past the last table column are dropped.
        for (std::size_t i = header ? 1 : 0; i < pieces.size() && col < colCount; ++i) {
            double value = 0;
            // Pieces longer than 255 characters are cut to their first 255 before parsing.
            if (!ParseDecimal(pieces[i].Left(kMaxPiece), value))
                continue;
            ChangeDataValue(page, unsigned(row - 1), unsigned(col - 1), value, TRUE);
            ++col;
        }
        ++row;
        // Each line fills one row. A blank line in the middle gives one empty piece, so its row
        // stays unchanged.
        if (row >= rowCount || !ar.ReadString(line))
            break;
        pieces = SplitTabs(line);
    }
}

// The base Export is called by name, not virtually, so only the element line comes first even from
// a derived Export. A CFileException from writeLines becomes 0; other exceptions pass through.
int CQoFuncElement::ExportLines(CStdioFile& file,
                                const std::function<void(CStdioFile&)>& writeLines) {
    if (!CQoFuncElement::Export(file))
        return 0;
    try {
        writeLines(file);
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

// The element line is read with the base Import by name for the same reason as in ExportLines.
int CQoFuncElement::ImportCellLines(
    CStdioFile& file, std::size_t names, double* values, std::size_t perBand,
    const std::function<std::ptrdiff_t(const std::vector<CString>&)>& cellOf) {
    if (!CQoFuncElement::Import(file))
        return 0;
    std::vector<double> parsed;
    try {
        CString line;
        for (;;) {
            if (!file.ReadString(line))
                return 0;
            // An empty line closes this element's block with success; reaching the end of the file
            // before it is a failure.
            if (line.IsEmpty())
                return 1;
            const std::vector<CString> pieces = SplitTabs(line);
            if (pieces.size() < names) {
                ReportImportError(line);
                return 0;
            }
            const std::ptrdiff_t cell = cellOf(pieces);
            // Lines whose names match no cell are skipped without a message.
            if (cell < 0)
                continue;
            if (!elemcore_detail::ParseValuePieces(pieces, names, m_nDataCount, parsed)) {
                ReportImportError(line);
                return 0;
            }
            // Band b of cell k is at values[b * perBand + k]. With perBand 6 (2 rows by 3 columns)
            // and cell 4, band 2 goes to values[16].
            for (std::size_t b = 0; b < parsed.size(); ++b)
                values[b * perBand + std::size_t(cell)] = parsed[b];
        }
    } catch (const CFileException& e) {
        ReportImportFileError(e.what());
        return 0;
    }
}

// Undo receives the old value, so the order of recording and assigning matters. Skipping equal
// values keeps repeated pastes of the same number out of the undo buffer; NaN never compares
// equal, so writing NaN is always recorded.
void CQoFuncElement::ChangeCell(double& cell, unsigned page, unsigned row, unsigned col,
                                double value, int addUndo) {
    if (cell == value)
        return;
    if (addUndo)
        AddDataToUndoBuffer(page, row, col, cell);
    cell = value;
}

void CQoFuncElement::ReportImportError(const CString& line) const {
    CString message;
    // The resource's two inserts receive the element name and the offending line.
    message.FormatMessage(IDS_FUNC_IMPORT_BAD_LINE, GetName(), line);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
}

void CQoFuncElement::ReportImportFileError(const CString& reason) const {
    CString message;
    message.FormatMessage(IDS_FUNC_IMPORT_FILE_ERROR, GetName(), reason);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
}
