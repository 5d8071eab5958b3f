/*
 * Maps a grid addressed in "grid positions" onto a QTableWidget whose fixed row and column are the
 * table's headers; QtRow and QtCol subtract the fixed counts to reach Qt indices, and the getters
 * add them back. The selection is kept as an anchor (Qt's current cell) and an end (m_nRowSel,
 * m_nColSel): ApplySelection writes that rectangle into Qt, and ReadSelection recomputes the end
 * from whatever Qt currently selects. GetProperty and SetProperty route numeric dispatch
 * identifiers to the same getters and setters.
 */
#include "elemcore/views/CMSFlexGrid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace {
// Integer division by this truncates, so 1500 twips become 100 pixels and 20 twips become 1 pixel.
constexpr long kTwipsPerPixel = 15;
}

CMSFlexGrid::CMSFlexGrid(QWidget* parent) : QTableWidget(parent) {
    // Per-item scrolling makes each scroll bar's value the index of the first visible Qt row or
    // column, which GetTopRow, SetTopRow, GetLeftCol and SetLeftCol depend on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

CMSFlexGrid::~CMSFlexGrid() = default;

long CMSFlexGrid::GetRows() const {
    // With one fixed row, 10 Qt rows read back as 11 grid rows.
    return rowCount() + m_nFixedRows;
}

void CMSFlexGrid::SetRows(long rows) {
    // A count at or below the fixed count gives no Qt rows: with one fixed row, SetRows(1) and
    // SetRows(0) both leave 0.
    setRowCount(int(std::max(0L, rows - m_nFixedRows)));
}

long CMSFlexGrid::GetCols() const {
    return columnCount() + m_nFixedCols;
}

void CMSFlexGrid::SetCols(long cols) {
    setColumnCount(int(std::max(0L, cols - m_nFixedCols)));
}

void CMSFlexGrid::SetFixedRows(long rows) {
    // The total is read before the fixed count changes so that the grid's total survives; for
    // example, going from 11 rows with one fixed row to no fixed rows grows Qt's rows from 10 to
    // 11.
    const long total = GetRows();
    m_nFixedRows = rows > 0 ? 1 : 0;
    horizontalHeader()->setVisible(m_nFixedRows == 1);
    SetRows(total);
}

void CMSFlexGrid::SetFixedCols(long cols) {
    const long total = GetCols();
    m_nFixedCols = cols > 0 ? 1 : 0;
    verticalHeader()->setVisible(m_nFixedCols == 1);
    SetCols(total);
}

long CMSFlexGrid::GetTopRow() const {
    return verticalScrollBar()->value() + m_nFixedRows;
}

void CMSFlexGrid::SetTopRow(long row) {
    verticalScrollBar()->setValue(int(std::max(0L, QtRow(row))));
}

long CMSFlexGrid::GetLeftCol() const {
    return horizontalScrollBar()->value() + m_nFixedCols;
}

void CMSFlexGrid::SetLeftCol(long col) {
    horizontalScrollBar()->setValue(int(std::max(0L, QtCol(col))));
}

long CMSFlexGrid::GetRow() const {
    // When there is no current cell (Qt reports −1), the first data row is reported.
    return std::max(0, currentRow()) + m_nFixedRows;
}

long CMSFlexGrid::GetCol() const {
    return std::max(0, currentColumn()) + m_nFixedCols;
}

void CMSFlexGrid::SetRow(long row) {
    const long qtRow = QtRow(row);
    // Out-of-range rows are ignored silently.
    if (qtRow < 0 || qtRow >= rowCount())
        return;
    // NoUpdate moves the current cell without touching Qt's selection. The selection end is then
    // collapsed onto the new current cell, and ApplySelection selects just that cell.
    setCurrentCell(int(qtRow), std::max(0, currentColumn()), QItemSelectionModel::NoUpdate);
    m_nRowSel = GetRow();
    m_nColSel = GetCol();
    ApplySelection();
}

void CMSFlexGrid::SetCol(long col) {
    const long qtCol = QtCol(col);
    if (qtCol < 0 || qtCol >= columnCount())
        return;
    setCurrentCell(std::max(0, currentRow()), int(qtCol), QItemSelectionModel::NoUpdate);
    m_nRowSel = GetRow();
    m_nColSel = GetCol();
    ApplySelection();
}

long CMSFlexGrid::GetRowSel() const {
    // This is refreshed from Qt first, because the user may have changed the selection with the
    // mouse or keys since the last call.
    ReadSelection();
    return m_nRowSel;
}

long CMSFlexGrid::GetColSel() const {
    ReadSelection();
    return m_nColSel;
}

void CMSFlexGrid::SetRowSel(long row) {
    // ReadSelection first lets SetRowSel keep the column end the user currently has. The clamp
    // keeps the end inside the data rows: with one fixed row and 11 rows, this is 1..10, and with
    // no data rows the upper bound is raised to 1 so the clamp stays valid.
    ReadSelection();
    m_nRowSel = std::clamp(row, m_nFixedRows, std::max(m_nFixedRows, GetRows() - 1));
    ApplySelection();
}

void CMSFlexGrid::SetColSel(long col) {
    ReadSelection();
    m_nColSel = std::clamp(col, m_nFixedCols, std::max(m_nFixedCols, GetCols() - 1));
    ApplySelection();
}

void CMSFlexGrid::ApplySelection() {
    if (rowCount() == 0 || columnCount() == 0)
        return;
    // The corners may come in any order. With one fixed row and column, a current cell (5, 3) and
    // an end (2, 4) select Qt rows 1..4 and Qt columns 2..3.
    const int r0 = int(QtRow(GetRow())), c0 = int(QtCol(GetCol()));
    const int r1 = int(QtRow(m_nRowSel)), c1 = int(QtCol(m_nColSel));
    clearSelection();
    setRangeSelected(QTableWidgetSelectionRange(std::min(r0, r1), std::min(c0, c1),
                                                std::max(r0, r1), std::max(c0, c1)),
                     true);
}

// Only the first selected range is used. The end is the corner opposite the current cell: for a
// range over Qt rows 1..4 with the current row 4, the top row 1 differs from the current row, so
// the end becomes row 1, which is grid row 2. The fields are mutable so that const getters can
// refresh them.
void CMSFlexGrid::ReadSelection() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    const int row = std::max(0, currentRow()), col = std::max(0, currentColumn());
    if (ranges.isEmpty()) {
        m_nRowSel = row + m_nFixedRows;
        m_nColSel = col + m_nFixedCols;
        return;
    }
    const QTableWidgetSelectionRange& range = ranges.front();
    m_nRowSel = (range.topRow() == row ? range.bottomRow() : range.topRow()) + m_nFixedRows;
    m_nColSel =
        (range.leftColumn() == col ? range.rightColumn() : range.leftColumn()) + m_nFixedCols;
}

void CMSFlexGrid::SetColWidth(long col, long twips) {
    const int pixels = int(std::max(0L, twips) / kTwipsPerPixel);
    // Only fixed column 0 has a width, and that width is the vertical header's; other fixed
    // positions and columns past the end are ignored.
    if (col < m_nFixedCols) {
        if (m_nFixedCols == 1 && col == 0)
            verticalHeader()->setFixedWidth(pixels);
        return;
    }
    if (QtCol(col) < columnCount())
        setColumnWidth(int(QtCol(col)), pixels);
}

long CMSFlexGrid::GetColWidth(long col) const {
    // The pixel width is multiplied back by 15, so a width set from 1510 twips reads back as 1500.
    if (col < m_nFixedCols)
        return col == 0 && m_nFixedCols == 1 ? verticalHeader()->width() * kTwipsPerPixel : 0;
    return QtCol(col) < columnCount() ? columnWidth(int(QtCol(col))) * kTwipsPerPixel : 0;
}

QString CMSFlexGrid::GetTextMatrix(long row, long col) const {
    if (row < 0 || col < 0 || row >= GetRows() || col >= GetCols())
        return {};
    // The corner, the header row, the header column and data cells each have their own storage. A
    // missing item reads as an empty string.
    const bool fixedRow = row < m_nFixedRows, fixedCol = col < m_nFixedCols;
    if (fixedRow && fixedCol)
        return m_strCorner;
    const QTableWidgetItem* item = fixedRow   ? horizontalHeaderItem(int(QtCol(col)))
                                   : fixedCol ? verticalHeaderItem(int(QtRow(row)))
                                              : this->item(int(QtRow(row)), int(QtCol(col)));
    return item ? item->text() : QString();
}

void CMSFlexGrid::SetTextMatrix(long row, long col, const QString& text) {
    if (row < 0 || col < 0 || row >= GetRows() || col >= GetCols())
        return;
    const bool fixedRow = row < m_nFixedRows, fixedCol = col < m_nFixedCols;
    if (fixedRow && fixedCol) {
        m_strCorner = text;
        // The corner text is kept in m_strCorner for GetTextMatrix and is also shown as the tool
        // tip of the first QAbstractButton child found, if any.
        if (auto* corner = findChild<QAbstractButton*>())
            corner->setToolTip(text);
        return;
    }
    if (fixedRow) {
        // Each call to set header text installs a new header item, replacing the old one.
        setHorizontalHeaderItem(int(QtCol(col)), new QTableWidgetItem(text));
    } else if (fixedCol) {
        setVerticalHeaderItem(int(QtRow(row)), new QTableWidgetItem(text));
    } else if (QTableWidgetItem* item = this->item(int(QtRow(row)), int(QtCol(col)))) {
        item->setText(text);
    } else {
        // Data cells are created on first write, right-aligned. Later writes change only their
        // text.
        item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(int(QtRow(row)), int(QtCol(col)), item);
    }
}

// kColWidth and kTextMatrix need a row or column, so they fall to the default case and return −1.
long CMSFlexGrid::GetProperty(int dispid) const {
    switch (dispid) {
    case kRows:
        return GetRows();
    case kCols:
        return GetCols();
    case kTopRow:
        return GetTopRow();
    case kLeftCol:
        return GetLeftCol();
    case kRow:
        return GetRow();
    case kCol:
        return GetCol();
    case kRowSel:
        return GetRowSel();
    case kColSel:
        return GetColSel();
    default:
        return -1;
    }
}

// kRows and kCols are not writable here and return FALSE. The other identifiers return TRUE even
// when the setter ignores the value, such as an out-of-range row.
int CMSFlexGrid::SetProperty(int dispid, long value) {
    switch (dispid) {
    case kTopRow:
        SetTopRow(value);
        return TRUE;
    case kLeftCol:
        SetLeftCol(value);
        return TRUE;
    case kRow:
        SetRow(value);
        return TRUE;
    case kCol:
        SetCol(value);
        return TRUE;
    case kRowSel:
        SetRowSel(value);
        return TRUE;
    case kColSel:
        SetColSel(value);
        return TRUE;
    default:
        return FALSE;
    }
}
