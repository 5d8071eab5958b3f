/*
 * Shared machinery of the data windows: a selection list, a grid and a graph, all registered as
 * views of one CQoViewDocument and kept in step through UpdateAllViews, where the hint carries a
 * list row or a value column. Each view's m_bFilling flag marks changes the code makes itself, so
 * the Qt selection signals they fire do not start another round of updates. CQoDataFrame lays the
 * three views out in a splitter, deletes them before its document and runs their first update in
 * the order select, table, graph. The table's grid column c shows table column c, and the graph's
 * subset s is table column s + 1, so a column hint of grid column − 1 names a subset directly.
 */
#include "elemcore/views/CQoDataViews.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "elemcore/data/CQoFuncElement.h"
#include "elemcore/data/CQoTableData.h"
#include "platform/qt/QtStrings.h"

namespace {} // namespace

bool QfxCellNumber(CQoTableData* data, unsigned row, unsigned col, unsigned page, double& value,
                   unsigned digits) {
    // A null table gives false without touching `value`.
    if (!data)
        return false;
    const CString text = data->GetTableCellData(row, col, page, digits);
    // ParseDecimal returns a BOOL, so it is compared with FALSE rather than used as a bool.
    return CQoFuncElement::ParseDecimal(text.GetString(), value) != FALSE;
}

QString QfxCellText(CQoTableData* data, unsigned row, unsigned col, unsigned page,
                    unsigned digits) {
    // A null table gives an empty string, so the grid still fills with blank cells.
    return data ? ToQString(data->GetTableCellData(row, col, page, digits)) : QString();
}

// ---------------------------------------------------------------------------
// Select view

CQoDataSelectView::CQoDataSelectView(CQoViewDocument* document, QWidget* parent)
    : QListWidget(parent), m_pDocument(document) {
    // The list's `clear()` signals a row of −1, which the `row >= 0` test below ignores.
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_pDocument->AddView(this);
    QObject::connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_bFilling && row >= 0)
            OnSelect(row);
    });
}

CQoDataSelectView::~CQoDataSelectView() {
    m_pDocument->RemoveView(this);
}

void CQoDataSelectView::OnUpdate(IQoDocumentView*, long) {
    const int row = currentRow();
    // While the list is refilled, m_bFilling keeps clear() and setCurrentRow from reaching
    // OnSelect as if the user had picked a row.
    m_bFilling = true;
    clear();
    FillList();
    // The old row is put back only when the new list still has it; otherwise the list is left with
    // no current row.
    if (row >= 0 && row < count())
        setCurrentRow(row);
    m_bFilling = false;
}

// ---------------------------------------------------------------------------
// Table view

CQoDataTableView::CQoDataTableView(CQoViewDocument* document, QWidget* parent)
    : QWidget(parent), m_pDocument(document), m_pGrid(new CMSFlexGrid(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    m_pDocument->AddView(this);
    QObject::connect(m_pGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_bFilling)
            OnGridSelection();
    });
    // A click on a header selects the whole column or row, as the control did.
    QObject::connect(m_pGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int section) { SelectCell(-1, section); });
    QObject::connect(m_pGrid->verticalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int section) { SelectCell(section, -1); });
}

CQoDataTableView::~CQoDataTableView() {
    m_pDocument->RemoveView(this);
}

// The grid keeps at least one row and column, even with no table or an empty page, so its header
// row and column always exist.
void CQoDataTableView::FillGrid() {
    // Resizing and refilling change the selection; m_bFilling keeps OnGridSelection from
    // broadcasting during the refill.
    m_bFilling = true;
    CQoTableData* data = GetShownTable();
    const unsigned page = GetShownPage();
    const int rows = data ? std::max(1, data->GetTableRowCount(page)) : 1;
    const int cols = data ? std::max(1, data->GetTableColCount(page)) : 1;
    m_pGrid->clear();
    m_pGrid->SetFixedRows(1);
    m_pGrid->SetFixedCols(1);
    m_pGrid->SetRows(rows);
    m_pGrid->SetCols(cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            m_pGrid->SetTextMatrix(r, c, QfxCellText(data, unsigned(r), unsigned(c), page));
    }
    m_bFilling = false;
}

void CQoDataTableView::OnInitialUpdate() {
    FillGrid();
    m_bFilling = true;
    // Row and column 0 are the fixed headers, so (1, 1) is the first data cell.
    m_pGrid->SetTopRow(1);
    m_pGrid->SetLeftCol(1);
    m_pGrid->SetRow(1);
    m_pGrid->SetCol(1);
    m_bFilling = false;
}

void CQoDataTableView::OnUpdate(IQoDocumentView*, long) {
    FillGrid();
}

void CQoDataTableView::SelectCell(int row, int col) {
    const long lastRow = m_pGrid->GetRows() - 1, lastCol = m_pGrid->GetCols() - 1;
    if (lastRow < 1 || lastCol < 1)
        return;
    // Row lastRow − 1 becomes grid row lastRow after the +1 below. For a grid of 5 rows, lastRow
    // is 4, so a row of 7 becomes 3 and the current row is 4; −1 stays −1.
    row = int(std::min<long>(row, lastRow - 1));
    col = int(std::min<long>(col, lastCol - 1));
    m_bFilling = true;
    m_pGrid->SetTopRow(row >= 0 ? row + 1 : 1);
    m_pGrid->SetRow(row >= 0 ? row + 1 : 1);
    m_pGrid->SetLeftCol(col >= 0 ? col + 1 : 1);
    m_pGrid->SetCol(col >= 0 ? col + 1 : 1);
    // With the current cell on row 1 and the selection reaching the last row, the whole column is
    // selected; this is the shape UpdateGraphView treats as one column.
    if (row < 0)
        m_pGrid->SetRowSel(lastRow);
    if (col < 0)
        m_pGrid->SetColSel(lastCol);
    m_bFilling = false;
    // The view broadcasts once here, with the clamped column, because m_bFilling kept the grid's
    // own selection signals quiet.
    if (row < 0)
        m_pDocument->UpdateAllViews(this, col);
}

void CQoDataTableView::UpdateGraphView() {
    // One whole column means the selection runs from row 1 to the last row, with its first and
    // last column the same. The hint is then grid column − 1, so grid column 1 becomes subset 0.
    const bool oneColumn = m_pGrid->GetRow() == 1 &&
                           m_pGrid->GetRowSel() == m_pGrid->GetRows() - 1 &&
                           m_pGrid->GetCol() == m_pGrid->GetColSel();
    m_pDocument->UpdateAllViews(this, oneColumn ? m_pGrid->GetCol() - 1 : -1);
}

void CQoDataTableView::OnGridSelection() {
    UpdateGraphView();
}

QString CQoDataTableView::CopyData() {
    QString text;
    for (long r = 0; r < m_pGrid->GetRows(); ++r) {
        for (long c = 0; c < m_pGrid->GetCols(); ++c)
            text += m_pGrid->GetTextMatrix(r, c) + QLatin1Char('\t');
        text += QStringLiteral("\r\n");
    }
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(text);
    return text;
}

void CQoDataTableView::AdjustColumnWidth() {
    const long c0 = std::min(m_pGrid->GetCol(), m_pGrid->GetColSel());
    const long c1 = std::max(m_pGrid->GetCol(), m_pGrid->GetColSel());
    // The current column and the selection end can lie either way round, so the range is ordered
    // first.
    for (long c = c0; c <= c1; ++c) {
        long longest = 0;
        for (long r = 0; r < m_pGrid->GetRows(); ++r)
            longest = std::max<long>(longest, m_pGrid->GetTextMatrix(r, c).size());
        // A longest text of 12 characters gives a width of 1200.
        m_pGrid->SetColWidth(c, 100 * longest);
    }
}

// ---------------------------------------------------------------------------
// Graph view

CQoDataGraphView::CQoDataGraphView(CQoViewDocument* document, QWidget* parent)
    : QWidget(parent), m_pDocument(document) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The graph is created only in OnInitialUpdate; until then m_pGraph is null and OnUpdate does
    // nothing.
    m_pDocument->AddView(this);
}

CQoDataGraphView::~CQoDataGraphView() {
    m_pDocument->RemoveView(this);
}

void CQoDataGraphView::OnInitialUpdate() {
    if (!m_pGraph) {
        m_pGraph = new CPEGraph(this);
        // With kGraphId this gives the object name "graph1005".
        m_pGraph->setObjectName(QStringLiteral("graph%1").arg(CPEGraph::kGraphId));
        layout()->addWidget(m_pGraph);
        SetGraphMenues();
    }
    SetGraphData();
}

void CQoDataGraphView::OnUpdate(IQoDocumentView* sender, long hint) {
    if (!m_pGraph)
        return;
    // SetGraphData gives every subset its own colour and a thin line again, so the highlight is
    // applied after it.
    SetGraphData();
    // Only the table's hints name a subset (its selected column).
    if (hint >= 0 && dynamic_cast<CQoDataTableView*>(sender))
        HighlightSubset(int(hint));
}

void CQoDataGraphView::SetGraphMenues() {
    // None of these numbers is among CPEGraph's Property values, so the graph only stores them and
    // lists them as unmapped.
    for (int property : {2656, 3170, 2655, 2657, 3168, 2937, 2932})
        m_pGraph->PEnset(property, 1);
    for (int property : {2702, 2674, 2673, 2671, 2640, 2641, 2642, 2643, 2658, 2659, 2660, 2661,
                         2662, 2663, 2664, 3164, 3165, 3166, 3167, 3169, 3430, 3431, 3432, 3696,
                         3925, 3926, 4058, 4059, 4060, 2930, 2931, 2933, 2934, 2935, 2936})
        m_pGraph->PEnset(property, 0);
}

int CQoDataGraphView::GetSubsetCount() const {
    return m_pGraph ? int(m_pGraph->PEnget(CPEGraph::kSubsets)) : 0;
}

void CQoDataGraphView::HighlightSubset(int subset) {
    const int count = GetSubsetCount();
    if (!m_pGraph || subset < 0 || subset >= count)
        return;
    // Every subset starts grey with line type 0 (thin solid). The chosen subset then gets red and
    // type 11, which the graph draws as thick solid.
    std::vector<long> colors(std::size_t(count), long(QfxRGB(128, 128, 128)));
    std::vector<long> types(std::size_t(count), 0);
    colors[std::size_t(subset)] = long(QfxRGB(255, 0, 0));
    types[std::size_t(subset)] = 11;
    m_pGraph->PEvset(CPEGraph::kSubsetColors, colors.data(), count);
    m_pGraph->PEvset(CPEGraph::kSubsetLineTypes, types.data(), count);
    m_pGraph->PEreinitialize();
    // A size of 0 × 0 redraws the image at the window's size.
    m_pGraph->PEresetimage(0, 0);
    update();
}

void CQoDataGraphView::Print(QPainter* painter, const QRect& page) {
    if (!m_pGraph)
        return;
    m_pGraph->PEresetimage(page.width(), page.height());
    painter->drawImage(page, m_pGraph->GetImage());
    // The image is made again at window size, so the graph's stored image no longer has the page's
    // size after printing.
    m_pGraph->PEresetimage(0, 0);
}

void CQoDataGraphView::FillFromTable(CQoTableData* data, unsigned page) {
    const int rows = data ? data->GetTableRowCount(page) : 0;
    const int cols = data ? data->GetTableColCount(page) : 0;
    // The table's row 0 and column 0 are headers. A 4 × 3 page therefore gives 2 subsets of 3
    // points each, with subset 1, point 2 at entry 1 × 3 + 2 = 5. An empty page or a null table
    // gives 0 and 0.
    const int subsets = std::max(0, cols - 1), points = std::max(0, rows - 1);
    m_pGraph->PEnset(CPEGraph::kSubsets, subsets);
    m_pGraph->PEnset(CPEGraph::kPoints, points);
    std::vector<double> xs(std::size_t(subsets) * std::size_t(points));
    // Each y starts at this fixed, very negative value. It stays wherever QfxCellNumber returns
    // false without writing, as it does for a null table, and ChooseYScale skips it because it is
    // not positive.
    std::vector<double> ys(xs.size(), -3.4028234663852886e38);
    QStringList names, labels;
    for (int s = 0; s < subsets; ++s) {
        names << QfxCellText(data, 0, unsigned(s + 1), page);
        for (int p = 0; p < points; ++p) {
            const std::size_t i = std::size_t(s) * std::size_t(points) + std::size_t(p);
            // The x value is the point's index, which is where SetPointLabels puts the
            // header-column labels.
            xs[i] = p;
            // The y value is read with QfxCellNumber's default of 15 decimals, not the 4 digits
            // the grid shows.
            QfxCellNumber(data, unsigned(p + 1), unsigned(s + 1), page, ys[i]);
        }
    }
    for (int p = 0; p < points; ++p)
        labels << QfxCellText(data, unsigned(p + 1), 0, page);
    ShowSeries(xs, ys, subsets, names, labels, data ? ToQString(data->GetName()) : QString());
}

void CQoDataGraphView::ShowSeries(const std::vector<double>& xs, const std::vector<double>& ys,
                                  int subsets, const QStringList& names, const QStringList& labels,
                                  const QString& title) {
    m_pGraph->PEvset(CPEGraph::kXData, xs.data(), int(xs.size()));
    m_pGraph->PEvset(CPEGraph::kYData, ys.data(), int(ys.size()));
    std::vector<long> colors, types(std::size_t(subsets), 0);
    for (int s = 0; s < subsets; ++s) {
        // The hue steps by 67 degrees, wrapping at 360: subset 0 is 0, subset 1 is 67 and subset 6
        // is 402 % 360 = 42. QfxRGB then packs the colour as 0x00BBGGRR.
        const QColor c = QColor::fromHsv((s * 67) % 360, 210, 190);
        colors.push_back(long(QfxRGB(c.red(), c.green(), c.blue())));
    }
    m_pGraph->PEvset(CPEGraph::kSubsetColors, colors.data(), subsets);
    m_pGraph->PEvset(CPEGraph::kSubsetLineTypes, types.data(), subsets);
    m_pGraph->SetSubsetLabels(names);
    m_pGraph->SetPointLabels(labels);
    ChooseYScale(ys);
    m_pGraph->SetMainTitle(title);
    m_pGraph->PEreinitialize();
}

void CQoDataGraphView::ChooseYScale(const std::vector<double>& ys) {
    double low = 0, high = 0;
    for (double y : ys) {
        // Only positive values below 1e300 count. A low of 0 means nothing has been seen yet,
        // since a counted value is never 0.
        if (y > 0 && y < 1e300) {
            low = low == 0 ? y : std::min(low, y);
            high = std::max(high, y);
        }
    }
    // The range is left automatic (0, 0). Positive values from 0.5 to 80 give a ratio of 160, so
    // the axis is log; values from 2 to 150 give 75, so it is linear. With no positive value, low
    // stays 0 and the axis is linear.
    m_pGraph->SetYScale(0, 0, low > 0 && high / low > 100);
}

// ---------------------------------------------------------------------------
// Frame

CQoDataFrame::CQoDataFrame(std::unique_ptr<CQoViewDocument> document, QWidget* parent)
    : QWidget(parent), m_pDocument(std::move(document)) {}

CQoDataFrame::~CQoDataFrame() {
    // The views leave the document before it goes.
    delete m_pSplitter;
    // Cleared so that ShowPane and IsPaneShown, which test it, treat the splitter as gone.
    m_pSplitter = nullptr;
}

void CQoDataFrame::Place(CQoDataSelectView* select, CQoDataTableView* table,
                         CQoDataGraphView* graph, QWidget* bar) {
    m_pSelect = select;
    m_pTable = table;
    m_pGraph = graph;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    if (bar)
        layout->addWidget(bar);
    // Adding the views to the splitter makes it their parent, and so their owner.
    m_pSplitter = new QSplitter(Qt::Horizontal, this);
    m_pSplitter->addWidget(select);
    m_pSplitter->addWidget(table);
    m_pSplitter->addWidget(graph);
    // The select pane keeps its width when the window is resized; the table and graph share the
    // extra space equally.
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 3);
    m_pSplitter->setStretchFactor(2, 3);
    m_pSplitter->setSizes({140, 480, 480});
    layout->addWidget(m_pSplitter, 1);
    table->SetFrame(this);
}

void CQoDataFrame::OnInitialUpdate() {
    // A null sender with hint −1 makes the select view refill its list.
    m_pSelect->OnUpdate(nullptr, -1);
    m_pTable->OnInitialUpdate();
    m_pGraph->OnInitialUpdate();
    setWindowTitle(m_pDocument->GetTitle());
}

void CQoDataFrame::ShowPane(int column, bool show) {
    if (m_pSplitter && column >= 0 && column < m_pSplitter->count())
        m_pSplitter->widget(column)->setVisible(show);
}

bool CQoDataFrame::IsPaneShown(int column) const {
    // isHidden reports an explicit hide, so a pane counts as shown even before the frame itself is
    // visible.
    return m_pSplitter && column >= 0 && column < m_pSplitter->count() &&
           !m_pSplitter->widget(column)->isHidden();
}

void CQoDataFrame::HideDataSelectPane() {
    if (HasData())
        ShowPane(0, false);
}

void CQoDataFrame::HideDataGraphPane() {
    if (HasData())
        ShowPane(2, false);
}

void CQoDataFrame::RequestClose() {
    // The data is dropped first, so the refresh below rebuilds every view with no data: a blank 1
    // × 1 grid and a graph with no subsets.
    DetachData();
    for (IQoDocumentView* view : m_pDocument->GetViews())
        view->OnUpdate(nullptr, -1);
    close();
}
