#pragma once
#include <QString>
#include <QTableWidget>

#include "elemcore/views/ViewsExport.h"
#include "platform/core/Types.h"

/// The grid of the data table views: the calls of the grid control the views
/// were written against, on a QTableWidget.
///
/// Grid positions count the fixed (header) rows and columns: with one fixed
/// row and one fixed column, grid row 0 is the horizontal header, grid
/// column 0 the vertical header, and grid cell (r, c) with r, c ≥ 1 is the
/// table's item (r − 1, c − 1). Cell (0, 0) has no Qt place; its text is
/// kept and shown as the corner's tool tip. At most one fixed row and one
/// fixed column are supported; larger counts are taken as one.
///
/// The selection is the rectangle from the current cell (Row, Col) to the
/// selection end (RowSel, ColSel); setting Row or Col collapses it to the
/// current cell, as the control did. Column widths are in twips (1/1440
/// inch), converted at 15 twips per pixel.
class ELEMCORE_VIEWS_API CMSFlexGrid : public QTableWidget {
public:
    /// The dispatch identifiers of the calls the views make, by number.
    enum Dispid : int {
        kRows = 4,
        kCols = 5,
        kTopRow = 8,
        kLeftCol = 9,
        kRow = 10,
        kCol = 11,
        kRowSel = 12,
        kColSel = 13,
        kColWidth = 57,
        kTextMatrix = 65,
    };

    explicit CMSFlexGrid(QWidget* parent = nullptr);
    ~CMSFlexGrid() override;

    long GetRows() const;
    void SetRows(long rows);
    long GetCols() const;
    void SetCols(long cols);
    long GetFixedRows() const { return m_nFixedRows; }
    void SetFixedRows(long rows);
    long GetFixedCols() const { return m_nFixedCols; }
    void SetFixedCols(long cols);

    long GetTopRow() const;
    void SetTopRow(long row);
    long GetLeftCol() const;
    void SetLeftCol(long col);
    long GetRow() const;
    void SetRow(long row);
    long GetCol() const;
    void SetCol(long col);
    long GetRowSel() const;
    void SetRowSel(long row);
    long GetColSel() const;
    void SetColSel(long col);
    /// Twips; negative widths are taken as 0.
    void SetColWidth(long col, long twips);
    long GetColWidth(long col) const;

    /// Empty outside the grid.
    QString GetTextMatrix(long row, long col) const;
    /// Nothing outside the grid.
    void SetTextMatrix(long row, long col, const QString& text);

    /// The integer properties by dispatch identifier (kRows to kColSel);
    /// −1 for another identifier.
    long GetProperty(int dispid) const;
    /// Writes kTopRow to kColSel; FALSE for an identifier that cannot be
    /// written this way.
    int SetProperty(int dispid, long value);

private:
    long QtRow(long row) const { return row - m_nFixedRows; }
    long QtCol(long col) const { return col - m_nFixedCols; }
    void ApplySelection();
    void ReadSelection() const;

    long m_nFixedRows = 1;
    long m_nFixedCols = 1;
    QString m_strCorner;
    // The control's selection rectangle in grid positions, refreshed from
    // Qt's current cell and selection whenever it is read.
    mutable long m_nRowSel = 0;
    mutable long m_nColSel = 0;
};
