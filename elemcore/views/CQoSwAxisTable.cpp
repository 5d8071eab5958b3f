/*
 * Shows an rpm-selection function through switchable axes: the document maps a view type and a
 * first and second index onto cells of its entries' tables, and the views read only those mapped
 * counts, values and texts. The frame's bar sets the view type and first index through SetAxes,
 * which clamps the index, refills the bar and updates every view; the select view refills its list
 * and shows or hides panes by the table data type. The graph view sets its styles and data once at
 * first initialisation and on every later update rebuilds points, ranges, colours and titles. The
 * document may own and delete the function; DetachData takes ownership back so it is not deleted.
 */
#include "elemcore/views/CQoSwAxisTable.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <limits>

#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoTableData.h"

namespace {
// Cells are read back with the digits the original windows used.
constexpr unsigned kSwAxisDigits = 3;
} // namespace

// Subsets take these colours in turn in SetGraphData.
CQoSwAxisTableDoc::CQoSwAxisTableDoc()
    : m_colors{QfxRGB(255, 0, 255), QfxRGB(0, 0, 128), QfxRGB(0, 128, 0), QfxRGB(128, 0, 0),
               QfxRGB(0, 128, 128)} {}

CQoSwAxisTableDoc::~CQoSwAxisTableDoc() {
    if (m_bOwned)
        delete m_pFunc;
}

void CQoSwAxisTableDoc::SetRpmSelFunc(CQoRpmSelFunc* func, int owned) {
    // Passing the function already held does not delete it; ownership is then set anew from
    // `owned`.
    if (m_bOwned && m_pFunc != func)
        delete m_pFunc;
    m_pFunc = func;
    // Only `owned` equal to 1 gives ownership (2 does not), and never for a null function.
    m_bOwned = func && owned == 1;
    m_nFirstIndex = m_nSecondIndex = 0;
    SetTitle(func ? QfxDataWindowTitle(QString::fromUtf8(func->GetName().GetString()), nullptr)
                  : QString());
}

CQoRpmSelFunc* CQoSwAxisTableDoc::ReleaseRpmSelFunc() {
    CQoRpmSelFunc* func = m_pFunc;
    m_pFunc = nullptr;
    // With ownership cleared the destructor no longer deletes the returned function.
    m_bOwned = 0;
    return func;
}

void CQoSwAxisTableDoc::SetViewType(int type) {
    // Other values keep the previous type, so SetAxes can be called with any value.
    if (type == 0 || type == 1)
        m_nViewType = type;
}

CQoTableData* CQoSwAxisTableDoc::Table(int i) const {
    return m_pFunc ? m_pFunc->GetRpmData(i) : nullptr;
}

double CQoSwAxisTableDoc::Number(CQoTableData* table, int row, int col) const {
    double value = 0;
    // Null tables, negative indices and cells without a number all give 0, so a 0 cannot be told
    // from a missing value.
    if (!table || row < 0 || col < 0 ||
        !QfxCellNumber(table, unsigned(row), unsigned(col), 0, value, kSwAxisDigits))
        return 0;
    return value;
}

int CQoSwAxisTableDoc::GetFirstIndexCount() const {
    if (!m_pFunc)
        return 0;
    if (m_nViewType == 0)
        return m_pFunc->GetRpmCount();
    CQoTableData* t0 = Table(0);
    // Row 0 of the table is the header, so 6 rows give 5 index values.
    return t0 ? std::max(0, t0->GetTableRowCount(0) - 1) : 0;
}

int CQoSwAxisTableDoc::GetSecondIndexCount() const {
    if (!m_pFunc)
        return 0;
    if (m_nViewType == 1)
        return m_pFunc->GetRpmCount();
    // In view type 0 the rows of the current entry's table are counted, so the count changes with
    // the first index.
    CQoTableData* t = Table(m_nFirstIndex);
    return t ? std::max(0, t->GetTableRowCount(0) - 1) : 0;
}

double CQoSwAxisTableDoc::GetFirstIndexValue(int i) const {
    if (!m_pFunc)
        return 0;
    if (m_nViewType == 0)
        return i >= 0 && i < m_pFunc->GetRpmCount() ? m_pFunc->GetRpm(i) : 0;
    // Row i + 1 skips the header; column 0 holds the row's index value.
    return Number(Table(0), i + 1, 0);
}

double CQoSwAxisTableDoc::GetSecondIndexValue(int i) const {
    if (!m_pFunc)
        return 0;
    if (m_nViewType == 1)
        return i >= 0 && i < m_pFunc->GetRpmCount() ? m_pFunc->GetRpm(i) : 0;
    return Number(Table(m_nFirstIndex), i + 1, 0);
}

QString CQoSwAxisTableDoc::GetFirstIndexText(int i) const {
    // "%g" drops trailing zeros: 1500 gives "1500", 0.5 gives "0.5".
    return QString::asprintf("%g", GetFirstIndexValue(i));
}

QString CQoSwAxisTableDoc::GetSecondIndexText(int i) const {
    return QString::asprintf("%g", GetSecondIndexValue(i));
}

int CQoSwAxisTableDoc::GetSubsetCount() const {
    CQoTableData* t0 = Table(0);
    // Column 0 holds the index values, so 4 columns give 3 subsets; all entries are assumed to
    // share T(0)'s columns.
    return t0 ? std::max(0, t0->GetTableColCount(0) - 1) : 0;
}

double CQoSwAxisTableDoc::GetValue(int i, int j) const {
    if (m_nViewType == 0)
        return Number(Table(m_nFirstIndex), i + 1, j + 1);
    // View type 1, first 2: value (3, 0) is cell (3, 1) of T(3), so each point comes from another
    // entry's table.
    return Number(Table(i), m_nFirstIndex + 1, j + 1);
}

int CQoSwAxisTableDoc::GetTableDataType() const {
    CQoTableData* t0 = Table(0);
    return t0 ? t0->GetTableDataType() : -1;
}

QString CQoSwAxisTableDoc::GetGraphTitle() const {
    return QfxCellText(m_nViewType == 0 ? Table(m_nFirstIndex) : Table(0), 0, 0, 0);
}

QString CQoSwAxisTableDoc::GetSubsetName(int j) const {
    return QfxCellText(Table(0), 0, unsigned(j + 1), 0);
}

// ---------------------------------------------------------------------------

CQoSwAxisSelectView::CQoSwAxisSelectView(CQoSwAxisTableDoc* document, QWidget* parent)
    : CQoDataSelectView(document, parent) {}

void CQoSwAxisSelectView::FillList() {
    auto* document = static_cast<CQoSwAxisTableDoc*>(m_pDocument);
    // Only table data type 1 fills the list; for other types it stays empty.
    if (document->GetTableDataType() != 1)
        return;
    for (int i = 0; i < document->GetSecondIndexCount(); ++i)
        addItem(document->GetSecondIndexText(i));
}

void CQoSwAxisSelectView::OnSelect(int position) {
    static_cast<CQoSwAxisTableDoc*>(m_pDocument)->SetSecondIndex(position);
    m_pDocument->UpdateAllViews(this, position);
}

void CQoSwAxisSelectView::OnUpdate(IQoDocumentView* sender, long hint) {
    // Only senderless updates refill the list and set the panes; the update from OnSelect is
    // ignored.
    if (sender)
        return;
    CQoDataSelectView::OnUpdate(sender, hint);
    CQoDataFrame* frame = nullptr;
    // The nearest CQoDataFrame among the parent widgets owns the panes.
    for (QWidget* w = parentWidget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<CQoDataFrame*>(w);
    if (!frame)
        return;
    const int type = static_cast<CQoSwAxisTableDoc*>(m_pDocument)->GetTableDataType();
    // Pane 0 shows only for type 1; pane 2 shows only for types other than 0 and 1, including -1
    // when there is no function or T(0).
    frame->ShowPane(0, type == 1);
    frame->ShowPane(2, type != 1 && type != 0);
}

// ---------------------------------------------------------------------------

CQoSwAxisTableView::CQoSwAxisTableView(CQoSwAxisTableDoc* document, QWidget* parent)
    : CQoDataTableView(document, parent) {}

CQoTableData* CQoSwAxisTableView::GetShownTable() const {
    auto* document = static_cast<CQoSwAxisTableDoc*>(m_pDocument);
    CQoRpmSelFunc* func = document->GetRpmSelFunc();
    if (!func)
        return nullptr;
    // The table pane always shows page 0.
    return func->GetRpmData(document->GetViewType() == 0 ? document->GetFirstIndex() : 0);
}

// ---------------------------------------------------------------------------

CQoSwAxisGraphView::CQoSwAxisGraphView(CQoSwAxisTableDoc* document, QWidget* parent)
    : CQoDataGraphView(document, parent) {}

void CQoSwAxisGraphView::OnInitialUpdate() {
    // m_pGraph is null only before the first base call, so styles and data are set once here.
    const bool first = !m_pGraph;
    CQoDataGraphView::OnInitialUpdate();
    if (first) {
        SetGraphStyles();
        SetGraphData();
    }
}

int CQoSwAxisGraphView::GetSubsetCount() const {
    return static_cast<CQoSwAxisTableDoc*>(m_pDocument)->GetSubsetCount();
}

void CQoSwAxisGraphView::SetGraphData() {
    auto* document = static_cast<CQoSwAxisTableDoc*>(m_pDocument);
    const int subsets = document->GetSubsetCount();
    const int points = document->GetSecondIndexCount();
    m_pGraph->PEnset(CPEGraph::kSubsets, subsets);
    m_pGraph->PEnset(CPEGraph::kPoints, points);
    m_pGraph->PEvset(CPEGraph::kXData, static_cast<const double*>(nullptr), 0);
    m_pGraph->PEvset(CPEGraph::kYData, static_cast<const double*>(nullptr), 0);
    // Starting at the extremes lets the first value set each bound.
    m_xMin = m_yMin = std::numeric_limits<double>::max();
    m_xMax = m_yMax = -std::numeric_limits<double>::max();
    for (int i = 0; i < points; ++i) {
        const double x = document->GetSecondIndexValue(i);
        for (int j = 0; j < subsets; ++j) {
            const double y = document->GetValue(i, j);
            m_pGraph->PEvsetcell(CPEGraph::kXData, j, i, x);
            m_pGraph->PEvsetcell(CPEGraph::kYData, j, i, y);
            m_xMin = std::min(m_xMin, x), m_xMax = std::max(m_xMax, x);
            // Only positive y values count: values 0, 5 and 3 give a y range of 3 to 5.
            if (y > 0)
                m_yMin = std::min(m_yMin, y), m_yMax = std::max(m_yMax, y);
        }
    }
    // With no points, or no positive y for the y bounds, min stays above max and both become 0.
    if (m_xMin > m_xMax)
        m_xMin = m_xMax = 0;
    if (m_yMin > m_yMax)
        m_yMin = m_yMax = 0;
    const auto& list = document->GetColorList();
    std::vector<long> colors;
    QStringList names;
    for (int j = 0; j < subsets; ++j) {
        // Colours repeat every five subsets: subset 5 gets colour 0.
        colors.push_back(long(list[std::size_t(j) % list.size()]));
        names << document->GetSubsetName(j);
    }
    m_pGraph->PEvset(CPEGraph::kSubsetColors, colors.data(), subsets);
    m_pGraph->SetSubsetLabels(names);
    m_pGraph->SetMainTitle(document->GetGraphTitle());
    m_pGraph->SetSubTitle(document->GetGraphSubTitle());
    m_pGraph->SetAxisTitles(
        document->GetViewType() == 0 ? QStringLiteral("Hz") : QStringLiteral("rpm"), QString());
    m_pGraph->PEreinitialize();
}

void CQoSwAxisGraphView::SetGraphStyles() {
    const int subsets = GetSubsetCount();
    // One line type, 0, per subset counted at the time of the call.
    std::vector<long> types(std::size_t(subsets), 0);
    m_pGraph->PEvset(CPEGraph::kSubsetLineTypes, types.data(), subsets);
    m_pGraph->PEnset(3090, 0);
    m_pGraph->PEnset(3066, 1);
    m_pGraph->PEnset(3282, 3);
    for (int property : {3652, 3069, 3210, 3205})
        m_pGraph->PEnset(property, 1);
    m_pGraph->PEnset(3215, 0);
    m_pGraph->PEnset(2632, 0);
    for (int property : {2240, 2974, 2973})
        m_pGraph->PEnset(property, 1);
    m_pGraph->PEnset(2703, 0);
    m_pGraph->PEnset(2672, 1);
}

// ---------------------------------------------------------------------------

CQoSwAxisTableFrame::CQoSwAxisTableFrame(CQoRpmSelFunc* func, int owned, QWidget* parent)
    : CQoDataFrameOf(parent) {
    CQoSwAxisTableDoc* document = GetDocument();
    document->SetParentWnd(parent);
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 2, 2, 2);
    m_pViewType = new QComboBox(bar);
    // The item order makes the combo index equal the view type.
    m_pViewType->addItems({QStringLiteral("By rpm"), QStringLiteral("By row")});
    m_pFirst = new QComboBox(bar);
    layout->addWidget(new QLabel(QStringLiteral("Axis:"), bar));
    layout->addWidget(m_pViewType);
    layout->addWidget(m_pFirst);
    layout->addStretch(1);
    PlaceViews(bar);
    // SetRpmSelFunc does not update the views; FillBar and OnInitialUpdate then fill the bar and
    // views.
    document->SetRpmSelFunc(func, owned);
    if (func)
        func->SetThisFrameWnd(this);
    FillBar();
    OnInitialUpdate();
    // activated fires only on user choice, so FillBar's setCurrentIndex does not call SetAxes
    // again. A new view type starts at first index 0.
    QObject::connect(m_pViewType, &QComboBox::activated, this,
                     [this](int type) { SetAxes(type, 0); });
    QObject::connect(m_pFirst, &QComboBox::activated, this,
                     [this](int index) { SetAxes(GetDocument()->GetViewType(), index); });
}

CQoSwAxisTableFrame::~CQoSwAxisTableFrame() {
    // Only the registration is cleared; an owned function is deleted by the document's destructor.
    CQoRpmSelFunc* func = GetDocument()->GetRpmSelFunc();
    if (func && func->GetThisFrameWnd() == this)
        func->SetThisFrameWnd(nullptr);
}

void CQoSwAxisTableFrame::FillBar() {
    CQoSwAxisTableDoc* document = GetDocument();
    m_pViewType->setCurrentIndex(document->GetViewType());
    // Cleared and refilled because the count depends on the view type and the function.
    m_pFirst->clear();
    for (int i = 0; i < document->GetFirstIndexCount(); ++i)
        m_pFirst->addItem(document->GetFirstIndexText(i));
    m_pFirst->setCurrentIndex(document->GetFirstIndex());
}

void CQoSwAxisTableFrame::SetAxes(int viewType, int firstIndex) {
    CQoSwAxisTableDoc* document = GetDocument();
    document->SetViewType(viewType);
    // The view type is set first because the count depends on it; with 4 values index 7 becomes 3,
    // with none it becomes 0.
    document->SetFirstIndex(
        std::clamp(firstIndex, 0, std::max(0, document->GetFirstIndexCount() - 1)));
    document->SetSecondIndex(0);
    FillBar();
    document->UpdateAllViews(nullptr);
}

bool CQoSwAxisTableFrame::HasData() const {
    return GetDocument()->GetRpmSelFunc() != nullptr;
}

void CQoSwAxisTableFrame::DetachData() {
    CQoSwAxisTableDoc* document = GetDocument();
    CQoRpmSelFunc* func = document->GetRpmSelFunc();
    if (func && func->GetThisFrameWnd() == this)
        func->SetThisFrameWnd(nullptr);
    // The function is going away on its own: the document must not delete it.
    document->ReleaseRpmSelFunc();
    // Without a function the first-index count is 0, so the bar's list empties; the views are not
    // updated here.
    FillBar();
}

void CQoSwAxisTableFrame::changeEvent(QEvent* event) {
    CQoDataFrame::changeEvent(event);
    // Each activation of the window rebuilds every view from the function's current contents.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        GetDocument()->UpdateAllViews(nullptr);
}
