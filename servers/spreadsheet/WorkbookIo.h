#pragma once
// Office Open XML workbooks (.xlsx) in and out of the model of
// SheetModel.h, and the charts of the add-in's macros.
//
// Writing goes through libxlsxwriter into a private temporary folder and
// then replaces the target with AfxSaveBytesSafely, so a failed save leaves
// the previous file as it was. The macros' charts are drawn on every save
// from the calls that placed them; the calls themselves travel in the
// file's custom document properties "TrovChart.<n>" (one JSON object
// {"sheet": position, "macro": name, "args": [...]} each), from which
// reading re-creates them.
//
// Reading treats the file as hostile: it must be a zip archive of at most
// kMaxEntries entries, no part may unpack to more than kMaxPartBytes nor
// all of them together to more than kMaxTotalBytes (the archive's own size
// claims are not trusted), parts that declare a document type (entity
// expansion) are refused, and every part path must stay inside the
// archive. Entries of one name twice, parts opening more elements than the
// limits below, more cell styles or shared strings than cells can use, two
// sheets on one part, cells given twice, shared-string indexes that are no
// index of the list, and cell text that is not UTF-8 are refused too. JSON
// chart records are read within the limits of platform/core/BoundedJson.h.
// Each refusal is a SheetError naming the file and the reason.
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "servers/spreadsheet/SheetModel.h"

struct lxw_workbook;
struct lxw_worksheet;

namespace sheet {

constexpr std::size_t kMaxEntries = 10000;
constexpr std::size_t kMaxPartBytes = 64u << 20;
constexpr std::size_t kMaxTotalBytes = 256u << 20;
/// Elements a part may open before its tree is built (the tree costs some
/// 64 bytes per element): a worksheet or the shared strings up to four per
/// cell of the most a workbook may hold, the styles part enough for every
/// cell style, any other part (workbook, relationships, properties) a
/// quarter million; all parts together twice a worksheet's.
constexpr std::size_t kMaxCellElements = 4'000'000;
constexpr std::size_t kMaxStyleElements = 1'000'000;
constexpr std::size_t kMaxOtherElements = 250'000;
constexpr std::size_t kMaxElements = 2 * kMaxCellElements;
/// Cell styles (cellXfs entries); the spreadsheet's own limit is 64,000.
constexpr std::size_t kMaxStyles = 65536;
/// A chart record: a custom property holds at most 255 characters, 1,020
/// bytes of UTF-8.
constexpr std::size_t kMaxChartRecordBytes = 1024;

/// Writes `book` as an .xlsx file to `path`, replacing it. Throws
/// SheetError ("Cannot save "<path>": <cause>") when the workbook cannot be
/// written or the file cannot be replaced; the old file is then intact.
void SaveXlsx(const Workbook& book, const std::string& path);

/// Reads the .xlsx file at `path` into a new workbook (FullName = `path`).
/// Cell values and types, fills, borders, number formats, sheet order and
/// the charts written by SaveXlsx come back; parts the model cannot hold are
/// listed in `unsupportedParts`. Throws SheetError naming the file when it
/// cannot be read or is not a workbook.
std::unique_ptr<Workbook> OpenXlsx(const std::string& path);

/// Checks a macro call of the add-in before it is recorded: known name and
/// the argument list of the macro. Throws SheetError otherwise.
void CheckMacroCall(const std::string& macro, const nlohmann::json& args);

/// Whether saving draws a chart for `spec` on `sheet`: a chart whose table
/// has no rows (no steps, no bands) is left out of the file, and reading the
/// file back must not count it as a chart that went missing.
/// "PlotLPTable" and "PlotABSTable" draw every row of their step table (the
/// rows from their first row down whose column C holds a number), whatever
/// row count they were called with.
bool ChartIsDrawn(const Sheet& sheet, const ChartSpec& spec);

/// Draws the chart of `spec` on `target` (the sheet `sheet` of `book`),
/// unless ChartIsDrawn says it is left out.
void DrawChart(lxw_workbook* book, lxw_worksheet* target, const Sheet& sheet,
               const ChartSpec& spec);

/// The macros the add-in "Trov.xla" declares, in order: name and number of
/// arguments.
struct MacroDecl {
    const char* name;
    int argumentCount;
    const char* description;
};
const std::vector<MacroDecl>& AddInMacros();

/// Writes the add-in workbook: one sheet "Macros" listing the macros
/// (name, argument count, description), which Workbooks.Open reads back
/// as the macros the workbook offers.
void WriteAddIn(const std::string& path);

} // namespace sheet
