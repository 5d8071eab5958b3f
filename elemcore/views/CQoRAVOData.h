#pragma once
#include "elemcore/views/CQoDataViews.h"

/// RAVO: one table data object with a frequency (page), row and column
/// index. The select pane lists the pages; the table shows the current
/// page; the graph shows, for the current row, every value column over all
/// pages (one subset per column, one point per page, labelled with the
/// page's index text). A click on a value cell makes its row and column
/// current.
class ELEMCORE_VIEWS_API CQoRAVODataTableDoc : public CQoViewDocument {
public:
    /// Shows `data` (not owned; null for none); title "%s - %s" of its name
    /// and its parent's (an empty parent name without parent); the indices
    /// go back to 0 and every view is updated.
    void SetTableData(CQoTableData* data);
    CQoTableData* GetTableData() const { return m_pData; }
    void SetOrderTracking(int tracking) { m_bOrderTracking = tracking != 0; }
    int IsOrderTracking() const { return m_bOrderTracking; }
    void SetParentWnd(QWidget* parent) { m_pParentWnd = parent; }
    QWidget* GetParentWnd() const { return m_pParentWnd; }
    int GetFrequencyIndex() const { return m_nFrequencyIndex; }
    void SetFrequencyIndex(int index) { m_nFrequencyIndex = index; }
    int GetRowIndex() const { return m_nRowIndex; }
    void SetRowIndex(int index) { m_nRowIndex = index; }
    int GetColumnIndex() const { return m_nColumnIndex; }
    void SetColumnIndex(int index) { m_nColumnIndex = index; }

private:
    CQoTableData* m_pData = nullptr;
    bool m_bOrderTracking = false;
    QWidget* m_pParentWnd = nullptr;
    int m_nFrequencyIndex = 0;
    int m_nRowIndex = 0;
    int m_nColumnIndex = 0;
};

class ELEMCORE_VIEWS_API CQoRAVODataSelectView : public CQoDataSelectView {
public:
    explicit CQoRAVODataSelectView(CQoRAVODataTableDoc* document, QWidget* parent = nullptr);
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    void FillList() override;
    /// Stores the frequency index and updates the other views.
    void OnSelect(int position) override;
};

class ELEMCORE_VIEWS_API CQoRAVODataTableView : public CQoDataTableView {
public:
    explicit CQoRAVODataTableView(CQoRAVODataTableDoc* document, QWidget* parent = nullptr);
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    CQoTableData* GetShownTable() const override;
    unsigned GetShownPage() const override;
    /// A value cell sets the row and column index; a whole column tells the
    /// graph.
    void OnGridSelection() override;
};

class ELEMCORE_VIEWS_API CQoRAVODataGraphView : public CQoDataGraphView {
public:
    explicit CQoRAVODataGraphView(CQoRAVODataTableDoc* document, QWidget* parent = nullptr);

protected:
    void SetGraphData() override;
};

class ELEMCORE_VIEWS_API CQoRAVODataTableFrame
    : public CQoDataFrameOf<CQoRAVODataTableDoc, CQoRAVODataSelectView, CQoRAVODataTableView,
                            CQoRAVODataGraphView> {
public:
    explicit CQoRAVODataTableFrame(CQoTableData* data, QWidget* parent = nullptr);
    ~CQoRAVODataTableFrame() override;

protected:
    bool HasData() const override;
    void DetachData() override;
};
