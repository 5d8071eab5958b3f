#pragma once
#include <QComboBox>
#include <array>

#include "elemcore/views/CQoDataViews.h"

class CQoRpmSelFunc;

/// SwAxis: an rpm-selection function with switchable axes. Let T(i) be the
/// table data of entry i. View type 0 runs the graph over the rows of the
/// current entry's table (the select pane picks the entry); view type 1 runs
/// it over the entries, for the current row of every entry's table.
///
/// | | view type 0 | view type 1 |
/// |---|---|---|
/// | first index count | entries | rows of T(0) − 1 |
/// | second index count | rows of T(first) − 1 | entries |
/// | first index value i | rpm of entry i | number in cell (i + 1, 0) of T(0) |
/// | second index value i | number in cell (i + 1, 0) of T(first) | rpm of entry i |
/// | subset count | columns of T(0) − 1 | the same |
/// | value (i, j) | cell (i + 1, j + 1) of T(first) | cell (first + 1, j + 1) of T(i) |
///
/// "first" is the current first index. Numbers are read from the cell texts
/// with 3 digits (page 0); a cell without a number reads as 0.
class ELEMCORE_VIEWS_API CQoSwAxisTableDoc : public CQoViewDocument {
public:
    CQoSwAxisTableDoc();
    /// Deletes the function when the document owns it.
    ~CQoSwAxisTableDoc() override;

    /// Shows `func` (null for none); with `owned` 1 the document deletes it.
    /// A function owned before is deleted first (unless it is `func`). The
    /// title is the function's name; the views are not updated.
    void SetRpmSelFunc(CQoRpmSelFunc* func, int owned);
    CQoRpmSelFunc* GetRpmSelFunc() const { return m_pFunc; }
    /// Gives up the function without deleting it.
    CQoRpmSelFunc* ReleaseRpmSelFunc();
    void SetParentWnd(QWidget* parent) { m_pParentWnd = parent; }
    QWidget* GetParentWnd() const { return m_pParentWnd; }

    int GetViewType() const { return m_nViewType; }
    /// 0 or 1; other values are ignored.
    void SetViewType(int type);
    int GetFirstIndex() const { return m_nFirstIndex; }
    void SetFirstIndex(int index) { m_nFirstIndex = index; }
    int GetSecondIndex() const { return m_nSecondIndex; }
    void SetSecondIndex(int index) { m_nSecondIndex = index; }

    int GetFirstIndexCount() const;
    int GetSecondIndexCount() const;
    double GetFirstIndexValue(int i) const;
    double GetSecondIndexValue(int i) const;
    /// The index values as text ("%g").
    QString GetFirstIndexText(int i) const;
    QString GetSecondIndexText(int i) const;
    int GetSubsetCount() const;
    double GetValue(int i, int j) const;
    /// The table data type of T(0); −1 without function or entries.
    int GetTableDataType() const;
    QString GetGraphTitle() const;
    QString GetGraphSubTitle() const { return {}; }
    /// The header cell of column j + 1 of T(0).
    QString GetSubsetName(int j) const;
    /// Five colours (0x00BBGGRR).
    const std::array<unsigned long, 5>& GetColorList() const { return m_colors; }

private:
    CQoTableData* Table(int i) const;
    double Number(CQoTableData* table, int row, int col) const;

    CQoRpmSelFunc* m_pFunc = nullptr;
    int m_bOwned = 0;
    QWidget* m_pParentWnd = nullptr;
    int m_nViewType = 0;
    int m_nFirstIndex = 0;
    int m_nSecondIndex = 0;
    std::array<unsigned long, 5> m_colors;
};

class ELEMCORE_VIEWS_API CQoSwAxisSelectView : public CQoDataSelectView {
public:
    explicit CQoSwAxisSelectView(CQoSwAxisTableDoc* document, QWidget* parent = nullptr);
    /// Refills the list and shows the panes for the table data type: type 1
    /// (matrix) lists the second index texts and hides the graph; type 0
    /// hides the select and the graph pane; any other type the select pane.
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    void FillList() override;
    void OnSelect(int position) override;
};

/// The table pane: the table of entry "first" (view type 0) or of entry 0
/// (view type 1).
class ELEMCORE_VIEWS_API CQoSwAxisTableView : public CQoDataTableView {
public:
    explicit CQoSwAxisTableView(CQoSwAxisTableDoc* document, QWidget* parent = nullptr);

protected:
    CQoTableData* GetShownTable() const override;
    unsigned GetShownPage() const override { return 0; }
};

class ELEMCORE_VIEWS_API CQoSwAxisGraphView : public CQoDataGraphView {
public:
    explicit CQoSwAxisGraphView(CQoSwAxisTableDoc* document, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    /// The smallest and largest x over all points, and of the positive y
    /// values (0 when there are none), as of the last SetGraphData.
    double GetMinX() const { return m_xMin; }
    double GetMaxX() const { return m_xMax; }
    double GetMinY() const { return m_yMin; }
    double GetMaxY() const { return m_yMax; }

protected:
    /// Subsets = subset count, points = second index count; x the second
    /// index values, y the values; colours from the document's list.
    void SetGraphData() override;
    void SetGraphStyles();
    void SetUnitName() {}
    int GetSubsetCount() const override;

private:
    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
};

/// The SwAxis window; its bar switches the view type and picks the first
/// index.
class ELEMCORE_VIEWS_API CQoSwAxisTableFrame
    : public CQoDataFrameOf<CQoSwAxisTableDoc, CQoSwAxisSelectView, CQoSwAxisTableView,
                            CQoSwAxisGraphView> {
public:
    /// Shows `func`; with `owned` 1 the window's document deletes it.
    CQoSwAxisTableFrame(CQoRpmSelFunc* func, int owned, QWidget* parent = nullptr);
    ~CQoSwAxisTableFrame() override;
    /// Sets the view type and the first index, then updates every view.
    void SetAxes(int viewType, int firstIndex);

protected:
    bool HasData() const override;
    void DetachData() override;
    /// Activation updates every view of the document.
    void changeEvent(QEvent* event) override;

private:
    void FillBar();

    QComboBox* m_pViewType;
    QComboBox* m_pFirst;
};
