#pragma once
#include "elemcore/views/CQoDataViews.h"

class CMElement;
class CQoRpmSelFunc;

/// RMV: a table data object, or an rpm-selection function, with a current
/// index: the page of the table data, or the entry of the function. The
/// table and the graph show the current page (or the first page of the
/// current entry's table data); a click on a graph line highlights it and
/// tells the other views.
class ELEMCORE_VIEWS_API CQoRMVDataDoc : public CQoViewDocument {
public:
    /// Shows `data` (not owned; null for none): a CQoTableData or a
    /// CQoRpmSelFunc; any other element shows nothing. Titles the document,
    /// resets the index to 0 and updates every view.
    void SetData(CMElement* data);
    CMElement* GetData() const { return m_pData; }
    /// The function when the data is one, else null.
    CQoRpmSelFunc* GetRpmSelFunc() const;
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    int GetRpmSMA() const { return m_nRpmSMA; }
    void SetRpmSMA(int value) { m_nRpmSMA = value; }
    /// The table shown for the current index and its page.
    CQoTableData* GetShownTable() const;
    unsigned GetShownPage() const;

private:
    CMElement* m_pData = nullptr;
    int m_nIndex = 0;
    int m_nRpmSMA = 0;
};

class ELEMCORE_VIEWS_API CQoRMVDataSelectView : public CQoDataSelectView {
public:
    explicit CQoRMVDataSelectView(CQoRMVDataDoc* document, QWidget* parent = nullptr);
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    /// The rpm of each entry ("%g rpm"), or the index text of each page.
    void FillList() override;
    void OnSelect(int position) override;
};

class ELEMCORE_VIEWS_API CQoRMVDataTableView : public CQoDataTableView {
public:
    explicit CQoRMVDataTableView(CQoRMVDataDoc* document, QWidget* parent = nullptr);
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    CQoTableData* GetShownTable() const override;
    unsigned GetShownPage() const override;
};

class ELEMCORE_VIEWS_API CQoRMVDataGraphView : public CQoDataGraphView {
public:
    explicit CQoRMVDataGraphView(CQoRMVDataDoc* document, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    /// Out-of-range subsets are ignored.
    void HighlightSubset(int subset) override;
    /// The graph's notification: a click on a data point (kind 5) tells
    /// the other views the subset and highlights it; a click elsewhere in the
    /// plot (kind 3) refreshes the view.
    void OnGraphNotify(int code);

protected:
    void SetGraphData() override;
};

class ELEMCORE_VIEWS_API CQoRMVDataFrame
    : public CQoDataFrameOf<CQoRMVDataDoc, CQoRMVDataSelectView, CQoRMVDataTableView,
                            CQoRMVDataGraphView> {
public:
    explicit CQoRMVDataFrame(CMElement* data, QWidget* parent = nullptr);
    ~CQoRMVDataFrame() override;

protected:
    bool HasData() const override;
    void DetachData() override;
};
