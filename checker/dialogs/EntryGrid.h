#pragma once
// The entry grids of the sensor input settings: 30 narrow entry columns with
// blank headers and one to three named rows of plain text cells. Values are
// read when they are needed; the grids raise no events of their own.
#include <QStringList>

#include "checker/dialogs/Export.h"
#include "checker/document/TrovSettings.h"
#include "platform/core/CString.h"
#include "platform/qt/QtStrings.h"

class QTableWidget;
class QWidget;

/// Entry columns of every grid; column k (0-based) shows row k of a table.
inline constexpr int kEntryGridColumns = kTrovTableRows;

/// A new grid with `rowHeaders` as its rows, 30 entry columns and empty
/// cells; owned by `parent`.
CHECKER_DIALOGS_API QTableWidget* CreateEntryGrid(const QStringList& rowHeaders, QWidget* parent);

/// Gives `grid` the rows `rowHeaders` and empties every cell.
CHECKER_DIALOGS_API void ResetEntryGrid(QTableWidget& grid, const QStringList& rowHeaders);

/// Row headers of the local-point grids for `mode` ("右", "左", "使用" in
/// symmetric mode 0; "LP", "使用" otherwise).
CHECKER_DIALOGS_API QStringList LocalPointRowHeaders(int mode);

/// The text of cell (`row`, `column`), "" for a cell never written or
/// outside the grid.
CHECKER_DIALOGS_API CString GetEntryText(const QTableWidget& grid, int row, int column);
CHECKER_DIALOGS_API void SetEntryText(QTableWidget& grid, int row, int column, const CString& text);

/// Grid row `row` to and from one table column: entry k is table row k.
CHECKER_DIALOGS_API void ReadEntryRow(const QTableWidget& grid, int row, CTrovColumn& column);
CHECKER_DIALOGS_API void WriteEntryRow(QTableWidget& grid, int row, const CTrovColumn& column);

/// A three-column table to and from a local-point grid: table columns 1 and
/// 2 are grid rows 1 and 2; the third column is grid row 3 when the grid has
/// three rows. Reading a two-row grid empties the third column, which only
/// the symmetric layout uses.
CHECKER_DIALOGS_API void ReadLocalPointGrid(const QTableWidget& grid, CTrovTable3& table);
CHECKER_DIALOGS_API void WriteLocalPointGrid(QTableWidget& grid, const CTrovTable3& table);
