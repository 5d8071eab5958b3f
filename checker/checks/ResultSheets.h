#pragma once
// The sheets the checks add beyond their own tables, and what makes every
// sheet they write readable without the docs: the result sheets of our own
// (found again by the mark in their cell A1), the record of a run (what
// made the workbook: tool, host project, settings, legend, units, what was
// left out), column widths and page setup.
#include <string>
#include <vector>

#include "checker/checks/Export.h"
#include "checker/core/TrovSettingsCheck.h"
#include "platform/core/CString.h"

class CExcelDriver;
class CTrovCheckerCore;
struct CValiditySummary;

/// What one run of a check carries from its start to its record: filled by
/// RunTrovCheck and the check's passes.
struct CTrovRunContext {
    /// When the run started, ISO 8601 with the local offset
    /// ("2026-12-17T11:24:05+01:00").
    CString startTime;
    /// The settings' warnings the run went on with (pairs it will skip...).
    std::vector<CTrovSettingsProblem> problems;
    /// Every sheet the run wrote, in the order written (for --csv).
    std::vector<CString> sheets;
    /// The host project's working copies the run saved (sensor check).
    std::vector<CString> workingCopies;
};

/// The current time as ISO 8601 with the local offset.
CHECKER_CHECKS_API CString TrovIsoTimeNow();

/// The text cell A1 of a result sheet of ours holds: "TrovChecker: <name>".
CHECKER_CHECKS_API CString TrovResultSheetMark(const char* name);

/// Finds or adds the result sheet `name` of the current workbook and makes
/// it current. A sheet `name` (or "name (2)", "name (3)"...) whose cell A1
/// holds our mark for `name` is ours: it is deleted and added again empty
/// at its place. A sheet of that name that is not ours is left alone, and
/// the next free name is taken. A new sheet goes after the last sheet. A1
/// of the sheet gets the mark. Returns the sheet's name. `mark` (may be
/// null: TrovResultSheetMark(name)) is for sheets whose A1 says more than
/// their name. Throws std::runtime_error when "name (2)" to "name (99)"
/// are all the user's.
CHECKER_CHECKS_API CString TrovOpenResultSheet(CExcelDriver& excel, const char* name,
                                               const char* mark = nullptr);

/// Makes the sheet `name` readable in print: each column as wide as the
/// longest text it shows in rows `firstRow` and below plus three characters
/// (rows above are titles that may run over), landscape, one page wide.
/// Skipped, with nothing changed, on a spreadsheet without those members;
/// false then, or when the sheet does not exist. With `notesRunOver`, a
/// long text in column A with nothing beside it in column B (a section's
/// note or title between the tables) runs over into the empty cells beside
/// it instead of widening column A.
CHECKER_CHECKS_API bool TrovMakeSheetReadable(CExcelDriver& excel, const char* name,
                                              int firstRow = 1, bool notesRunOver = false);

/// One colour of the legend: the sheet (or kind of sheet) it appears on,
/// the spreadsheet colour index, and what it says.
struct CTrovLegendEntry {
    TrovCheck check;     ///< the check whose workbook holds the sheet
    const char* sheet;   ///< "Output1", "<setting sheet>", ...
    int colour;          ///< spreadsheet colour index
    const char* meaning; ///< what a cell of that colour tells
};

/// Every colour of every sheet the checks write, one entry each; the
/// record's legend lists those of its check. A new sheet adds its colours
/// here.
CHECKER_CHECKS_API const std::vector<CTrovLegendEntry>& TrovLegend();

/// The lower-case hex SHA-256 of the file at `path`; empty when it cannot
/// be read.
CHECKER_CHECKS_API std::string TrovFileSha256(const std::string& path);

/// Writes the "Validity record" sheet after the validity check's tables
/// (the Excel driver holds the result workbook; the host the project).
/// Returns the sheet's name.
CHECKER_CHECKS_API CString WriteValidityRecord(CTrovCheckerCore& core, const CTrovRunContext& run,
                                               const CValiditySummary& summary);
/// Writes the "Sensor record" sheet after the sensor check's sheets.
CHECKER_CHECKS_API CString WriteSensorRecord(CTrovCheckerCore& core, const CTrovRunContext& run);

/// A file name for the CSV of sheet `sheet`: the name with every character
/// a path cannot hold safely ('/', '\\', control characters and
/// ':*?"<>|') made '_', blanks at either end dropped, and a name of dots
/// only (".", "..") or nothing prefixed with '_'; then ".csv".
CHECKER_CHECKS_API std::string TrovCsvFileName(const CString& sheet);

/// Makes `relativeFolder` (relative: to this process's working folder)
/// when missing and returns it absolute; std::runtime_error when it cannot
/// be made or written into. A run asks this before any work, so that a bad
/// folder leaves the workbook and the document as they were.
CHECKER_CHECKS_API std::string TrovPrepareCsvFolder(const std::string& relativeFolder);

/// Writes each sheet of `sheets` of the workbook at `workbook` as
/// `folder`/TrovCsvFileName(sheet) through the spreadsheet (UTF-8 CSV of
/// the sheet's used cells; numbers as numbers). Two sheets that map to one
/// name get " (2)"... before ".csv". The folder (relative: to this
/// process's working folder) is created when missing.
/// Returns the files written (absolute paths); throws
/// COleDispatchException when the spreadsheet cannot write CSV, and
/// std::runtime_error for a folder that cannot be made.
CHECKER_CHECKS_API std::vector<std::string> TrovWriteSheetsCsv(CTrovCheckerCore& core,
                                                               const CString& workbook,
                                                               const std::vector<CString>& sheets,
                                                               const std::string& folder);
