#pragma once
#include "elemcore/views/CQoDataViews.h"

class CMElement;
class CQoRpmSelFunc;

/// END: one table data object, page by page. The select pane lists the
/// pages (by their index text), the table shows the chosen page and the
/// graph its value columns over its rows.
class ELEMCORE_VIEWS_API CQoENDDataDoc : public CQoViewDocument {
public:
    CQoTableData* GetData() const { return m_pData; }
    /// Shows `data` (not owned; null for none), titles the document and
    /// updates every view.
    void SetData(CQoTableData* data);
    int GetRpmSMA() const { return m_nRpmSMA; }
    void SetRpmSMA(int value) { m_nRpmSMA = value; }
    /// The page the views show, set by the select view.
    unsigned GetPage() const { return m_nPage; }
    void SetPage(unsigned page) { m_nPage = page; }

private:
    CQoTableData* m_pData = nullptr;
    int m_nRpmSMA = 0;
    unsigned m_nPage = 0;
};

/// The text an element gives a data window's title: its name, then " - "
/// and its parent's name when it has a parent (cut to 80 characters + "~").
ELEMCORE_VIEWS_API QString QfxElementWindowTitle(const CMElement* element);

class ELEMCORE_VIEWS_API CQoENDDataSelectView : public CQoDataSelectView {
public:
    explicit CQoENDDataSelectView(CQoENDDataDoc* document, QWidget* parent = nullptr);
    /// A hint from another view selects, focuses and scrolls to that item.
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    void FillList() override;
    void OnSelect(int position) override;
};

class ELEMCORE_VIEWS_API CQoENDDataTableView : public CQoDataTableView {
public:
    explicit CQoENDDataTableView(CQoENDDataDoc* document, QWidget* parent = nullptr);
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    CQoTableData* GetShownTable() const override;
    unsigned GetShownPage() const override;
};

class ELEMCORE_VIEWS_API CQoENDDataGraphView : public CQoDataGraphView {
public:
    explicit CQoENDDataGraphView(CQoENDDataDoc* document, QWidget* parent = nullptr);

protected:
    void SetGraphData() override;
};

class ELEMCORE_VIEWS_API CQoENDDataFrame
    : public CQoDataFrameOf<CQoENDDataDoc, CQoENDDataSelectView, CQoENDDataTableView,
                            CQoENDDataGraphView> {
public:
    /// A window showing `data` (not owned; may be null); the data knows the
    /// window until one of them goes.
    explicit CQoENDDataFrame(CQoTableData* data, QWidget* parent = nullptr);
    ~CQoENDDataFrame() override;

protected:
    bool HasData() const override;
    void DetachData() override;
};
