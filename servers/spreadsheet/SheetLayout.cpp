/*
 * Measures and exports the text cells show. ShownText formats a cell by its number format;
 * TextWidth counts its width in character cells, wide East Asian characters as two.
 * FitColumnWidths combines the two per column, and SheetCsv writes the used rectangle with its own
 * field format, shortest round-trip numbers instead of shown text.
 */
#include "servers/spreadsheet/SheetLayout.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace sheet {

namespace {

/// Decimals of a fixed number format: "0" gives 0, "0.0" 1, "0.00" 2; -1
/// for any other format.
int FixedDecimals(const std::string& format) {
    // "0.00" has size 4 and gives 2 decimals; "0." and "0.0x" give -1, as does "General".
    if (format.empty() || format[0] != '0')
        return -1;
    if (format == "0")
        return 0;
    if (format.size() < 3 || format[1] != '.')
        return -1;
    for (std::size_t i = 2; i < format.size(); ++i)
        if (format[i] != '0')
            return -1;
    return int(format.size() - 2);
}

/// Decodes one UTF-8 sequence at `i` (advanced past it); U+FFFD for a
/// malformed one.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const unsigned char b = static_cast<unsigned char>(text[i++]);
    // The lead byte's top bits give the continuation count: 110xxxxx one, 1110xxxx two, 11110xxx
    // three. A stray continuation byte or 0xF8 and above yields U+FFFD after consuming that one
    // byte.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0)
        return 0xFFFD;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (; extra > 0; --extra) {
        // On a truncated sequence the offending byte is not consumed, so it is decoded afresh as
        // the next character.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) >> 6) != 2)
            return 0xFFFD;
        // E.g. 0xC3 0xA9: (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

bool IsWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// to_chars without a precision gives the shortest text that reads back as the same double; 32
// bytes hold any such form.
std::string ShortestNumber(double x) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, x);
    return std::string(text, r.ptr);
}

std::string CsvField(const Cell& cell) {
    switch (cell.kind) {
    case Cell::Kind::number:
        return ShortestNumber(cell.number);
    case Cell::Kind::boolean:
        return cell.number != 0 ? "TRUE" : "FALSE";
    case Cell::Kind::text: {
        // Only text with a comma, quote, CR or LF is quoted; embedded quotes are doubled, so a"b
        // becomes "a""b".
        if (cell.text.find_first_of(",\"\r\n") == std::string::npos)
            return cell.text;
        std::string quoted = "\"";
        for (char ch : cell.text) {
            if (ch == '"')
                quoted += '"';
            quoted += ch;
        }
        return quoted + "\"";
    }
    default:
        return std::string();
    }
}

} // namespace

std::string ShownText(const Cell& cell) {
    switch (cell.kind) {
    case Cell::Kind::text:
        return cell.text;
    case Cell::Kind::boolean:
        return cell.number != 0 ? "TRUE" : "FALSE";
    case Cell::Kind::number: {
        char text[64];
        const int decimals = FixedDecimals(cell.style.numberFormat);
        if (decimals >= 0)
            std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 30), cell.number);
        else
            std::snprintf(text, sizeof text, "%.10g", cell.number);
        return text;
    }
    default:
        return std::string();
    }
}

double TextWidth(std::string_view text) {
    double widest = 0, width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        // Each line break restarts the count while widest keeps the maximum: "abc\nd" is 3 wide.
        if (cp == '\n') {
            width = 0;
            continue;
        }
        width += IsWide(cp) ? 2 : 1;
        widest = std::max(widest, width);
    }
    return widest;
}

// Each column in the range maps to its widest shown text. Only columns that appear in `longest`
// are changed. E.g. widest 3 plus margin 2 gives 5, raised to 8.43; widest 300 gives 255.
void FitColumnWidths(Sheet& sheet, int r1, int c1, int r2, int c2, double margin) {
    std::map<int, double> longest;
    for (const auto& [key, cell] : sheet.Cells()) {
        const int r = Sheet::RowOf(key), c = Sheet::ColumnOf(key);
        if (r < r1 || r > r2 || c < c1 || c > c2)
            continue;
        const std::string shown = ShownText(cell);
        if (shown.empty())
            continue;
        double& w = longest[c];
        w = std::max(w, TextWidth(shown));
    }
    for (const auto& [c, w] : longest)
        sheet.columnWidths[c] = std::clamp(w + margin, kDefaultColumnWidth, kMaxColumnWidth);
}

// Rows and columns start at 1, so 0 in top and left means no value seen yet. Cells of kind empty,
// such as ones created by At or holding only a style, do not widen the rectangle.
std::string SheetCsv(const Sheet& sheet) {
    int top = 0, bottom = 0, left = 0, right = 0;
    for (const auto& [key, cell] : sheet.Cells()) {
        if (cell.kind == Cell::Kind::empty)
            continue;
        const int r = Sheet::RowOf(key), c = Sheet::ColumnOf(key);
        top = top ? std::min(top, r) : r;
        bottom = std::max(bottom, r);
        left = left ? std::min(left, c) : c;
        right = std::max(right, c);
    }
    std::string csv;
    // A sheet without values gives an empty string, not an empty line.
    if (!top)
        return csv;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (c > left)
                csv += ',';
            // Absent cells leave the field empty, so every row has right - left commas and the
            // same column count.
            if (const Cell* cell = sheet.Find(r, c))
                csv += CsvField(*cell);
        }
        // Every row, the last included, ends with "\r\n".
        csv += "\r\n";
    }
    return csv;
}

} // namespace sheet
