/*
 * An element data window that shows one CQoTableData page by page. The document holds the data and
 * the current page; the select view lists the pages, and choosing one sets the document's page and
 * broadcasts its row as the hint. The table and graph views then rebuild from the document's data
 * and page. The frame registers itself with the data through SetThisFrameWnd, and DetachData
 * undoes that only while the data still names this frame.
 */
#include "elemcore/views/CQoENDData.h"

#include "elemcore/data/CQoTableData.h"
#include "elemcore/tree/CMElement.h"

QString QfxElementWindowTitle(const CMElement* element) {
    if (!element)
        return {};
    const QString name = QString::fromUtf8(element->GetName().GetString());
    if (!element->GetParent())
        return QfxDataWindowTitle(name, nullptr);
    const QString parent = QString::fromUtf8(element->GetParent()->GetName().GetString());
    return QfxDataWindowTitle(name, &parent);
}

void CQoENDDataDoc::SetData(CQoTableData* data) {
    m_pData = data;
    // The page goes back to 0, so a page number from the previous data is never used with the new
    // data.
    m_nPage = 0;
    SetTitle(QfxElementWindowTitle(data));
    UpdateAllViews(nullptr);
}

// ---------------------------------------------------------------------------

CQoENDDataSelectView::CQoENDDataSelectView(CQoENDDataDoc* document, QWidget* parent)
    : CQoDataSelectView(document, parent) {}

void CQoENDDataSelectView::FillList() {
    CQoTableData* data = static_cast<CQoENDDataDoc*>(m_pDocument)->GetData();
    if (!data)
        return;
    for (int page = 0; page < data->GetTableIndexCount(); ++page) {
        QString text = QString::fromUtf8(data->GetTableIndexText(unsigned(page)).GetString());
        // A page with no index text is listed under the data's name.
        addItem(text.isEmpty() ? QString::fromUtf8(data->GetName().GetString()) : text);
    }
}

void CQoENDDataSelectView::OnSelect(int position) {
    static_cast<CQoENDDataDoc*>(m_pDocument)->SetPage(unsigned(position));
    m_pDocument->UpdateAllViews(this, position);
}

void CQoENDDataSelectView::OnUpdate(IQoDocumentView* sender, long hint) {
    // A hint from another view only moves the selection to that row, without refilling the list.
    // m_bFilling keeps that move from calling OnSelect and broadcasting again.
    if (sender && hint >= 0 && hint < count()) {
        m_bFilling = true;
        setCurrentRow(int(hint));
        m_bFilling = false;
        setFocus();
        scrollToItem(item(int(hint)));
        return;
    }
    // A hint from another view that is out of range leaves the list unchanged; only a null sender
    // refills it.
    if (!sender)
        CQoDataSelectView::OnUpdate(sender, hint);
}

// ---------------------------------------------------------------------------

CQoENDDataTableView::CQoENDDataTableView(CQoENDDataDoc* document, QWidget* parent)
    : CQoDataTableView(document, parent) {}

CQoTableData* CQoENDDataTableView::GetShownTable() const {
    return static_cast<CQoENDDataDoc*>(m_pDocument)->GetData();
}

unsigned CQoENDDataTableView::GetShownPage() const {
    return static_cast<CQoENDDataDoc*>(m_pDocument)->GetPage();
}

void CQoENDDataTableView::OnUpdate(IQoDocumentView* sender, long hint) {
    // Column hints of the graph leave the grid as it is.
    if (sender && dynamic_cast<CQoDataGraphView*>(sender))
        return;
    FillGrid();
}

// ---------------------------------------------------------------------------

CQoENDDataGraphView::CQoENDDataGraphView(CQoENDDataDoc* document, QWidget* parent)
    : CQoDataGraphView(document, parent) {}

void CQoENDDataGraphView::SetGraphData() {
    auto* document = static_cast<CQoENDDataDoc*>(m_pDocument);
    FillFromTable(document->GetData(), document->GetPage());
}

// ---------------------------------------------------------------------------

CQoENDDataFrame::CQoENDDataFrame(CQoTableData* data, QWidget* parent) : CQoDataFrameOf(parent) {
    // The views are placed and registered with the document before SetData broadcasts its update.
    PlaceViews();
    GetDocument()->SetData(data);
    if (data)
        data->SetThisFrameWnd(this);
    OnInitialUpdate();
}

CQoENDDataFrame::~CQoENDDataFrame() {
    DetachData();
}

bool CQoENDDataFrame::HasData() const {
    return GetDocument()->GetData() != nullptr;
}

void CQoENDDataFrame::DetachData() {
    CQoTableData* data = GetDocument()->GetData();
    if (data && data->GetThisFrameWnd() == this)
        data->SetThisFrameWnd(nullptr);
    GetDocument()->SetData(nullptr);
}
