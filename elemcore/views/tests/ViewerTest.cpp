// elemcore-viewer's window on files it writes itself: the tree with ids and
// classes, the details with typed attributes, the family each function
// opens, and the archive's own error text for a file that does not load.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/values/CQoStdData.h"
#include "elemcore/values/CQoStdDataList.h"
#include "elemcore/views/CElementViewer.h"
#include "elemcore/views/CMElementTreeView.h"
#include "elemcore/views/CQoENDData.h"
#include "elemcore/views/CQoRAVOData.h"
#include "elemcore/views/CQoSwAxisTable.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/ui/UiServices.h"

namespace {

// Project (1)
// ├─ Model (10)
// │  ├─ CQoFunc "Power" (20) with the attributes 5 = 2.5 and 6 = "W"
// │  └─ CQoMatFunc "Paths" (21)
// └─ CQoRpmSelFunc "RunUp" (30) with one entry
std::vector<BYTE> ProjectBytes() {
    // The root lives on the stack while the children are created with new and added under it. The
    // ids follow the tree drawn above.
    CMElement root("Project", nullptr, 1);
    auto* model = new CMElement("Model", &root, 10);
    root.AddChild(model);
    // Power is a two-entry CQoFunc: indices 100 and 125 with values 0.5 and 0.25. The details test
    // reads this back as "2 x 1".
    auto* power = new CQoFunc("Power", 2, model, 20);
    power->DataIndex(0) = 100;
    power->DataIndex(1) = 125;
    power->DataValue(0) = 0.5;
    power->DataValue(1) = 0.25;
    // Both attributes carry their own class, and the details table prints each value together with
    // that class name.
    power->GetQoStdDataList().Add(new CQoStdDoubleData(5, 2.5));
    power->GetQoStdDataList().Add(new CQoStdStringData(6, "W"));
    model->AddChild(power);
    auto* paths = new CQoMatFunc("Paths", nullptr, nullptr, 2, model, 21);
    model->AddChild(paths);
    auto* runUp = new CQoRpmSelFunc("RunUp", &root, 30);
    // RunUp gets one entry, keyed by 1500, with an inner function of its own.
    runUp->AddRpmData(1500, new CQoFunc("At1500", 2, nullptr, 1));
    root.AddChild(runUp);

    // The object is written to memory and its bytes are returned, so the tests can store them as
    // they are, cut them short or lengthen them.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&root);
    ar.Close();
    return file.GetBytes();
}

class AViewerWindow : public ::testing::Test {
protected:
    // Write stores the bytes under the temporary folder and returns the full path. A failed open
    // is reported but the path is still returned.
    QString Write(const char* name, const std::vector<BYTE>& bytes) {
        QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // The folder is declared before the window, so the window is destroyed first.
    QTemporaryDir folder;
    CElementViewerWindow window;
};

TEST_F(AViewerWindow, ShowsTheTreeWithIdsAndClassesAndTheDetailsOfAnElement) {
    ASSERT_TRUE(window.OpenFile(Write("project.rvp", ProjectBytes())));
    QTreeWidget* tree = window.GetTreeView();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Project");
    ASSERT_EQ(root->childCount(), 2);
    // child(0) of the root is Model, and its first child is Power. The columns are name, id and
    // class.
    QTreeWidgetItem* power = root->child(0)->child(0);
    EXPECT_EQ(power->text(0), "Power");
    EXPECT_EQ(power->text(1), "20");
    EXPECT_EQ(power->text(2), "CQoFunc");
    EXPECT_EQ(root->child(1)->text(2), "CQoRpmSelFunc");

    // The path matches names regardless of case: "model/POWER" finds Power.
    CMElement* element = window.FindElement("model/POWER");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetID(), 20);
    // Selecting the element makes its item the current one and fills the details table.
    window.SelectElement(element);
    EXPECT_EQ(tree->currentItem(), power);
    std::map<QString, QString> details;
    QTableWidget* table = window.GetDetails();
    // Each detail row is read as a label in column 0 and a value in column 1. A label that is
    // missing would read as an empty string through the map.
    for (int r = 0; r < table->rowCount(); ++r)
        details[table->item(r, 0)->text()] = table->item(r, 1)->text();
    EXPECT_EQ(details["Class"], "CQoFunc");
    EXPECT_EQ(details["Table data type"], "3");
    EXPECT_EQ(details["Rows x columns"], "2 x 1");
    EXPECT_EQ(details["Attribute 5"], "2.5  [CQoStdDoubleData]");
    EXPECT_EQ(details["Attribute 6"], "W  [CQoStdStringData]");
    // A path with no matching element gives nullptr.
    EXPECT_EQ(window.FindElement("Model/Nothing"), nullptr);
}

TEST_F(AViewerWindow, OpensTheFamilyThatFitsEachFunctionOnce) {
    ASSERT_TRUE(window.OpenFile(Write("project.rvp", ProjectBytes())));
    // Each function class opens its own frame type. Model is a plain element, so it opens nothing
    // and adds no tab, which leaves three tabs.
    EXPECT_NE(
        dynamic_cast<CQoENDDataFrame*>(window.OpenDataWindow(window.FindElement("Model/Power"))),
        nullptr);
    EXPECT_NE(dynamic_cast<CQoRAVODataTableFrame*>(
                  window.OpenDataWindow(window.FindElement("Model/Paths"))),
              nullptr);
    CQoDataFrame* swAxis = window.OpenDataWindow(window.FindElement("RunUp"));
    EXPECT_NE(dynamic_cast<CQoSwAxisTableFrame*>(swAxis), nullptr);
    EXPECT_EQ(window.OpenDataWindow(window.FindElement("Model")), nullptr);
    EXPECT_EQ(window.GetDataTabs()->count(), 3);
    // A second request brings the open window forward.
    EXPECT_EQ(window.OpenDataWindow(window.FindElement("RunUp")), swAxis);
    EXPECT_EQ(window.GetDataTabs()->count(), 3);
    EXPECT_EQ(window.GetDataTabs()->currentWidget(), swAxis);

    // Another file replaces the tree; the windows of the old one go first.
    ASSERT_TRUE(window.OpenFile(Write("again.rvp", ProjectBytes())));
    // Opening another file closes all three data windows.
    EXPECT_EQ(window.GetDataTabs()->count(), 0);
}

TEST_F(AViewerWindow, WidensTheNameColumnForTheElementsItExpands) {
    ASSERT_TRUE(window.OpenFile(Write("project.rvp", ProjectBytes())));
    window.show();
    QTreeWidget* tree = window.GetTreeView();
    QTreeWidgetItem* model = tree->topLevelItem(0)->child(0);
    ASSERT_GE(model->childCount(), 1);
    // Power's item gets a long name before Model is expanded, and processing the events lets the
    // expansion widen column 0.
    const QString name = QStringLiteral("A rather long name of a power function");
    model->child(0)->setText(0, name);
    model->setExpanded(true);
    QApplication::processEvents();
    // The name two levels down, with its indentation, is not cut.
    EXPECT_GE(tree->columnWidth(0),
              2 * tree->indentation() + tree->fontMetrics().horizontalAdvance(name));
}

TEST_F(AViewerWindow, OpensAFunctionOnADoubleClickInTheTree) {
    ASSERT_TRUE(window.OpenFile(Write("project.rvp", ProjectBytes())));
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CMElement* power = window.FindElement("Model/Power");
    window.SelectElement(power);
    CMElementTreeView* tree = window.GetTreeView();
    QTreeWidgetItem* item = tree->GetItemTable().GetTreeItem(power)->GetTreeItem().m_hTreeItem;
    // A real double-click: a click, then a press that arrives as a double-click.
    const QPoint at = tree->visualItemRect(item).center();
    // The click is followed by a hand-built MouseButtonDblClick and then a release at the same
    // point.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at),
                      QPointF(tree->viewport()->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &twice);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(window.GetDataTabs()->count(), 1);
    // The tab title is the function's name followed by its parent's name.
    EXPECT_EQ(window.GetDataTabs()->tabText(0), "Power - Model");
    // The opened element still belongs to the tree the window loaded.
    EXPECT_EQ(power->GetRoot(), window.GetRoot());
}

TEST_F(AViewerWindow, ShowsTheArchivesErrorTextForAFileThatDoesNotLoad) {
    std::vector<BYTE> bytes = ProjectBytes();
    // Cutting the bytes in half makes the archive fail part way through reading.
    bytes.resize(bytes.size() / 2);
    std::string reason;
    CRecordingUserInterface quiet; // the library tells the user on its own
    CUserInterfaceScope scope(quiet);
    // The same bytes are loaded directly to learn the archive's own error text, which the window
    // must repeat after its prefix.
    try {
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        delete ar.ReadObject(nullptr);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    ASSERT_FALSE(reason.empty());

    // A failed load clears the root, hides the tree and shows the error text in the window's
    // label.
    EXPECT_FALSE(window.OpenFile(Write("broken.rvp", bytes)));
    EXPECT_TRUE(window.GetErrorText().startsWith("Cannot load broken.rvp: " +
                                                 QString::fromStdString(reason)))
        << window.GetErrorText().toStdString();
    EXPECT_EQ(window.GetRoot(), nullptr);
    EXPECT_TRUE(window.GetTreeView()->isHidden());
    EXPECT_EQ(window.findChild<QLabel*>()->text(), window.GetErrorText());

    // A file that does not exist fails with the same prefix.
    EXPECT_FALSE(window.OpenFile(folder.filePath("missing.rvp")));
    EXPECT_TRUE(window.GetErrorText().startsWith("Cannot load missing.rvp: "));

    std::vector<BYTE> trailing = ProjectBytes();
    // One zero byte after a complete object is rejected, and the error text gives the count of
    // trailing bytes.
    trailing.push_back(0);
    EXPECT_FALSE(window.OpenFile(Write("trailing.rvp", trailing)));
    EXPECT_EQ(window.GetErrorText(), "Cannot load trailing.rvp: 1 bytes follow the object");
}

} // namespace
