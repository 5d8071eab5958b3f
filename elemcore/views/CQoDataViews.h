#pragma once
#include <QListWidget>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "elemcore/views/CMSFlexGrid.h"
#include "elemcore/views/CPEGraph.h"
#include "elemcore/views/CQoViewDocument.h"
#include "elemcore/views/ViewsExport.h"
#include "platform/ui/FrameWnd.h"

class CQoDataFrame;
class CQoTableData;
class QSplitter;

/// Digits of the numbers the grids show.
inline constexpr unsigned kQoGridDigits = 4;

/// The number in a table cell, read back from its text with 15 decimals;
/// false when the cell holds no number.
ELEMCORE_VIEWS_API bool QfxCellNumber(CQoTableData* data, unsigned row, unsigned col, unsigned page,
                                      double& value, unsigned digits = 15);
/// The cell's text as shown.
ELEMCORE_VIEWS_API QString QfxCellText(CQoTableData* data, unsigned row, unsigned col,
                                       unsigned page, unsigned digits = kQoGridDigits);

/// The selection pane of a data window: a single-selection list.
class ELEMCORE_VIEWS_API CQoDataSelectView : public QListWidget, public IQoDocumentView {
public:
    CQoDataSelectView(CQoViewDocument* document, QWidget* parent = nullptr);
    ~CQoDataSelectView() override;
    CQoViewDocument* GetDocumentBase() const { return m_pDocument; }
    /// Refills the list (FillList) and keeps the current row when it still exists.
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    /// Fills the list from the document.
    virtual void FillList() = 0;
    /// The user picked row `position`.
    virtual void OnSelect(int position) = 0;

    CQoViewDocument* m_pDocument;
    bool m_bFilling = false;
};

/// The table pane of a data window: a grid with one fixed row and column.
class ELEMCORE_VIEWS_API CQoDataTableView : public QWidget, public IQoDocumentView {
public:
    CQoDataTableView(CQoViewDocument* document, QWidget* parent = nullptr);
    ~CQoDataTableView() override;

    CMSFlexGrid* GetGrid() const { return m_pGrid; }
    void SetFrame(CQoDataFrame* frame) { m_pFrame = frame; }
    CQoDataFrame* GetFrame() const { return m_pFrame; }

    /// Fills the grid and puts the top row, left column and current cell at
    /// (1, 1).
    virtual void OnInitialUpdate();
    /// Selects a cell; −1 for `row` selects the whole column `col` (and tells
    /// the other views the column), −1 for `col` the whole row. Positions
    /// are clamped to the last row and column.
    void SelectCell(int row, int col);
    /// Tells the other views the selected column − 1 when exactly one whole
    /// column is selected, else −1.
    void UpdateGraphView();
    /// Every grid cell (headers included) as "%s\t", "\r\n" after each row.
    /// Also put on the clipboard.
    QString CopyData();
    /// Each selected column gets 100 twips per character of its longest text.
    void AdjustColumnWidth();
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    /// The table and page the grid shows; null for none.
    virtual CQoTableData* GetShownTable() const = 0;
    virtual unsigned GetShownPage() const = 0;
    /// The user changed the grid's selection.
    virtual void OnGridSelection();
    /// Fills the grid from GetShownTable/GetShownPage.
    void FillGrid();

    CQoViewDocument* m_pDocument;
    CMSFlexGrid* m_pGrid;
    CQoDataFrame* m_pFrame = nullptr;
    bool m_bFilling = false;
};

/// The graph pane of a data window.
class ELEMCORE_VIEWS_API CQoDataGraphView : public QWidget, public IQoDocumentView {
public:
    CQoDataGraphView(CQoViewDocument* document, QWidget* parent = nullptr);
    ~CQoDataGraphView() override;

    /// Creates the graph over the whole view, then fills it.
    virtual void OnInitialUpdate();
    /// Null before OnInitialUpdate.
    CPEGraph* GetGraph() const { return m_pGraph; }
    /// The graph's menu and interaction properties.
    void SetGraphMenues();
    /// Grey thin lines for every subset but `subset`, which is drawn red and
    /// thick; out of range: nothing.
    virtual void HighlightSubset(int subset);
    /// Draws the graph into `page` of `painter`, then regenerates the screen
    /// image.
    void Print(QPainter* painter, const QRect& page);
    void OnUpdate(IQoDocumentView* sender, long hint) override;

protected:
    /// Puts the document's data into the graph and re-initialises it.
    virtual void SetGraphData() = 0;
    virtual int GetSubsetCount() const;
    /// Fills the graph from the table's page: one subset per value column
    /// (named by the header row), one point per value row (labelled by the
    /// header column); the title is the name of the data.
    void FillFromTable(CQoTableData* data, unsigned page);
    /// Hands the graph its values (`xs` and `ys` subset by subset, point by
    /// point), a colour of its own and a solid line per subset, the subset
    /// and point labels, the y scale the values call for and the title, then
    /// re-initialises it.
    void ShowSeries(const std::vector<double>& xs, const std::vector<double>& ys, int subsets,
                    const QStringList& names, const QStringList& labels, const QString& title);
    /// A log y axis when the positive values span more than two decades
    /// (zeros and negative values are then not drawn), else a linear one.
    void ChooseYScale(const std::vector<double>& ys);

    CQoViewDocument* m_pDocument;
    CPEGraph* m_pGraph = nullptr;
};

/// A data window: the select, table and graph panes side by side in a
/// splitter (columns 0, 1 and 2). The frame owns its document and views.
/// A family's frame unregisters itself from its data in its destructor.
/// The data it shows knows the frame (SetThisFrameWnd) and asks it to close
/// when destroyed: the frame then lets go of the data at once and closes.
class ELEMCORE_VIEWS_API CQoDataFrame : public QWidget, public CFrameWnd {
public:
    ~CQoDataFrame() override;

    /// Hide splitter column 0 or 2 when the document has data.
    void HideDataSelectPane();
    void HideDataGraphPane();
    void ShowPane(int column, bool show);
    bool IsPaneShown(int column) const;
    QSplitter* GetSplitter() const { return m_pSplitter; }
    /// Detaches the data, then closes the window.
    void RequestClose() override;
    /// Runs the first update of the three views.
    void OnInitialUpdate();
    CQoViewDocument* GetDocumentBase() const { return m_pDocument.get(); }

protected:
    /// Takes the document; the views are destroyed before it.
    CQoDataFrame(std::unique_ptr<CQoViewDocument> document, QWidget* parent);
    /// Places the views (created by the family) and the optional bar above.
    void Place(CQoDataSelectView* select, CQoDataTableView* table, CQoDataGraphView* graph,
               QWidget* bar = nullptr);
    /// Whether the document shows data now.
    virtual bool HasData() const = 0;
    /// Forget the data (the document lets go of it).
    virtual void DetachData() = 0;

    std::unique_ptr<CQoViewDocument> m_pDocument;
    QSplitter* m_pSplitter = nullptr;
    CQoDataSelectView* m_pSelect = nullptr;
    CQoDataTableView* m_pTable = nullptr;
    CQoDataGraphView* m_pGraph = nullptr;
};

/// What every data-window family's frame has alike: its own document type
/// and its three views, made for that document and known by their types. A
/// family adds how its data knows the window (HasData, DetachData, and its
/// destructor calling DetachData).
template <class Doc, class SelectView, class TableView, class GraphView>
class CQoDataFrameOf : public CQoDataFrame {
public:
    Doc* GetDocument() const { return static_cast<Doc*>(m_pDocument.get()); }
    SelectView* GetSelectView() const { return static_cast<SelectView*>(m_pSelect); }
    TableView* GetTableView() const { return static_cast<TableView*>(m_pTable); }
    GraphView* GetGraphView() const { return static_cast<GraphView*>(m_pGraph); }

protected:
    explicit CQoDataFrameOf(QWidget* parent) : CQoDataFrame(std::make_unique<Doc>(), parent) {}
    /// Makes the three views for the document and places them, with `bar`
    /// (may be null) above them.
    void PlaceViews(QWidget* bar = nullptr) {
        Doc* document = GetDocument();
        Place(new SelectView(document), new TableView(document), new GraphView(document), bar);
    }
};
