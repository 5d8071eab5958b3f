/*
 * Implements a multi-select tree on top of QTreeWidget, with Qt's own selection switched off, so
 * that selected bits change only through the rules here. Clicks and keys first pass through
 * ApplyClickRules or ApplyKeyRules, which set the bits, the anchor and the clicked item. When they
 * return true, the owner lets Qt's default processing move the caret and then calls
 * MarkCaretSelected, or FollowCaretMove through KeyPressByRules, so the new caret carries its bit.
 * Range selection and every selected-item walk follow the visible order that itemBelow and
 * itemAbove give. Remembered item pointers are dropped in rowsAboutToBeRemoved, before Qt deletes
 * the items.
 */
#include "elemcore/views/CTreeCtrlEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

namespace {

// The image number lives beside the text; Qt's own roles stay free.
constexpr int kImageRole = Qt::UserRole + 1;

// Keys whose Windows key code lies below 32 (Backspace, Tab, Enter, the
// modifier keys, Pause, Caps Lock, Escape): they leave the selection alone.
bool IsLowKeyCode(int key) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab, so it is listed beside Key_Tab.
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Pause:
    case Qt::Key_CapsLock:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace

CTreeCursor CTreeCursor::GetNextVisible() const {
    // A cursor without a tree or without an item walks to a null cursor.
    if (!m_pTree || !m_hTreeItem)
        return {};
    return {m_pTree->GetNextVisibleItem(m_hTreeItem), m_pTree};
}

CTreeCursor CTreeCursor::GetPrevVisible() const {
    if (!m_pTree || !m_hTreeItem)
        return {};
    return {m_pTree->GetPrevVisibleItem(m_hTreeItem), m_pTree};
}

CTreeCursor CTreeCursor::AddTail(const QString& text, int image) const {
    if (!m_pTree)
        return {};
    // The root cursor holds the invisible root item, and it is turned into null so that InsertItem
    // adds a top-level item. A cursor whose item is null also adds at the top level.
    QTreeWidgetItem* parent = m_hTreeItem == m_pTree->invisibleRootItem() ? nullptr : m_hTreeItem;
    return m_pTree->InsertItem(text, parent, image);
}

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // With NoSelection, user input never changes selected bits through Qt. The setSelected calls
    // made here still do.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::StyledPanel);
}

CTreeCtrlEx::~CTreeCtrlEx() = default;

CTreeCursor CTreeCtrlEx::GetRootItem() {
    return {invisibleRootItem(), this};
}

CTreeCursor CTreeCtrlEx::InsertItem(const QString& text, QTreeWidgetItem* parent, int image) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    // Every item can have its label edited, and KeyPressByRules hands keys to that editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    (parent ? parent : invisibleRootItem())->addChild(item);
    SetItemImage(item, image);
    return {item, this};
}

QTreeWidgetItem* CTreeCtrlEx::GetFirstVisibleItem() const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // Hidden top-level items are skipped. Later items come from itemBelow.
        if (!topLevelItem(i)->isHidden())
            return topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::GetNextVisibleItem(QTreeWidgetItem* item) const {
    return item ? itemBelow(item) : nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::GetPrevVisibleItem(QTreeWidgetItem* item) const {
    return item ? itemAbove(item) : nullptr;
}

void CTreeCtrlEx::SetCaretItem(QTreeWidgetItem* item) {
    // When the caret stays where it is, the bits stay untouched too, even if the caret's own bit
    // is clear.
    QTreeWidgetItem* old = currentItem();
    if (old == item)
        return;
    if (old)
        old->setSelected(false);
    // The caret moves without changing any selection, so only the two setSelected calls here
    // decide the bits.
    MoveCaretOnly(item);
    if (item)
        item->setSelected(true);
}

void CTreeCtrlEx::MoveCaretOnly(QTreeWidgetItem* item) {
    if (item)
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CTreeCtrlEx::FollowCaretMove(QTreeWidgetItem* before) {
    QTreeWidgetItem* now = currentItem();
    // `before` is the caret captured before Qt's default processing. When the caret did not move,
    // no bit changes.
    if (now == before)
        return;
    if (before)
        before->setSelected(false);
    if (now)
        now->setSelected(true);
}

void CTreeCtrlEx::SetItemImage(QTreeWidgetItem* item, int image) {
    if (!item)
        return;
    // The number is stored even when it lies outside the list. With 2 icons, image 5 shows no
    // icon, and GetItemImage still returns 5.
    item->setData(0, kImageRole, image);
    item->setIcon(0, image >= 0 && image < m_images.size() ? m_images[image] : QIcon());
}

int CTreeCtrlEx::GetItemImage(const QTreeWidgetItem* item) {
    if (!item)
        return -1;
    const QVariant image = item->data(0, kImageRole);
    // An item that never got a number has no data in this role and reads as -1.
    return image.isValid() ? image.toInt() : -1;
}

void CTreeCtrlEx::SetImageList(QList<QIcon> icons) {
    // Items already in the tree keep their icons. Only later SetItemImage calls look in the new
    // list.
    m_images = std::move(icons);
}

QTreeWidgetItem* CTreeCtrlEx::GetFirstSelectedItem() const {
    // Selected items under a collapsed parent are not visible and are not found.
    for (QTreeWidgetItem* item = GetFirstVisibleItem(); item; item = GetNextVisibleItem(item)) {
        if (item->isSelected())
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::GetNextSelectedItem(QTreeWidgetItem* item) const {
    for (item = GetNextVisibleItem(item); item; item = GetNextVisibleItem(item)) {
        if (item->isSelected())
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::GetPrevSelectedItem(QTreeWidgetItem* item) const {
    for (item = GetPrevVisibleItem(item); item; item = GetPrevVisibleItem(item)) {
        if (item->isSelected())
            return item;
    }
    return nullptr;
}

int CTreeCtrlEx::SelectItems(QTreeWidgetItem* from, QTreeWidgetItem* to) {
    if (!from)
        from = to;
    bool visible = false;
    // The loop stops at the first end it meets. When neither end is visible, the function returns
    // before anything changes.
    for (QTreeWidgetItem* item = GetFirstVisibleItem(); item && !visible;
         item = GetNextVisibleItem(item))
        visible = item == from || item == to;
    if (!visible)
        return FALSE;

    // The caret moves first, because the walk below then overwrites every visible bit that
    // SetCaretItem set.
    SetCaretItem(to);
    enum { kBefore, kInside, kAfter } state = kBefore;
    QTreeWidgetItem* otherEnd = nullptr;
    // Example with visible A B C D E, from D to B: A is cleared, B is met first and makes D the
    // other end, B C D are selected, and E is cleared. When from equals to, only that item is
    // selected.
    for (QTreeWidgetItem* item = GetFirstVisibleItem(); item; item = GetNextVisibleItem(item)) {
        if (state == kBefore && (item == from || item == to)) {
            state = kInside;
            otherEnd = item == from ? to : from;
        }
        item->setSelected(state == kInside);
        if (state == kInside && item == otherEnd)
            state = kAfter;
    }
    return TRUE;
}

void CTreeCtrlEx::ClearSelection() {
    for (QTreeWidgetItem* item = GetFirstVisibleItem(); item; item = GetNextVisibleItem(item))
        item->setSelected(false);
}

bool CTreeCtrlEx::ApplyClickRules(unsigned flags, QTreeWidgetItem* item) {
    // Every press records the item, whatever the buttons.
    m_hClickedItem = item;
    if ((flags & kMkLButton) && (flags & kMkControl)) {
        if (item) {
            // Ctrl+click toggles only this item. Returning false skips Qt's caret move, and the
            // anchor is dropped so that the next Shift+click starts from the caret.
            item->setSelected(!item->isSelected());
            // Removing the caret must not touch the bit just toggled.
            if (currentItem() == item)
                MoveCaretOnly(nullptr);
        }
        m_hAnchorItem = nullptr;
        return false;
    }
    if ((flags & kMkLButton) && (flags & kMkShift)) {
        // The first Shift+click anchors at the caret. With no caret, SelectItems gets a null
        // `from` and selects only the clicked item.
        if (!m_hAnchorItem)
            m_hAnchorItem = currentItem();
        if (currentItem() == item)
            MoveCaretOnly(nullptr);
        if (item)
            SelectItems(m_hAnchorItem, item);
        return false;
    }
    if (flags & kMkLButton) {
        // A plain click clears the bits; the caret move that follows, and MarkCaretSelected, then
        // select the clicked item.
        ClearSelection();
        m_hAnchorItem = nullptr;
        return true;
    }
    if (flags & kMkRButton) {
        // A right click leaves exactly the item under the mouse selected and makes it the caret.
        ClearSelection();
        m_hAnchorItem = nullptr;
        if (item)
            SelectItems(item, item);
        return true;
    }
    return true;
}

bool CTreeCtrlEx::ApplyKeyRules(QKeyEvent* event) {
    const int key = event->key();
    // Shift must be the only modifier; Ctrl+Shift+arrow falls through to the general rule below.
    const bool shiftOnly = event->modifiers() == Qt::ShiftModifier;
    if (shiftOnly && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        QTreeWidgetItem* caret = currentItem();
        // The first Shift+arrow starts a new range at the caret and clears everything else.
        if (!m_hAnchorItem) {
            m_hAnchorItem = caret;
            ClearSelection();
        }
        if (!caret)
            return false;
        QTreeWidgetItem* next =
            key == Qt::Key_Up ? GetPrevVisibleItem(caret) : GetNextVisibleItem(caret);
        if (!next)
            return false;
        // Example: B is selected and Shift+Down goes to C, which is unselected, so B gets its bit
        // back and B and C are selected. Shift+Up then returns to B, which is selected, so C loses
        // its bit and B alone remains.
        const bool wasSelected = next->isSelected();
        SetCaretItem(next);
        if (!wasSelected)
            caret->setSelected(true);
        // False keeps Qt from moving the caret a second time.
        return false;
    }
    if (!IsLowKeyCode(key)) {
        // Any other key ends the range and clears the selection. Qt then moves the caret, and
        // FollowCaretMove selects the new caret.
        m_hAnchorItem = nullptr;
        ClearSelection();
    }
    return true;
}

void CTreeCtrlEx::MarkCaretSelected() {
    if (QTreeWidgetItem* caret = currentItem())
        caret->setSelected(true);
}

unsigned CTreeCtrlEx::MouseFlags(const QMouseEvent* event) {
    unsigned flags = 0;
    // On a release, buttons() no longer holds the released button, so button() is added to count
    // it.
    const Qt::MouseButtons buttons = event->buttons() | event->button();
    if (buttons & Qt::LeftButton)
        flags |= kMkLButton;
    if (buttons & Qt::RightButton)
        flags |= kMkRButton;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= kMkShift;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= kMkControl;
    return flags;
}

bool CTreeCtrlEx::IsInSubtree(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    // Walks up through the parents. A null item gives false.
    for (; item; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

void CTreeCtrlEx::ForgetItems(QTreeWidgetItem* item) {
    if (IsInSubtree(m_hClickedItem, item))
        m_hClickedItem = nullptr;
    if (IsInSubtree(m_hAnchorItem, item))
        m_hAnchorItem = nullptr;
}

void CTreeCtrlEx::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Runs while the rows still exist, so their subtrees can be checked before Qt deletes them.
    // The row bound guards against a range past the children.
    QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    if (parentItem) {
        for (int row = start; row <= end && row < parentItem->childCount(); ++row)
            ForgetItems(parentItem->child(row));
    }
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

void CTreeCtrlEx::KeyPressByRules(QKeyEvent* event) {
    if (state() == QAbstractItemView::EditingState) {
        // Keys typed into an open label editor bypass every selection rule.
        QTreeWidget::keyPressEvent(event);
        return;
    }
    if (!ApplyKeyRules(event))
        return;
    // The caret is taken before the default processing so that FollowCaretMove can tell whether it
    // moved.
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    FollowCaretMove(before);
}
