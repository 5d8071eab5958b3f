#pragma once
#include <QTreeWidget>

#include "elemcore/views/ViewsExport.h"
#include "platform/core/Types.h"

class CTreeCtrlEx;
class QTreeWidgetItem;

/// An item of a tree control: the item and the control it belongs to. A
/// null item is "no item". The cursor does not own the item.
struct ELEMCORE_VIEWS_API CTreeCursor {
    QTreeWidgetItem* m_hTreeItem = nullptr;
    CTreeCtrlEx* m_pTree = nullptr;

    CTreeCursor() = default;
    CTreeCursor(QTreeWidgetItem* item, CTreeCtrlEx* tree) : m_hTreeItem(item), m_pTree(tree) {}

    explicit operator bool() const { return m_hTreeItem != nullptr; }
    bool operator==(const CTreeCursor& other) const { return m_hTreeItem == other.m_hTreeItem; }
    QTreeWidgetItem* GetItem() const { return m_hTreeItem; }
    /// The next or previous item of the visible walk; a null cursor at the end.
    CTreeCursor GetNextVisible() const;
    CTreeCursor GetPrevVisible() const;
    /// A new item with `text` as the last child of this one (of the top level
    /// for the control's root cursor).
    CTreeCursor AddTail(const QString& text, int image = -1) const;
};

/// Button and key flags of a mouse event, as the owner of a control passes
/// them to the selection rules (the values of the Windows MK_ flags, which
/// archives and derived programs may compare against).
enum : unsigned {
    kMkLButton = 0x0001,
    kMkRButton = 0x0002,
    kMkShift = 0x0004,
    kMkControl = 0x0008,
};

/// A tree control with several selected items at once.
///
/// Two states are kept apart: an item's selected bit (QTreeWidgetItem's
/// selection) and the caret, the control's own single current item. As in
/// the Windows control these widgets replace, a caret move by the user or by
/// SetCaretItem clears the bit of the old caret and sets the bit of the new
/// one; everything else about the bits is decided by the selection rules,
/// never by Qt's own selection handling (the control's selection mode is
/// NoSelection, so Qt's default processing only moves the caret, and a caret
/// Qt sets on its own, such as on focus, selects nothing).
///
/// Visible items are the top-level items and the children of expanded items,
/// walked from the top (`GetFirstVisibleItem`, `GetNextVisibleItem`).
/// An item's image number (−1: none) is kept in the item; with an image list
/// set the item shows that icon.
class ELEMCORE_VIEWS_API CTreeCtrlEx : public QTreeWidget {
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;

    /// The cursor standing for the top level (the invisible root item).
    CTreeCursor GetRootItem();
    /// A new item with `text` as the last child of `parent` (the top level
    /// when `parent` is null); the control owns it.
    CTreeCursor InsertItem(const QString& text, QTreeWidgetItem* parent, int image = -1);
    QTreeWidgetItem* GetFirstVisibleItem() const;
    /// Null after the last or before the first visible item.
    QTreeWidgetItem* GetNextVisibleItem(QTreeWidgetItem* item) const;
    QTreeWidgetItem* GetPrevVisibleItem(QTreeWidgetItem* item) const;
    /// The caret item, or null.
    QTreeWidgetItem* GetCaretItem() const { return currentItem(); }
    /// Moves the caret as the control does: the old caret loses its selected
    /// bit, the new one (if any) gets it. Null removes the caret.
    void SetCaretItem(QTreeWidgetItem* item);
    /// Image and selected image number of `item` (both are the same here).
    void SetItemImage(QTreeWidgetItem* item, int image);
    static int GetItemImage(const QTreeWidgetItem* item);
    /// Icons by image number; items whose number lies outside show none.
    void SetImageList(QList<QIcon> icons);

    /// The first, next or previous selected item of the visible walk; null
    /// at the end.
    QTreeWidgetItem* GetFirstSelectedItem() const;
    QTreeWidgetItem* GetNextSelectedItem(QTreeWidgetItem* item) const;
    QTreeWidgetItem* GetPrevSelectedItem(QTreeWidgetItem* item) const;
    /// Walks the visible items from the first: every item before the first
    /// of the two ends met is cleared, the range between the ends (both
    /// included) is selected and every later visible item cleared; `to`
    /// becomes the caret. FALSE, with nothing changed, when neither end is
    /// visible. A null `from` stands for `to`.
    int SelectItems(QTreeWidgetItem* from, QTreeWidgetItem* to);
    /// Clears the selected bit of every visible item.
    void ClearSelection();

    /// The item of the last button press, or null.
    QTreeWidgetItem* GetClickedItem() const { return m_hClickedItem; }
    /// The start of a Shift range selection, or null.
    QTreeWidgetItem* GetAnchorItem() const { return m_hAnchorItem; }

protected:
    /// The click rules. `flags` are kMk* flags, `item` the item under the
    /// mouse (may be null). Returns TRUE when the control's default
    /// processing (moving the caret) is to follow.
    bool ApplyClickRules(unsigned flags, QTreeWidgetItem* item);
    /// The key rules for a key press outside label editing. Returns TRUE
    /// when the default processing is to follow.
    bool ApplyKeyRules(QKeyEvent* event);
    /// A key press as the derived trees handle it: while a label is edited
    /// the key goes to the editor; otherwise the key rules, then the
    /// control's default processing and the caret's bit following it.
    void KeyPressByRules(QKeyEvent* event);
    /// After the default processing of a plain click the caret carries its
    /// bit even when the click did not move it.
    void MarkCaretSelected();
    /// After default processing that may have moved the caret away from
    /// `before`: the old caret loses its bit, the new one gets it.
    void FollowCaretMove(QTreeWidgetItem* before);
    /// Moves the caret (null: removes it) without touching any bit.
    void MoveCaretOnly(QTreeWidgetItem* item);

    static unsigned MouseFlags(const QMouseEvent* event);

    /// Forgets every remembered item that lies in `item`'s subtree, before
    /// the control deletes it. Derived classes that remember items extend it.
    virtual void ForgetItems(QTreeWidgetItem* item);
    /// TRUE when `item` is `ancestor` or lies below it.
    static bool IsInSubtree(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);

    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

    QTreeWidgetItem* m_hClickedItem = nullptr;
    QTreeWidgetItem* m_hAnchorItem = nullptr;

private:
    QList<QIcon> m_images;
};
