#include "checker/dialogs/EntryGrid.h"

#include <algorithm>

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include "platform/qt/Translations.h"

namespace {

/// The narrowest column of the grid kit's layout.
constexpr int kEntryColumnWidth = 20;

/// Wide enough for a two-digit entry in the grid's font: the style's text
/// margins on both sides and room for the grid line, never below the
/// kit's width.
int EntryColumnWidth(const QTableWidget& grid) {
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const int text = grid.fontMetrics().horizontalAdvance(QStringLiteral("88"));
    return std::max(kEntryColumnWidth, text + 2 * margin + 3);
}

} // namespace

QTableWidget* CreateEntryGrid(const QStringList& rowHeaders, QWidget* parent) {
    auto* grid = new QTableWidget(parent);
    grid->setColumnCount(kEntryGridColumns);
    QStringList blank;
    for (int k = 0; k < kEntryGridColumns; ++k)
        blank << QString();
    grid->setHorizontalHeaderLabels(blank);
    const int width = EntryColumnWidth(*grid);
    grid->horizontalHeader()->setMinimumSectionSize(width);
    for (int k = 0; k < kEntryGridColumns; ++k)
        grid->setColumnWidth(k, width);
    // A longer text is cut at the cell's edge rather than replaced by "…".
    grid->setTextElideMode(Qt::ElideNone);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is sized to show all entries at once.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ResetEntryGrid(*grid, rowHeaders);
    return grid;
}

void ResetEntryGrid(QTableWidget& grid, const QStringList& rowHeaders) {
    grid.clearContents();
    grid.setRowCount(static_cast<int>(rowHeaders.size()));
    grid.setVerticalHeaderLabels(rowHeaders);
    const int frame = 2 * grid.frameWidth();
    int height = grid.horizontalHeader()->sizeHint().height() + frame;
    for (int r = 0; r < grid.rowCount(); ++r)
        height += grid.rowHeight(r);
    grid.setFixedHeight(height);
    // The row headers of every layout ("使用" is the widest) keep one width,
    // so that switching layouts does not shift the entries.
    grid.verticalHeader()->setFixedWidth(
        std::max(grid.verticalHeader()->sizeHint().width(),
                 grid.fontMetrics().horizontalAdvance(AfxTr("使用")) + 12));
    grid.setFixedWidth(grid.verticalHeader()->width() +
                       kEntryGridColumns * grid.horizontalHeader()->sectionSize(0) + frame);
}

QStringList LocalPointRowHeaders(int mode) {
    if (mode == 0)
        return {AfxTr("右"), AfxTr("左"), AfxTr("使用")};
    return {QStringLiteral("LP"), AfxTr("使用")};
}

CString GetEntryText(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* cell = grid.item(row, column);
    return cell ? FromQString(cell->text()) : CString();
}

void SetEntryText(QTableWidget& grid, int row, int column, const CString& text) {
    if (row < 0 || row >= grid.rowCount() || column < 0 || column >= grid.columnCount())
        return;
    grid.setItem(row, column, new QTableWidgetItem(ToQString(text)));
}

void ReadEntryRow(const QTableWidget& grid, int row, CTrovColumn& column) {
    for (int k = 0; k < kTrovTableRows; ++k)
        column[k] = GetEntryText(grid, row, k);
}

void WriteEntryRow(QTableWidget& grid, int row, const CTrovColumn& column) {
    for (int k = 0; k < kTrovTableRows; ++k)
        SetEntryText(grid, row, k, column[k]);
}

void ReadLocalPointGrid(const QTableWidget& grid, CTrovTable3& table) {
    ReadEntryRow(grid, 0, table[0]);
    ReadEntryRow(grid, 1, table[1]);
    if (grid.rowCount() >= 3)
        ReadEntryRow(grid, 2, table[2]);
    else
        table[2].fill(CString());
}

void WriteLocalPointGrid(QTableWidget& grid, const CTrovTable3& table) {
    WriteEntryRow(grid, 0, table[0]);
    WriteEntryRow(grid, 1, table[1]);
    if (grid.rowCount() >= 3)
        WriteEntryRow(grid, 2, table[2]);
}
