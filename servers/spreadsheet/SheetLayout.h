#pragma once
// How wide the shown text of cells is, and the column fitting and CSV
// export built on it: the spreadsheet's own extension members (the
// automation contract of the checks has none for widths or CSV).
#include <string>
#include <string_view>

#include "servers/spreadsheet/SheetModel.h"

namespace sheet {

/// The spreadsheet's default column width, in characters.
constexpr double kDefaultColumnWidth = 8.43;

/// The text a cell shows: its text, or its number in its number format
/// ("0", "0.0", "0.00"... give that many decimals, anything else up to ten
/// significant digits), "TRUE"/"FALSE", or "" when empty.
std::string ShownText(const Cell& cell);

/// Width of `text` in characters of the default font: one per character,
/// two for East Asian wide and full-width characters (kana, kanji, hangul,
/// full-width forms); of its longest line when it has several.
double TextWidth(std::string_view text);

/// Sets each column c1..c2 of `sheet` to the width of the longest shown text
/// among its cells in rows r1..r2 plus `margin` characters, never narrower
/// than the default width nor wider than kMaxColumnWidth. A column without
/// text in those rows is left as it is.
void FitColumnWidths(Sheet& sheet, int r1, int c1, int r2, int c2, double margin);

/// The sheet as CSV text (RFC 4180, UTF-8, "\r\n" line ends) over its used
/// rectangle: from the first row and column that hold a value to the last.
/// Numbers are written as numbers (the shortest text that reads back as the
/// same double), texts quoted when they hold a comma, quote or line break.
std::string SheetCsv(const Sheet& sheet);

} // namespace sheet
