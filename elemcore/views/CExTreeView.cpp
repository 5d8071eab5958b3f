/*
 * Implements the tree view that drags items with the mouse: it draws its own drag cursors, turns a
 * left press into a drag once the mouse has moved the start-drag distance, moves a translucent
 * picture of the item with the pointer, and on a left release over an accepted item inserts a new
 * child there and removes the source. Presses and keys are run through the base class's click and
 * key rules. The drag state (m_bDragging, m_hDraggedItem, m_hPressedItem) is reset by EndDrag, and
 * ForgetItems drops any of these pointers that fall inside a subtree being forgotten.
 */
#include "elemcore/views/CExTreeView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// The three drag cursors: an arrow with a box (move), with a box and a plus
// (copy), and a barred circle (no drop). Drawn once per process.
QPixmap DrawArrow() {
    // A 32x32 transparent picture with a black, white-edged arrow whose tip is at (1,1), the hot
    // spot QfxLoadTreeCursor gives the move and copy cursors.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 7);
    return pixmap;
}

QPixmap DrawDragCursor(int id) {
    // The no-drop picture starts empty; the move and copy pictures are drawn over the arrow.
    QPixmap pixmap = id == kCursorNoDrop ? QPixmap(32, 32) : DrawArrow();
    if (id == kCursorNoDrop)
        pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (id == kCursorNoDrop) {
        // A 4-pixel black ring and bar painted first, then a 2-pixel red one on top, leave a red
        // sign with a black outline.
        p.setPen(QPen(Qt::black, 4));
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        return pixmap;
    }
    // The dotted box below the arrow stands for the dragged item; the copy cursor adds a black
    // square with a white plus at its right.
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::white);
    p.drawRect(12, 18, 12, 9);
    if (id == kCursorDragCopy) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRect(24, 20, 7, 7);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(25.5, 23.5), QPointF(29.5, 23.5));
        p.drawLine(QPointF(27.5, 21.5), QPointF(27.5, 25.5));
    }
    return pixmap;
}

} // namespace

QCursor QfxLoadTreeCursor(int id) {
    // Hot spots: the arrow tip (1,1) for move and copy, the centre (16,16) for the barred circle.
    switch (id) {
    case kCursorDragMove:
    case kCursorDragCopy:
        return QCursor(DrawDragCursor(id), 1, 1);
    case kCursorNoDrop:
        return QCursor(DrawDragCursor(id), 16, 16);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

CExTreeView::CExTreeView(QWidget* parent) : CTreeCtrlEx(parent) {
    // With tracking off, move events arrive only while a button is held, which is all the drag
    // code needs.
    setMouseTracking(false);
}

CExTreeView::~CExTreeView() = default;

// The default hooks refuse everything, so a plain CExTreeView never starts a drag.
int CExTreeView::ItemCanBeDragged(QTreeWidgetItem*) {
    return FALSE;
}

int CExTreeView::IsItemCanBeDroppedOn(QTreeWidgetItem*, QTreeWidgetItem*) {
    return FALSE;
}

void CExTreeView::CopyItemProperties(QTreeWidgetItem*, QTreeWidgetItem*) {}

int CExTreeView::BeginDrag(QTreeWidgetItem* item, const QPoint& point, bool copy) {
    if (m_bDragging || !item || !ItemCanBeDragged(item))
        return FALSE;
    m_bDragging = true;
    m_hDraggedItem = item;
    // Grabbing the mouse keeps the move and release events coming here even when the pointer
    // leaves the viewport.
    viewport()->grabMouse();
    SetCaretItem(item);

    const QRect rect = visualItemRect(item);
    m_pDragImage = std::make_unique<QLabel>(viewport());
    m_pDragImage->setPixmap(viewport()->grab(rect));
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->setWindowOpacity(0.7);
    m_pDragImage->resize(rect.size());
    // The hot spot keeps the picture at the same offset under the pointer: an item rect at (0,40)
    // pressed at (30,48) gives (30,8), so the pointer at (50,100) puts the picture at (20,92).
    m_dragHotSpot = point - rect.topLeft();
    m_pDragImage->move(point - m_dragHotSpot);
    m_pDragImage->show();
    ShowCursor(copy ? kCursorDragCopy : kCursorDragMove);
    return TRUE;
}

void CExTreeView::ShowCursor(int id) {
    m_nCursorId = id;
    viewport()->setCursor(QfxLoadTreeCursor(id));
}

bool CExTreeView::CanDropOn(QTreeWidgetItem* target) {
    // A drop needs a target and a running drag, and the target must lie outside the dragged item's
    // subtree; only then is the derived hook asked.
    if (!target || !m_hDraggedItem || IsInSubtree(target, m_hDraggedItem))
        return false;
    return IsItemCanBeDroppedOn(m_hDraggedItem, target) != FALSE;
}

void CExTreeView::EndDrag() {
    m_bDragging = false;
    m_hDraggedItem = nullptr;
    m_pDragImage.reset();
    viewport()->releaseMouse();
    // Cursor id 0 means the arrow again, matching the cursor just unset.
    m_nCursorId = 0;
    viewport()->unsetCursor();
}

void CExTreeView::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // Only a left press remembers an item as a drag candidate.
    m_hPressedItem = event->button() == Qt::LeftButton ? item : nullptr;
    m_pressPoint = event->position().toPoint();
    unsigned flags = MouseFlags(event);
    // The bit of the other button is cleared, so a press while both buttons are down follows the
    // button that was pressed.
    if (event->button() == Qt::LeftButton)
        flags &= ~kMkRButton;
    else if (event->button() == Qt::RightButton)
        flags &= ~kMkLButton;
    // The base handler runs only when the click rules allow it; OnMousePressed runs in every case.
    if (ApplyClickRules(flags, item)) {
        CTreeCtrlEx::mousePressEvent(event);
        if (flags & kMkLButton)
            MarkCaretSelected();
    }
    OnMousePressed();
}

void CExTreeView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!m_bDragging) {
        if ((event->buttons() & Qt::LeftButton) && m_hPressedItem &&
            (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            QTreeWidgetItem* item = m_hPressedItem;
            // Cleared before BeginDrag so a refused drag is not tried again on each later move;
            // the drag starts at the press point, where the item was picked up.
            m_hPressedItem = nullptr;
            BeginDrag(item, m_pressPoint, event->modifiers() & Qt::ShiftModifier);
        }
        if (!m_bDragging)
            CTreeCtrlEx::mouseMoveEvent(event);
        return;
    }
    if (m_pDragImage)
        m_pDragImage->move(point - m_dragHotSpot);
    // During a drag the cursor shows copy while Shift is held, move otherwise, and the barred
    // circle over any place CanDropOn refuses.
    const bool copy = event->modifiers() & Qt::ShiftModifier;
    ShowCursor(CanDropOn(itemAt(point)) ? (copy ? kCursorDragCopy : kCursorDragMove)
                                        : kCursorNoDrop);
}

void CExTreeView::mouseReleaseEvent(QMouseEvent* event) {
    m_hPressedItem = nullptr;
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        CTreeCtrlEx::mouseReleaseEvent(event);
        return;
    }
    // The dragged item and the drop decision are taken before EndDrag, which clears
    // m_hDraggedItem.
    QTreeWidgetItem* dragged = m_hDraggedItem;
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const bool drop = CanDropOn(target);
    EndDrag();
    if (!drop)
        return;
    CTreeCursor added = InsertItem(QStringLiteral("Untitled"), target);
    CopyItemProperties(added.m_hTreeItem, dragged);
    // Only Ctrl alone keeps the source; Ctrl+Shift or no modifier deletes the dragged item with
    // its children.
    if (event->modifiers() != Qt::ControlModifier)
        delete dragged;
}

void CExTreeView::keyPressEvent(QKeyEvent* event) {
    // Every key goes through the key rules; the base key handler is not called here.
    KeyPressByRules(event);
}

void CExTreeView::keyReleaseEvent(QKeyEvent* event) {
    // The base runs first so OnKeyReleased sees the selection the key produced.
    CTreeCtrlEx::keyReleaseEvent(event);
    OnKeyReleased();
}

void CExTreeView::ForgetItems(QTreeWidgetItem* item) {
    // The base forgets its own references first; then a pressed item inside the subtree is
    // dropped, and a drag of an item inside it is ended.
    CTreeCtrlEx::ForgetItems(item);
    if (IsInSubtree(m_hPressedItem, item))
        m_hPressedItem = nullptr;
    if (m_bDragging && IsInSubtree(m_hDraggedItem, item))
        EndDrag();
}
