// The element tree views on the offscreen platform: the selection rules of
// the mouse and the keys, SelectItems, deleting elements, drag and drop and
// the bookkeeping of the item table.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/tree/CMElement.h"
#include "elemcore/views/CMElementTreeView.h"
#include "elemcore/views/CQoViewDocument.h"

namespace {

// Root with the six top-level children A..F; A has a child A1 that stays
// collapsed, so the visible items are exactly A..F.
struct SixElements {
    // Each top-level element gets the id i + 1, so A..F carry 1..6 and the image test below can
    // expect 3 for C.
    std::unique_ptr<CMElement> root = std::make_unique<CMElement>("Root", nullptr, 0);
    std::vector<CMElement*> top;
    CMElement* hidden = nullptr;

    SixElements() {
        for (int i = 0; i < 6; ++i) {
            auto* e = new CMElement(std::string(1, char('A' + i)), root.get(), i + 1);
            root->AddChild(e);
            top.push_back(e);
        }
        // A1 gets id 11 and hangs under A; since A is not expanded in these fixtures, A1 is
        // outside the visible order that the selection tests count on.
        hidden = new CMElement("A1", top[0], 11);
        top[0]->AddChild(hidden);
    }
};

// The names come out in the order of the list, so the selection tests compare against whatever
// order GetSelection fills in.
std::vector<std::string> Names(const CMElementList& list) {
    std::vector<std::string> names;
    for (CMElement* e : list)
        names.emplace_back(e->GetName().view());
    return names;
}

// This is a template because both CMElementTreeView and CMTreeCtrl are passed in, and the only
// thing it needs from either is GetSelection.
template <class Tree> std::vector<std::string> SelectedNames(Tree& tree) {
    CMElementList list;
    tree.GetSelection(list);
    return Names(list);
}

class AnElementTreeView : public ::testing::Test {
protected:
    // The item table must be filled by OnInitialUpdate and AddRootElement before the view is
    // shown. Showing the view and waiting for it to be exposed gives the items real rectangles,
    // which the mouse clicks in the tests aim at.
    void SetUp() override {
        view.OnInitialUpdate(tree.root.get());
        view.AddRootElement(tree.root.get());
        view.resize(300, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Index 0..5 picks A..F, and the widget item is found through the view's item table rather
    // than by row.
    QTreeWidgetItem* Item(int i) { return ItemOf(tree.top[std::size_t(i)]); }
    QTreeWidgetItem* ItemOf(CMElement* e) {
        // An element without a record gives a null record, and ItemOf passes that on as nullptr.
        CMTreeItem* record = view.GetItemTable().GetTreeItem(e);
        return record ? record->GetTreeItem().m_hTreeItem : nullptr;
    }
    // The rectangle is in viewport coordinates, which matches Click sending its events to the
    // viewport.
    QPoint Centre(int i) { return view.visualItemRect(Item(i)).center(); }
    void Click(int i, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(view.viewport(), button, modifiers, Centre(i));
    }

    // Members are built in declaration order, so document exists before view takes its address.
    // They are destroyed in reverse order, so view goes before document and tree.
    SixElements tree;
    CQoViewDocument document;
    CMElementTreeView view{&document};
};

TEST_F(AnElementTreeView, ShowsOneItemPerElementWithItsIdAsImage) {
    // There are seven records: A..F and the collapsed A1. The root shows no item of its own, so
    // the top level holds exactly the six children.
    EXPECT_EQ(view.GetItemTable().GetNumberOfTreeItem(), 7);
    EXPECT_EQ(view.topLevelItemCount(), 6);
    EXPECT_EQ(Item(2)->text(0), "C");
    // The image index is the element's id: C was created with id 3.
    EXPECT_EQ(CTreeCtrlEx::GetItemImage(Item(2)), 3);
    // A1 already has an item under A although A is still collapsed.
    EXPECT_EQ(ItemOf(tree.hidden)->parent(), Item(0));
}

TEST_F(AnElementTreeView, KeepsExactlyTheThreeCtrlClickedItemsInVisibleOrder) {
    // The clicks go D, A, E, but GetSelection reports them in visible order. GetSelectedElement
    // then gives A, which is neither the first click (D) nor the last (E).
    Click(3, Qt::ControlModifier);
    Click(0, Qt::ControlModifier);
    Click(4, Qt::ControlModifier);
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"A", "D", "E"}));
    EXPECT_EQ(view.GetSelectedElement(), tree.top[0]);
    // A fourth Ctrl-click on a selected item takes it out again.
    Click(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"A", "E"}));
}

TEST_F(AnElementTreeView, PlainClickClearsTheSelectionAndSelectsTheCaret) {
    // B and C are Ctrl-selected so that the plain click on E has something to clear.
    Click(1, Qt::ControlModifier);
    Click(2, Qt::ControlModifier);
    Click(4);
    EXPECT_EQ(SelectedNames(view), std::vector<std::string>{"E"});
    EXPECT_EQ(view.GetCaretItem(), Item(4));
    // A right-click on an unselected item also replaces the selection, and it records B as the
    // clicked element.
    Click(1, {}, Qt::RightButton);
    EXPECT_EQ(SelectedNames(view), std::vector<std::string>{"B"});
    EXPECT_EQ(view.GetClickedElement(), tree.top[1]);
}

TEST_F(AnElementTreeView, ShiftClickSelectsTheRangeFromTheAnchor) {
    // The plain click on B sets the anchor that both Shift-clicks measure from.
    Click(1);
    Click(4, Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"B", "C", "D", "E"}));
    // The anchor stays: a second Shift-click spans from B again.
    Click(0, Qt::ShiftModifier);
    // The range runs backwards from B up to A and keeps the anchor B in it.
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(view.GetAnchorItem(), Item(1));
}

TEST_F(AnElementTreeView, ShiftArrowsGrowAndShrinkTheRange) {
    // Clicking C puts both the anchor and the caret there. Two Shift+Down presses then reach E.
    Click(2);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"C", "D", "E"}));
    // Shift+Up shrinks the range toward the anchor, dropping E and leaving the caret on D.
    QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(view.GetCaretItem(), Item(3));
    // A plain arrow clears the range and moves the caret.
    QTest::keyClick(&view, Qt::Key_Down);
    // Only the new caret item E is left selected.
    EXPECT_EQ(SelectedNames(view), std::vector<std::string>{"E"});
}

// The ends are indices into SixElements::top, and the range is tested in both directions.
struct RangeCase {
    int from, to;
};

class SelectItemsOverSixItems : public AnElementTreeView,
                                public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SelectItemsOverSixItems, SelectsTheInnerRangeAndClearsBothEnds) {
    // A is selected through SelectItems and F directly on its item, so both neighbours of the
    // range start out selected.
    view.SelectItems(Item(0), Item(0));
    Item(5)->setSelected(true);
    ASSERT_EQ(SelectedNames(view), (std::vector<std::string>{"A", "F"}));

    const auto [from, to] = GetParam();
    // In either direction the result is B..E with A and F cleared. The caret lands on `to`: E for
    // 1→4 and B for 4→1.
    EXPECT_TRUE(view.SelectItems(Item(from), Item(to)));
    EXPECT_EQ(SelectedNames(view), (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_EQ(view.GetCaretItem(), Item(to));
}

INSTANTIATE_TEST_SUITE_P(BothWays, SelectItemsOverSixItems,
                         ::testing::Values(RangeCase{1, 4}, RangeCase{4, 1}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                             // The test names use 1-based numbers, so {1, 4} becomes Item2ToItem5.
                             return "Item" + std::to_string(info.param.from + 1) + "ToItem" +
                                    std::to_string(info.param.to + 1);
                         });

TEST_F(AnElementTreeView, RefusesARangeWhoseEndsAreBothHidden) {
    // C is selected first so that the refused call can be checked to leave it in place.
    Click(2);
    QTreeWidgetItem* hidden = ItemOf(tree.hidden);
    // A1 sits under the collapsed A, so both ends are hidden. SelectItems then returns false and
    // changes nothing.
    EXPECT_FALSE(view.SelectItems(hidden, hidden));
    EXPECT_EQ(SelectedNames(view), std::vector<std::string>{"C"});
    EXPECT_FALSE(hidden->isSelected());
}

TEST_F(AnElementTreeView, RefusesToDeleteTheRootElement) {
    // Deleting the root returns 0 and leaves the children, the records and the document's modified
    // flag as they were.
    EXPECT_EQ(view.DeleteElement(tree.root.get()), 0);
    EXPECT_EQ(tree.root->GetChildCount(), 6);
    EXPECT_EQ(view.GetItemTable().GetNumberOfTreeItem(), 7);
    EXPECT_FALSE(document.IsModified());

    // The same refusal is checked on a bare CMTreeCtrl that has no document.
    CMTreeCtrl ctrl;
    ctrl.AddRootElement(tree.root.get());
    EXPECT_EQ(ctrl.DeleteElement(tree.root.get()), 0);
    EXPECT_EQ(ctrl.GetItemTable().GetNumberOfTreeItem(), 7);
}

TEST_F(AnElementTreeView, DeletesAnElementWithItsItemsAndMarksTheDocument) {
    // A is expanded so that its child item is visible before the delete. C is clicked so that the
    // selection can be checked afterwards.
    view.ExpandChildItem(tree.top[0]);
    Click(2);
    // Removing A also removes A1's record: the count goes from 7 to 5 records and from 6 to 5
    // top-level items, and the call returns 1.
    EXPECT_EQ(view.DeleteElement(tree.top[0]), 1);
    EXPECT_EQ(tree.root->GetChildCount(), 5);
    EXPECT_EQ(view.GetItemTable().GetNumberOfTreeItem(), 5);
    EXPECT_EQ(view.topLevelItemCount(), 5);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(view.GetSelectedElement(), tree.top[2]);
}

TEST_F(AnElementTreeView, DeletesAListFromTheLastAndStopsAtTheRoot) {
    // The list holds the root, E and F. F and E go first, which leaves four children, and the call
    // then reports 0 when it reaches the root.
    CMElementList list;
    list.Add(tree.root.get());
    list.Add(tree.top[4]);
    list.Add(tree.top[5]);
    EXPECT_EQ(view.DeleteElements(list), 0);
    EXPECT_EQ(tree.root->GetChildCount(), 4);
}

TEST_F(AnElementTreeView, StartsNoDragWithTheBaseHooks) {
    // Left is pressed on B and the mouse moves 40 pixels down with the button held. The base
    // view's hooks allow no drag, so IsDragging stays false.
    const QPoint start = Centre(1);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    // The move is built by hand so that its button is NoButton while its buttons hold LeftButton,
    // which is what a move during a held press carries.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 40)),
                     QPointF(view.viewport()->mapToGlobal(start + QPoint(0, 40))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_FALSE(view.IsDragging());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, start + QPoint(0, 40));
    // Calling BeginDrag directly is refused as well, and the top level keeps its six items.
    EXPECT_FALSE(view.BeginDrag(Item(1), start, false));
    EXPECT_EQ(view.topLevelItemCount(), 6);
}

// A view that lets any item be dragged onto any other and copies the text.
class DraggingView : public CExTreeView {
public:
    int ItemCanBeDragged(QTreeWidgetItem*) override { return TRUE; }
    int IsItemCanBeDroppedOn(QTreeWidgetItem*, QTreeWidgetItem*) override { return TRUE; }
    // The copied item gets a trailing apostrophe, so the tests can tell the item inserted at the
    // target from its source.
    void CopyItemProperties(QTreeWidgetItem* added, QTreeWidgetItem* old) override {
        added->setText(0, old->text(0) + "'");
    }
};

class ADraggingView : public ::testing::Test {
protected:
    void SetUp() override {
        // P, Q and R go on the top level. InsertItem returns a record whose m_hTreeItem is the
        // widget item.
        for (const char* name : {"P", "Q", "R"})
            items.push_back(view.InsertItem(name, nullptr).m_hTreeItem);
        child = view.InsertItem("P1", items[0]).m_hTreeItem;
        // P is expanded so that P1 is visible and has a rectangle to drag over.
        items[0]->setExpanded(true);
        view.resize(300, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Drags `from` to `to` with the button released under `modifiers`.
    void Drag(QTreeWidgetItem* from, QTreeWidgetItem* to, Qt::KeyboardModifiers modifiers) {
        // The first move lands one pixel right of the target without modifiers and must start the
        // drag. The second move reaches the exact centre carrying `modifiers`, so the drop sees
        // them both on the move and on the release.
        const QPoint start = view.visualItemRect(from).center();
        const QPoint end = view.visualItemRect(to).center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
        Move(end + QPoint(1, 0), {});
        ASSERT_TRUE(view.IsDragging());
        Move(end, modifiers);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, modifiers, end);
    }
    void Move(QPoint point, Qt::KeyboardModifiers modifiers) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point),
                         QPointF(view.viewport()->mapToGlobal(point)), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(view.viewport(), &move);
    }

    DraggingView view;
    std::vector<QTreeWidgetItem*> items;
    QTreeWidgetItem* child = nullptr;
};

TEST_F(ADraggingView, MovesTheItemUnderTheTarget) {
    // A plain drop moves the item: Q leaves the top level (3 → 2), and R gets one child whose
    // text, Q', comes from CopyItemProperties.
    Drag(items[1], items[2], {});
    EXPECT_FALSE(view.IsDragging());
    ASSERT_EQ(view.topLevelItemCount(), 2);
    ASSERT_EQ(items[2]->childCount(), 1);
    EXPECT_EQ(items[2]->child(0)->text(0), "Q'");
}

TEST_F(ADraggingView, CopiesWhenCtrlAloneIsHeld) {
    // With Ctrl the source stays, so the top level still has three items, and R gains the copy Q'.
    Drag(items[1], items[2], Qt::ControlModifier);
    EXPECT_EQ(view.topLevelItemCount(), 3);
    EXPECT_EQ(items[2]->child(0)->text(0), "Q'");
}

TEST_F(ADraggingView, ShowsTheNoDropCursorOverItsOwnSubtreeAndDropsNothingThere) {
    const QPoint start = view.visualItemRect(items[0]).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    // A 12-pixel move starts the drag with the move cursor. A further move that is still over P
    // itself switches to the no-drop cursor.
    Move(start + QPoint(12, 0), {});
    ASSERT_TRUE(view.IsDragging());
    EXPECT_EQ(view.GetCurrentCursorId(), kCursorDragMove);
    Move(start + QPoint(14, 0), {}); // still over P itself
    EXPECT_EQ(view.GetCurrentCursorId(), kCursorNoDrop);
    // Over Q with Shift held the cursor becomes the copy cursor.
    Move(view.visualItemRect(items[1]).center(), Qt::ShiftModifier);
    EXPECT_EQ(view.GetCurrentCursorId(), kCursorDragCopy);
    // P1 lies in P's own subtree, so the cursor is no-drop there and the release adds nothing to
    // P1.
    const QPoint end = view.visualItemRect(child).center();
    Move(end, {});
    EXPECT_EQ(view.GetCurrentCursorId(), kCursorNoDrop);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(view.topLevelItemCount(), 3);
    EXPECT_EQ(child->childCount(), 0);
}

// ---------------------------------------------------------------------------
// The item table

TEST(AnItemTable, PutsTheChildrenRecordsInTheOrderOfTheChildrenList) {
    SixElements tree;
    CTreeCtrlEx ctrl;
    CMTreeItemTable table;
    // The table is tied to the control and given the root element before any records are added.
    table.CreateRootItem(ctrl, tree.root.get());
    // The records are added out of child order (E, B, F, A, C), and D gets none.
    for (int i : {4, 1, 5, 0, 2}) // D (top[3]) gets no record
        table.AddItem(tree.top[std::size_t(i)]);
    // A1 is not a child of the root, so ResetItems has no place for it among the root's children.
    table.AddItem(tree.hidden); // a record that is no child of the root
    // ResetItems reorders the records to follow the root's children list. It skips D, which has no
    // record, and keeps A1 after them.
    table.ResetItems(tree.root.get());

    std::vector<std::string> order;
    order.reserve(std::size_t(table.GetNumberOfTreeItem()));
    for (int i = 0; i < table.GetNumberOfTreeItem(); ++i)
        order.emplace_back(
            table.GetTreeItem(unsigned(i))->GetAssociatedElement()->GetName().view());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "E", "F", "A1"}));
    // The control's items are not moved.
    EXPECT_EQ(ctrl.topLevelItem(0)->text(0), "E");
    // An index equal to the count is past the end and gives nullptr.
    EXPECT_EQ(table.GetTreeItem(unsigned(table.GetNumberOfTreeItem())), nullptr);
}

TEST(AnItemTable, UpdatesTheItemOfAKnownElementAndDropsEverythingOnSortItemByName) {
    SixElements tree;
    CTreeCtrlEx ctrl;
    CMTreeItemTable table;
    // This root item is created with no element.
    table.CreateRootItem(ctrl);
    CMTreeItem* record = table.AddItem(tree.top[1]);
    tree.top[1]->SetName("Renamed");
    tree.top[1]->SetID(42);
    // Adding a known element again returns the same record and refreshes its text and image from
    // the renamed element, instead of inserting a second item.
    EXPECT_EQ(table.AddItem(tree.top[1]), record);
    EXPECT_EQ(ctrl.topLevelItemCount(), 1);
    EXPECT_EQ(ctrl.topLevelItem(0)->text(0), "Renamed");
    EXPECT_EQ(CTreeCtrlEx::GetItemImage(ctrl.topLevelItem(0)), 42);

    // The copy shares the records, so it still finds B's record after the original table is
    // emptied.
    CMTreeItemTable copy = table; // shares the records
    // SortItemByName leaves this table with no records and no root, yet the control keeps its
    // item.
    table.SortItemByName();
    EXPECT_EQ(table.GetNumberOfTreeItem(), 0);
    EXPECT_EQ(table.GetRootItem(), nullptr);
    EXPECT_EQ(ctrl.topLevelItemCount(), 1);
    EXPECT_EQ(copy.GetTreeItem(tree.top[1]), record);
}

TEST(ATreeCtrl, FollowsTheClickRulesItsOwnerPassesOn) {
    SixElements tree;
    CMTreeCtrl ctrl;
    ctrl.AddRootElement(tree.root.get());
    ctrl.resize(300, 400);
    ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctrl));
    // The lambda finds the centre point of an element's item through the control's own item table,
    // the same way the fixture's Centre does.
    auto centre = [&](int i) {
        CMTreeItem* record = ctrl.GetItemTable().GetTreeItem(tree.top[std::size_t(i)]);
        return ctrl.visualItemRect(record->GetTreeItem().m_hTreeItem).center();
    };
    // SelChanged takes the mouse flags and a point. It returns false for these Ctrl-clicks, which
    // add to the selection, and unlike the view it reports the last Ctrl-clicked D as the selected
    // element.
    EXPECT_FALSE(ctrl.SelChanged(kMkLButton | kMkControl, centre(1)));
    EXPECT_FALSE(ctrl.SelChanged(kMkLButton | kMkControl, centre(3)));
    EXPECT_EQ(SelectedNames(ctrl), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(ctrl.GetSelectedElement(), tree.top[3]);
    // A right-click returns true and replaces the selection with F alone.
    EXPECT_TRUE(ctrl.SelChanged(kMkRButton, centre(5)));
    EXPECT_EQ(SelectedNames(ctrl), std::vector<std::string>{"F"});
}

} // namespace
