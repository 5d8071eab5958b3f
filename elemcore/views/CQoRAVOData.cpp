/*
 * Shows one table data object in three views that share the document's page, row and column
 * indices. Choosing a list item stores the page as the frequency index; the table view fills the
 * grid with that page and puts its selection back afterwards; a grid selection stores the row and
 * column and redraws the graph, which plots the current row's value columns over every page. The
 * frame builds the views before the data is set, registers itself with the data and clears that
 * registration when it detaches or is destroyed.
 */
#include "elemcore/views/CQoRAVOData.h"

#include <algorithm>

#include "elemcore/data/CQoTableData.h"

void CQoRAVODataTableDoc::SetTableData(CQoTableData* data) {
    m_pData = data;
    // Resetting the indices keeps a page, row or column chosen for the previous data from being
    // used on the new one.
    m_nFrequencyIndex = m_nRowIndex = m_nColumnIndex = 0;
    if (data) {
        const CMElement* parent = data->GetParent();
        // Without a parent the name is followed by " - " and nothing, e.g. "Tbl - ".
        const QString title =
            QString::fromUtf8(data->GetName().GetString()) + QStringLiteral(" - ") +
            (parent ? QString::fromUtf8(parent->GetName().GetString()) : QString());
        SetTitle(QfxDataWindowTitle(title, nullptr));
    } else {
        SetTitle(QString());
    }
    UpdateAllViews(nullptr);
}

// ---------------------------------------------------------------------------

CQoRAVODataSelectView::CQoRAVODataSelectView(CQoRAVODataTableDoc* document, QWidget* parent)
    : CQoDataSelectView(document, parent) {}

void CQoRAVODataSelectView::FillList() {
    CQoTableData* data = static_cast<CQoRAVODataTableDoc*>(m_pDocument)->GetTableData();
    if (!data)
        return;
    // Item positions equal page numbers, which OnSelect relies on when it stores the position.
    for (int page = 0; page < data->GetTableIndexCount(); ++page)
        addItem(QString::fromUtf8(data->GetTableIndexText(unsigned(page)).GetString()));
}

void CQoRAVODataSelectView::OnSelect(int position) {
    static_cast<CQoRAVODataTableDoc*>(m_pDocument)->SetFrequencyIndex(position);
    m_pDocument->UpdateAllViews(this, position);
}

void CQoRAVODataSelectView::OnUpdate(IQoDocumentView* sender, long hint) {
    // Only updates without a sender rebuild the list; the update OnSelect sends names this view
    // and is ignored, so the list is not rebuilt under the user's selection.
    if (!sender)
        CQoDataSelectView::OnUpdate(sender, hint);
}

// ---------------------------------------------------------------------------

CQoRAVODataTableView::CQoRAVODataTableView(CQoRAVODataTableDoc* document, QWidget* parent)
    : CQoDataTableView(document, parent) {}

CQoTableData* CQoRAVODataTableView::GetShownTable() const {
    return static_cast<CQoRAVODataTableDoc*>(m_pDocument)->GetTableData();
}

unsigned CQoRAVODataTableView::GetShownPage() const {
    const int index = static_cast<CQoRAVODataTableDoc*>(m_pDocument)->GetFrequencyIndex();
    // A negative frequency index shows page 0.
    return index < 0 ? 0 : unsigned(index);
}

void CQoRAVODataTableView::OnUpdate(IQoDocumentView* sender, long) {
    // Updates coming from a graph view leave the grid as it is.
    if (sender && dynamic_cast<CQoDataGraphView*>(sender))
        return;
    // The grid's selection (the row and column) survives a page change.
    const long row = m_pGrid->GetRow(), col = m_pGrid->GetCol();
    FillGrid();
    m_bFilling = true;
    m_pGrid->SetRow(row);
    m_pGrid->SetCol(col);
    m_bFilling = false;
}

void CQoRAVODataTableView::OnGridSelection() {
    auto* document = static_cast<CQoRAVODataTableDoc*>(m_pDocument);
    // Grid row 0 is the header, so grid row r is row index r - 1. A selection from row 1 to the
    // last row (rows 1..4 in a 5-row grid) is a whole column: the row index keeps its value and
    // only the column changes.
    const bool wholeColumn =
        m_pGrid->GetRow() == 1 && m_pGrid->GetRowSel() == m_pGrid->GetRows() - 1;
    if (!wholeColumn)
        document->SetRowIndex(int(m_pGrid->GetRow() - 1));
    document->SetColumnIndex(int(m_pGrid->GetCol() - 1));
    // Runs after both indices are stored, so the graph reads the new ones.
    UpdateGraphView();
}

// ---------------------------------------------------------------------------

CQoRAVODataGraphView::CQoRAVODataGraphView(CQoRAVODataTableDoc* document, QWidget* parent)
    : CQoDataGraphView(document, parent) {}

void CQoRAVODataGraphView::SetGraphData() {
    auto* document = static_cast<CQoRAVODataTableDoc*>(m_pDocument);
    CQoTableData* data = document->GetTableData();
    const int pages = data ? data->GetTableIndexCount() : 0;
    // Columns and rows are counted on page 0 only; column 0 holds the row's text, so 4 columns
    // give 3 subsets.
    const int cols = data && pages > 0 ? data->GetTableColCount(0) : 0;
    const int rows = data && pages > 0 ? data->GetTableRowCount(0) : 0;
    const int subsets = std::max(0, cols - 1);
    // The row index is clamped to 0..rows-2 because row 0 is the header: with 5 rows it stays in
    // 0..3 and reads grid rows 1..4; with fewer than 2 rows it is 0.
    const unsigned row = unsigned(std::clamp(document->GetRowIndex(), 0, std::max(0, rows - 2)));
    m_pGraph->PEnset(CPEGraph::kSubsets, subsets);
    m_pGraph->PEnset(CPEGraph::kPoints, pages);
    // Points are stored subset by subset: with 3 pages, subset 1 page 2 is element 5. Each x is
    // the page number.
    std::vector<double> xs(std::size_t(subsets) * std::size_t(pages));
    std::vector<double> ys(xs.size(), -3.4028234663852886e38);
    QStringList names, labels;
    for (int s = 0; s < subsets; ++s) {
        names << QfxCellText(data, 0, unsigned(s + 1), 0);
        for (int p = 0; p < pages; ++p) {
            const std::size_t i = std::size_t(s) * std::size_t(pages) + std::size_t(p);
            xs[i] = p;
            // Cell (row + 1, s + 1) of page p is subset s's value at point p.
            QfxCellNumber(data, row + 1, unsigned(s + 1), unsigned(p), ys[i]);
        }
    }
    for (int p = 0; p < pages; ++p)
        labels << QString::fromUtf8(data->GetTableIndexText(unsigned(p)).GetString());
    // The row's first cell titles the series only when there is at least one value row.
    ShowSeries(xs, ys, subsets, names, labels,
               data && rows > 1 ? QfxCellText(data, row + 1, 0, 0) : QString());
}

// ---------------------------------------------------------------------------

CQoRAVODataTableFrame::CQoRAVODataTableFrame(CQoTableData* data, QWidget* parent)
    : CQoDataFrameOf(parent) {
    CQoRAVODataTableDoc* document = GetDocument();
    document->SetParentWnd(parent);
    // The views exist before SetTableData, so its UpdateAllViews reaches them.
    PlaceViews();
    document->SetTableData(data);
    if (data)
        data->SetThisFrameWnd(this);
    OnInitialUpdate();
}

CQoRAVODataTableFrame::~CQoRAVODataTableFrame() {
    DetachData();
}

bool CQoRAVODataTableFrame::HasData() const {
    return GetDocument()->GetTableData() != nullptr;
}

void CQoRAVODataTableFrame::DetachData() {
    CQoTableData* data = GetDocument()->GetTableData();
    // The registration is cleared only while it still names this frame, so another window showing
    // the same data keeps its own.
    if (data && data->GetThisFrameWnd() == this)
        data->SetThisFrameWnd(nullptr);
    // Clears the title and indices and updates every view.
    GetDocument()->SetTableData(nullptr);
}
