#pragma once
#include <QCursor>
#include <array>
#include <memory>

#include "elemcore/views/CTreeCtrlEx.h"
#include "elemcore/views/ViewsExport.h"

class QLabel;

/// Cursor numbers of the tree views; the pictures are drawn by the library.
enum : int {
    kCursorDragMove = 11301,
    kCursorDragCopy = 11302,
    kCursorNoDrop = 11303,
};

/// The cursor of `id` (kCursorDragMove, kCursorDragCopy, kCursorNoDrop); the
/// arrow for any other number.
ELEMCORE_VIEWS_API QCursor QfxLoadTreeCursor(int id);

/// A tree view with several selected items and drag and drop of items.
///
/// Mouse: Ctrl+left toggles the clicked item (the anchor is cleared),
/// Shift+left selects the visible range from the anchor (the caret when there
/// is none) to the clicked item, a plain left click clears the selection and
/// moves the caret, a right click selects the clicked item alone. Keys:
/// Shift+Up/Down extend the range from the anchor; any other key of code 32
/// or more clears the selection first; while a label is edited every key
/// goes to the editor.
///
/// Dragging starts only when `ItemCanBeDragged` allows it (never in this
/// class). Dropping on an item that `IsItemCanBeDroppedOn` accepts inserts a
/// new item "Untitled" as its last child, hands it to `CopyItemProperties`,
/// and deletes the dragged item unless Ctrl alone was held (copy). A drop on
/// the dragged item itself or below it is refused whatever the hook says:
/// it would delete the new item with its source.
class ELEMCORE_VIEWS_API CExTreeView : public CTreeCtrlEx {
public:
    explicit CExTreeView(QWidget* parent = nullptr);
    ~CExTreeView() override;

    bool IsDragging() const { return m_bDragging; }
    QTreeWidgetItem* GetDraggedItem() const { return m_hDraggedItem; }
    /// The cursor id the view shows now: 0 for the arrow, else kCursor*.
    int GetCurrentCursorId() const { return m_nCursorId; }

    /// The begin-drag notification: starts a drag of `item` at `point`
    /// (viewport coordinates) when none is running and the hook allows it.
    /// Returns TRUE when the drag started.
    int BeginDrag(QTreeWidgetItem* item, const QPoint& point, bool copy);

    // Hooks for derived views.
    virtual int ItemCanBeDragged(QTreeWidgetItem* item);
    virtual int IsItemCanBeDroppedOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    virtual void CopyItemProperties(QTreeWidgetItem* newItem, QTreeWidgetItem* oldItem);

protected:
    /// Runs after every mouse press has been handled.
    virtual void OnMousePressed() {}
    /// Runs after every key release has been handled.
    virtual void OnKeyReleased() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void ForgetItems(QTreeWidgetItem* item) override;

private:
    void ShowCursor(int id);
    bool CanDropOn(QTreeWidgetItem* target);
    void EndDrag();

    bool m_bDragging = false;
    QTreeWidgetItem* m_hDraggedItem = nullptr;
    QTreeWidgetItem* m_hPressedItem = nullptr;
    QPoint m_pressPoint;
    std::unique_ptr<QLabel> m_pDragImage;
    QPoint m_dragHotSpot;
    int m_nCursorId = 0;
};
