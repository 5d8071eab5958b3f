/*
 * Shows an element that is either table data or an rpm-selection function; SetData drops any other
 * kind to null. One index serves both: a page of the table data, or an entry of the function,
 * whose table is then shown at page 0. GetShownTable and GetShownPage turn the index into what the
 * table and graph views draw, and the select view lists rpm values or page texts to choose it. The
 * two helpers pick the frame registration by the element's type, and the frame registers only an
 * element the document kept.
 */
#include "elemcore/views/CQoRMVData.h"

#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoTableData.h"
#include "elemcore/views/CQoENDData.h"

namespace {

// The frame registration of the two kinds of data the family shows.
CFrameWnd* FrameOf(CMElement* data) {
    // Any other element kind has no registration, so DetachData leaves it alone.
    if (auto* table = dynamic_cast<CQoTableData*>(data))
        return table->GetThisFrameWnd();
    if (auto* func = dynamic_cast<CQoRpmSelFunc*>(data))
        return func->GetThisFrameWnd();
    return nullptr;
}

void SetFrameOf(CMElement* data, CFrameWnd* frame) {
    if (auto* table = dynamic_cast<CQoTableData*>(data))
        table->SetThisFrameWnd(frame);
    else if (auto* func = dynamic_cast<CQoRpmSelFunc*>(data))
        func->SetThisFrameWnd(frame);
}

} // namespace

void CQoRMVDataDoc::SetData(CMElement* data) {
    // The document never holds an element it cannot show; the title is made from the filtered
    // value.
    if (!dynamic_cast<CQoTableData*>(data) && !dynamic_cast<CQoRpmSelFunc*>(data))
        data = nullptr;
    m_pData = data;
    m_nIndex = 0;
    SetTitle(QfxElementWindowTitle(data));
    UpdateAllViews(nullptr);
}

CQoRpmSelFunc* CQoRMVDataDoc::GetRpmSelFunc() const {
    return dynamic_cast<CQoRpmSelFunc*>(m_pData);
}

CQoTableData* CQoRMVDataDoc::GetShownTable() const {
    if (CQoRpmSelFunc* func = GetRpmSelFunc())
        return func->GetRpmData(m_nIndex);
    return dynamic_cast<CQoTableData*>(m_pData);
}

unsigned CQoRMVDataDoc::GetShownPage() const {
    // Reads as (function or negative index) ? 0 : index: table data at index 2 shows page 2; a
    // function at index 2 shows page 0 of entry 2's table.
    return GetRpmSelFunc() || m_nIndex < 0 ? 0 : unsigned(m_nIndex);
}

// ---------------------------------------------------------------------------

CQoRMVDataSelectView::CQoRMVDataSelectView(CQoRMVDataDoc* document, QWidget* parent)
    : CQoDataSelectView(document, parent) {}

void CQoRMVDataSelectView::FillList() {
    auto* document = static_cast<CQoRMVDataDoc*>(m_pDocument);
    if (CQoRpmSelFunc* func = document->GetRpmSelFunc()) {
        for (int i = 0; i < func->GetRpmCount(); ++i)
            addItem(QString::asprintf("%g rpm", func->GetRpm(i)));
        return;
    }
    CQoTableData* data = document->GetShownTable();
    if (!data)
        return;
    for (int page = 0; page < data->GetTableIndexCount(); ++page) {
        const QString text = QString::fromUtf8(data->GetTableIndexText(unsigned(page)).GetString());
        // A page with empty index text is listed under the data's name, so it still has a readable
        // item.
        addItem(text.isEmpty() ? QString::fromUtf8(data->GetName().GetString()) : text);
    }
}

void CQoRMVDataSelectView::OnSelect(int position) {
    static_cast<CQoRMVDataDoc*>(m_pDocument)->SetIndex(position);
    m_pDocument->UpdateAllViews(this, position);
}

void CQoRMVDataSelectView::OnUpdate(IQoDocumentView* sender, long hint) {
    // Only senderless updates, such as the one from SetData, refill the list; this view's own
    // selection updates are ignored.
    if (!sender)
        CQoDataSelectView::OnUpdate(sender, hint);
}

// ---------------------------------------------------------------------------

CQoRMVDataTableView::CQoRMVDataTableView(CQoRMVDataDoc* document, QWidget* parent)
    : CQoDataTableView(document, parent) {}

CQoTableData* CQoRMVDataTableView::GetShownTable() const {
    return static_cast<CQoRMVDataDoc*>(m_pDocument)->GetShownTable();
}

unsigned CQoRMVDataTableView::GetShownPage() const {
    return static_cast<CQoRMVDataDoc*>(m_pDocument)->GetShownPage();
}

void CQoRMVDataTableView::OnUpdate(IQoDocumentView* sender, long) {
    // A graph click sends an update with the graph as sender; it does not refill the grid.
    if (sender && dynamic_cast<CQoDataGraphView*>(sender))
        return;
    FillGrid();
}

// ---------------------------------------------------------------------------

CQoRMVDataGraphView::CQoRMVDataGraphView(CQoRMVDataDoc* document, QWidget* parent)
    : CQoDataGraphView(document, parent) {}

void CQoRMVDataGraphView::OnInitialUpdate() {
    // m_pGraph is null only before the first base call, so the notify hook is installed once even
    // if this runs again.
    const bool first = !m_pGraph;
    CQoDataGraphView::OnInitialUpdate();
    if (first)
        m_pGraph->SetNotify([this](int code) { OnGraphNotify(code); });
}

void CQoRMVDataGraphView::SetGraphData() {
    auto* document = static_cast<CQoRMVDataDoc*>(m_pDocument);
    FillFromTable(document->GetShownTable(), document->GetShownPage());
}

void CQoRMVDataGraphView::HighlightSubset(int subset) {
    // Subset indices outside 0..count-1, such as a hot spot value with no matching line, are
    // dropped here.
    if (subset < 0 || subset >= GetSubsetCount())
        return;
    CQoDataGraphView::HighlightSubset(subset);
}

void CQoRMVDataGraphView::OnGraphNotify(int code) {
    if (code != CPEGraph::kClickNotification || !m_pGraph)
        return;
    const tagQOHOTSPOTDATA hit = m_pGraph->PEvgetHotSpot();
    // A click on the plot area rebuilds the graph from the document.
    if (hit.nHotSpotType == CPEGraph::kHotSpotPlot) {
        SetGraphData();
        return;
    }
    if (hit.nHotSpotType == CPEGraph::kHotSpotDataPoint) {
        // w1 is the clicked subset; it goes out as the hint before the line is highlighted.
        m_pDocument->UpdateAllViews(this, hit.w1);
        HighlightSubset(hit.w1);
    }
}

// ---------------------------------------------------------------------------

CQoRMVDataFrame::CQoRMVDataFrame(CMElement* data, QWidget* parent) : CQoDataFrameOf(parent) {
    CQoRMVDataDoc* document = GetDocument();
    // The views exist before SetData, so its UpdateAllViews reaches them.
    PlaceViews();
    document->SetData(data);
    // Registers the element the document kept, not the argument, so an element of another kind is
    // never registered.
    SetFrameOf(document->GetData(), this);
    OnInitialUpdate();
}

CQoRMVDataFrame::~CQoRMVDataFrame() {
    DetachData();
}

bool CQoRMVDataFrame::HasData() const {
    return GetDocument()->GetData() != nullptr;
}

void CQoRMVDataFrame::DetachData() {
    CMElement* data = GetDocument()->GetData();
    // The registration is cleared only while it still names this frame.
    if (data && FrameOf(data) == this)
        SetFrameOf(data, nullptr);
    GetDocument()->SetData(nullptr);
}
