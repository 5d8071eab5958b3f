// The four data window families on the offscreen platform: what a
// function's values, band labels and subsystem names become in the grid
// (read back from the Qt model) and in the chart's series, the selection
// traffic between the panes, and the windows' lifetime against the data.
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/data/CQoFuncElement.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/testsupport/SubsystemTables.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/views/CQoENDData.h"
#include "elemcore/views/CQoRAVOData.h"
#include "elemcore/views/CQoRMVData.h"
#include "elemcore/views/CQoSwAxisTable.h"

namespace {

// Three bands, and the labels the grid rows, the select list and the chart's category axis show
// for them.
const double kBands[] = {100, 125, 160};
const QStringList kBandLabels = {"100", "125", "160"};

// A value that differs in every band, subsystem and entry, over decades.
double VecValue(int entry, int band, int subsystem) {
    // Example: entry 0, band 1, subsystem 0 gives (1+1)·0.01 + 0.123 = 0.143. Subsystem 2 gives
    // 21·1 + 0.123 = 21.123, so the formatter is tested over several decades.
    return (1.0 + band + 10.0 * subsystem + 100.0 * entry) * std::pow(10.0, subsystem - 2) + 0.123;
}

double MatValue(int band, int row, int col) {
    // Example: band 2, row 1, column 2 gives 0.003 + 0.1 + 0.02 + 0.00001 = 0.12301. Each index
    // moves a different decimal place.
    return 0.001 * (1 + band) + 0.1 * row + 0.01 * col + 1e-5;
}

CQoVecFunc* NewVec(const char* name, CQoSubsystemTable* table, int entry, CMElement* parent) {
    auto* func = new CQoVecFunc(name, table, 3, parent, 7);
    for (unsigned b = 0; b < 3; ++b) {
        // Each band's index is its frequency. The values fill every subsystem of the table.
        func->DataIndex(b) = kBands[b];
        for (unsigned s = 0; s < unsigned(table->GetCount()); ++s)
            func->DataValue(b, s) = VecValue(entry, int(b), int(s));
    }
    return func;
}

QString Cell(double value, unsigned digits = kQoGridDigits) {
    // Expected cell texts come from the grid's own formatter, so the tests check placement rather
    // than number formatting.
    return QString::fromUtf8(CQoFuncElement::FormatCellValue(value, digits).GetString());
}

std::vector<QLineSeries*> Series(CQoDataGraphView* view) {
    std::vector<QLineSeries*> out;
    for (QAbstractSeries* s : view->GetGraph()->chart()->series())
        out.push_back(qobject_cast<QLineSeries*>(s));
    return out;
}

QStringList XLabels(CQoDataGraphView* view) {
    const auto axes = view->GetGraph()->chart()->axes(Qt::Horizontal);
    // Without a category axis the labels are empty, and the comparison with kBandLabels fails.
    auto* categories = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.front());
    return categories ? categories->categoriesLabels() : QStringList();
}

void ExpectNear(double actual, double expected, double relative) {
    // The tolerance is relative to the expected value, so an expected 0 would need an exact match.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << "expected " << expected;
}

struct VecFixture : ::testing::Test {
    std::unique_ptr<CMElement> model = std::make_unique<CMElement>("Model", nullptr, 10);
    std::unique_ptr<CQoSubsystemTable> names{testsupport::NewTable({"Floor", "Dash", "Cabin"})};
    CQoVecFunc* levels = nullptr;

    void SetUp() override {
        levels = NewVec("Levels", names.get(), 0, model.get());
        model->AddChild(levels);
    }
};

// ---------------------------------------------------------------------------
// END

using AnENDWindow = VecFixture;

TEST_F(AnENDWindow, ShowsValuesBandsAndSubsystemsInGridAndChart) {
    CQoENDDataFrame frame(levels);
    EXPECT_EQ(frame.windowTitle(), "Levels - Model");
    CMSFlexGrid* grid = frame.GetTableView()->GetGrid();
    // GetRows and GetCols count the fixed header row and column, 1 + 3 each. Qt's rowCount leaves
    // out the header.
    ASSERT_EQ(grid->GetRows(), 4);
    ASSERT_EQ(grid->GetCols(), 4);
    EXPECT_EQ(grid->rowCount(), 3); // the fixed row is Qt's header
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(grid->horizontalHeaderItem(s)->text(), names->At(s).GetString());
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(grid->verticalHeaderItem(b)->text(), kBandLabels[b]);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(grid->item(b, s)->text(), Cell(VecValue(0, b, s))) << b << "," << s;
    }

    const auto series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(XLabels(frame.GetGraphView()), kBandLabels);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(series[std::size_t(s)]->name(), names->At(s).GetString());
        const QList<QPointF> points = series[std::size_t(s)]->points();
        ASSERT_EQ(points.size(), 3);
        for (int b = 0; b < 3; ++b) {
            // The x values are band positions 0, 1 and 2. The frequencies appear only as the
            // category labels.
            EXPECT_EQ(points[b].x(), b);
            ExpectNear(points[b].y(), VecValue(0, b, s), 1e-14);
        }
    }
}

TEST_F(AnENDWindow, HighlightsTheColumnSelectedInTheTable) {
    CQoENDDataFrame frame(levels);
    // Selecting table column 1 turns series 1 red and wider and leaves the other series grey.
    frame.GetTableView()->SelectCell(-1, 1);
    const auto series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[1]->pen().color(), QColor(255, 0, 0));
    EXPECT_GT(series[1]->pen().widthF(), series[0]->pen().widthF());
    EXPECT_EQ(series[0]->pen().color(), QColor(128, 128, 128));
    EXPECT_EQ(series[2]->pen().color(), QColor(128, 128, 128));
}

TEST_F(AnENDWindow, LetsGoOfItsDataWhenTheDataIsDeleted) {
    CQoENDDataFrame frame(levels);
    EXPECT_EQ(levels->GetThisFrameWnd(), &frame);
    // Deleting the function empties the document, the grid and the chart, while the frame itself
    // stays alive.
    model->DeleteChild(levels, TRUE);
    EXPECT_EQ(frame.GetDocument()->GetData(), nullptr);
    EXPECT_EQ(frame.GetTableView()->GetGrid()->rowCount(), 0);
    EXPECT_TRUE(Series(frame.GetGraphView()).empty());
}

TEST_F(AnENDWindow, CopiesEveryCellWithTabsAndLineEnds) {
    CQoENDDataFrame frame(levels);
    const QStringList lines = frame.GetTableView()->CopyData().split("\r\n");
    // Each row ends with "\r\n", so splitting gives four rows and a last empty part. Each cell,
    // the last one included, is followed by a tab.
    ASSERT_EQ(lines.size(), 5); // four rows and the empty rest
    EXPECT_EQ(lines[0], "Levels\tFloor\tDash\tCabin\t");
    EXPECT_EQ(lines[3], "160\t" + Cell(VecValue(0, 2, 0)) + "\t" + Cell(VecValue(0, 2, 1)) + "\t" +
                            Cell(VecValue(0, 2, 2)) + "\t");
    EXPECT_EQ(lines[4], "");
}

TEST_F(AnENDWindow, ClampsSelectCellAndSelectsWholeRows) {
    CQoENDDataFrame frame(levels);
    CMSFlexGrid* grid = frame.GetTableView()->GetGrid();
    // Row 99 is clamped to the last band row, 3. Column -1 selects the whole row, from column 1 to
    // 3, which is three Qt items.
    frame.GetTableView()->SelectCell(99, -1);
    EXPECT_EQ(grid->GetProperty(CMSFlexGrid::kRow), 3);
    EXPECT_EQ(grid->GetProperty(CMSFlexGrid::kCol), 1);
    EXPECT_EQ(grid->GetProperty(CMSFlexGrid::kColSel), 3);
    EXPECT_EQ(grid->GetProperty(CMSFlexGrid::kRowSel), 3);
    EXPECT_EQ(grid->selectedItems().size(), 3);
}

TEST_F(AnENDWindow, RecordsTheGraphPropertiesQtChartsCannotShow) {
    CQoENDDataFrame frame(levels);
    CPEGraph* graph = frame.GetGraphView()->GetGraph();
    // Properties Qt Charts cannot draw are still stored and readable, and they are listed as
    // unmapped. The mapped numbers listed here must not be.
    EXPECT_EQ(graph->PEnget(2656), 1);
    EXPECT_EQ(graph->PEnget(2702), 0);
    const std::set<int>& unmapped = graph->GetUnmappedProperties();
    EXPECT_TRUE(unmapped.count(2656));
    EXPECT_TRUE(unmapped.count(4060));
    for (int mapped : {2115, 2120, 2135, 2140, 2190, 3271})
        EXPECT_FALSE(unmapped.count(mapped)) << mapped;
}

// ---------------------------------------------------------------------------
// RMV

struct AnRMVWindow : VecFixture {
    // This function is not attached to the model. Its entries are given no parent element.
    std::unique_ptr<CQoRpmSelFunc> runUp = std::make_unique<CQoRpmSelFunc>("RunUp");

    void SetUp() override {
        VecFixture::SetUp();
        runUp->AddRpmData(1000, NewVec("At1000", names.get(), 0, nullptr));
        runUp->AddRpmData(2500, NewVec("At2500", names.get(), 1, nullptr));
    }
};

TEST_F(AnRMVWindow, ShowsTheEntryPickedInTheSelectPane) {
    CQoRMVDataFrame frame(runUp.get());
    QListWidget* list = frame.GetSelectView();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "1000 rpm");
    EXPECT_EQ(list->item(1)->text(), "2500 rpm");

    // Picking row 1 moves the document to entry 1, the 2500 rpm one. Grid cell (2,2) is band 125
    // and Dash: (1+1+10+100)·0.1 + 0.123 = 11.323.
    list->setCurrentRow(1);
    EXPECT_EQ(frame.GetDocument()->GetIndex(), 1);
    CMSFlexGrid* grid = frame.GetTableView()->GetGrid();
    EXPECT_EQ(grid->GetTextMatrix(0, 2), "Dash");
    EXPECT_EQ(grid->GetTextMatrix(2, 0), "125");
    EXPECT_EQ(grid->GetTextMatrix(2, 2), Cell(VecValue(1, 1, 1)));
    const auto series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[2]->name(), "Cabin");
    ExpectNear(series[2]->points()[0].y(), VecValue(1, 0, 2), 1e-14);
    EXPECT_EQ(XLabels(frame.GetGraphView()), kBandLabels);
}

TEST_F(AnRMVWindow, HighlightsTheLineClickedOnTheGraph) {
    CQoRMVDataFrame frame(runUp.get());
    frame.resize(1200, 600);
    frame.show();
    // The chart positions map to widget coordinates only after the window has been laid out and
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CPEGraph* graph = frame.GetGraphView()->GetGraph();
    QLineSeries* target = Series(frame.GetGraphView())[0];
    const QPointF inChart = graph->chart()->mapToPosition(target->points()[1], target);
    // Converts a point from chart coordinates through the scene into the viewport of the graph
    // view, where the mouse click goes.
    const QPoint at = graph->mapFromScene(graph->chart()->mapToScene(inChart));
    QTest::mouseClick(graph->viewport(), Qt::LeftButton, {}, at);

    const tagQOHOTSPOTDATA hit = graph->PEvgetHotSpot();
    // w1 is the series index and w2 the point index of the clicked data point.
    EXPECT_EQ(hit.nHotSpotType, CPEGraph::kHotSpotDataPoint);
    EXPECT_EQ(hit.w1, 0);
    EXPECT_EQ(hit.w2, 1);
    EXPECT_EQ(Series(frame.GetGraphView())[0]->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(Series(frame.GetGraphView())[1]->pen().color(), QColor(128, 128, 128));
}

// ---------------------------------------------------------------------------
// RAVO

struct ARAVOWindow : ::testing::Test {
    std::unique_ptr<CMElement> model = std::make_unique<CMElement>("Model", nullptr, 10);
    std::unique_ptr<CQoSubsystemTable> cols{testsupport::NewTable({"Floor", "Dash", "Cabin"})};
    std::unique_ptr<CQoSubsystemTable> rows{testsupport::NewTable({"Roof", "Door"})};
    CQoMatFunc* paths = nullptr;

    void SetUp() override {
        // Two row subsystems by three column subsystems in each of three bands.
        paths = new CQoMatFunc("Paths", cols.get(), rows.get(), 3, model.get(), 23);
        model->AddChild(paths);
        for (unsigned b = 0; b < 3; ++b) {
            paths->DataIndex(b) = kBands[b];
            for (unsigned r = 0; r < 2; ++r) {
                for (unsigned c = 0; c < 3; ++c)
                    paths->DataValue(b, r, c) = MatValue(int(b), int(r), int(c));
            }
        }
    }
};

TEST_F(ARAVOWindow, ShowsTheBandPickedAndEveryBandOfTheCurrentRowInTheChart) {
    CQoRAVODataTableFrame frame(paths);
    EXPECT_EQ(frame.windowTitle(), "Paths - Model");
    QListWidget* list = frame.GetSelectView();
    ASSERT_EQ(list->count(), 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(list->item(b)->text(), kBandLabels[b]);

    // Band 2 is picked. The corner cell shows its label, the rows are the row subsystems and the
    // columns the column subsystems.
    list->setCurrentRow(2);
    EXPECT_EQ(frame.GetDocument()->GetFrequencyIndex(), 2);
    CMSFlexGrid* grid = frame.GetTableView()->GetGrid();
    EXPECT_EQ(grid->GetTextMatrix(0, 0), "160");
    EXPECT_EQ(grid->verticalHeaderItem(1)->text(), "Door");
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Cabin");
    EXPECT_EQ(grid->item(1, 2)->text(), Cell(MatValue(2, 1, 2)));

    auto series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(XLabels(frame.GetGraphView()), kBandLabels);
    // The chart shows the current row, Roof at first, with one series per column over all three
    // bands.
    EXPECT_EQ(frame.GetGraphView()->GetGraph()->chart()->title(), "Roof");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(series[std::size_t(c)]->name(), cols->At(c).GetString());
        for (int b = 0; b < 3; ++b)
            ExpectNear(series[std::size_t(c)]->points()[b].y(), MatValue(b, 0, c), 1e-14);
    }

    // A click on a value cell of the second row moves the chart to that row.
    grid->setCurrentCell(1, 0);
    EXPECT_EQ(frame.GetDocument()->GetRowIndex(), 1);
    EXPECT_EQ(frame.GetDocument()->GetColumnIndex(), 0);
    series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(frame.GetGraphView()->GetGraph()->chart()->title(), "Door");
    // Row Door, column Floor, band 160 gives 0.003 + 0.1 + 0.00001 = 0.10301.
    ExpectNear(series[0]->points()[2].y(), MatValue(2, 1, 0), 1e-14);
}

// ---------------------------------------------------------------------------
// SwAxis

struct ASwAxisWindow : VecFixture {
    std::unique_ptr<CQoRpmSelFunc> runUp = std::make_unique<CQoRpmSelFunc>("RunUp");

    void SetUp() override {
        VecFixture::SetUp();
        runUp->AddRpmData(1000, NewVec("At1000", names.get(), 0, nullptr));
        runUp->AddRpmData(2500, NewVec("At2500", names.get(), 1, nullptr));
    }
};

TEST_F(ASwAxisWindow, RunsTheGraphOverTheBandsOfOneEntryOrOverTheEntries) {
    // The window owns the function (flag 1) and deletes it.
    CQoSwAxisTableFrame frame(runUp.release(), 1);
    EXPECT_EQ(frame.windowTitle(), "RunUp");
    // With vector entries, pane 0, the select list, is hidden and pane 2 is shown.
    EXPECT_FALSE(frame.IsPaneShown(0)); // vector entries: no select pane
    EXPECT_TRUE(frame.IsPaneShown(2));

    // SetAxes(0, 1) runs x over the three bands of entry 1, the 2500 rpm one, with one series per
    // subsystem.
    frame.SetAxes(0, 1);
    CQoSwAxisTableDoc* document = frame.GetDocument();
    ASSERT_EQ(document->GetSecondIndexCount(), 3);
    auto series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(series[std::size_t(j)]->name(), names->At(j).GetString());
        // Each colour list value holds red in its lowest byte, green in the next and blue in the
        // third.
        EXPECT_EQ(series[std::size_t(j)]->pen().color(),
                  QColor(int(document->GetColorList()[std::size_t(j)] & 0xFF),
                         int(document->GetColorList()[std::size_t(j)] >> 8 & 0xFF),
                         int(document->GetColorList()[std::size_t(j)] >> 16 & 0xFF)));
        const QList<QPointF> points = series[std::size_t(j)]->points();
        ASSERT_EQ(points.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(points[i].x(), kBands[i]);
            // The values come from cell texts of three decimals.
            ExpectNear(points[i].y(), VecValue(1, i, j), 1e-3);
        }
    }
    // The x range spans the first and the last band frequency.
    EXPECT_EQ(frame.GetGraphView()->GetMinX(), 100);
    EXPECT_EQ(frame.GetGraphView()->GetMaxX(), 160);
    // Cell (1,1) is entry 1, band 100, Floor.
    EXPECT_EQ(frame.GetTableView()->GetGrid()->GetTextMatrix(1, 1), Cell(VecValue(1, 0, 0)));

    frame.SetAxes(1, 2); // over the entries, band 160
    // There are now two x positions, the rpm values. Series 1, Dash at band 160, gives
    // (1+2+10)·0.1 + 0.123 = 1.423 for entry 0 and 11.423 for entry 1.
    ASSERT_EQ(document->GetSecondIndexCount(), 2);
    series = Series(frame.GetGraphView());
    ASSERT_EQ(series.size(), 3u);
    const QList<QPointF> points = series[1]->points();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].x(), 1000);
    EXPECT_EQ(points[1].x(), 2500);
    ExpectNear(points[0].y(), VecValue(0, 2, 1), 1e-3);
    ExpectNear(points[1].y(), VecValue(1, 2, 1), 1e-3);
    // The first index still names the bands, and index 2 is 160.
    EXPECT_EQ(document->GetFirstIndexText(2), "160");
}

TEST_F(ASwAxisWindow, ListsTheRowsOfMatrixEntriesAndHidesTheGraph) {
    std::unique_ptr<CQoSubsystemTable> rows{testsupport::NewTable({"Roof", "Door"})};
    auto* matrices = new CQoRpmSelFunc("Matrices");
    for (int e = 0; e < 2; ++e) {
        // Only the band frequencies are set. No value of these matrices is read here.
        auto* m = new CQoMatFunc("M", names.get(), rows.get(), 3, nullptr, 1);
        for (unsigned b = 0; b < 3; ++b)
            m->DataIndex(b) = kBands[b];
        matrices->AddRpmData(1000.0 * (e + 1), m);
    }
    {
        CQoSwAxisTableFrame frame(matrices, 1);
        // Matrix entries give table data type 1, which shows the select pane and hides the graph.
        EXPECT_EQ(frame.GetDocument()->GetTableDataType(), 1);
        EXPECT_TRUE(frame.IsPaneShown(0));
        EXPECT_FALSE(frame.IsPaneShown(2));
        // Rows of a matrix table are subsystems, not numbers: they read as 0.
        EXPECT_EQ(frame.GetSelectView()->count(), 2);
    }
    // The frame went first; the names table outlives the function it deleted.
}

TEST(ASwAxisDocument, DeletesOnlyAFunctionItOwns) {
    auto borrowed = std::make_unique<CQoRpmSelFunc>("Borrowed");
    {
        CQoSwAxisTableDoc document;
        // Flag 0 lends the function to the document. A function without entries reads as type -1
        // and has no first index.
        document.SetRpmSelFunc(borrowed.get(), 0);
        EXPECT_EQ(document.GetTableDataType(), -1);
        EXPECT_EQ(document.GetFirstIndexCount(), 0);
    }
    // The function outlives the document, so the document did not delete it.
    EXPECT_EQ(borrowed->GetName(), "Borrowed"); // still alive (ASan would tell otherwise)
}

} // namespace
