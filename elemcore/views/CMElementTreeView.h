#pragma once
#include "elemcore/views/CExTreeView.h"
#include "elemcore/views/CMTreeItem.h"
#include "elemcore/views/ViewsExport.h"

class CMElement;
class CMElementList;
class CQoViewDocument;

/// A tree view bound to an element tree: one item per element, several
/// selected at once (the rules of CExTreeView). The view never owns the
/// elements; `DeleteElement` deletes one through its parent.
class ELEMCORE_VIEWS_API CMElementTreeView : public CExTreeView {
public:
    /// `document` (may be null) gets its modified flag from AddElement and
    /// DeleteElement; it is not owned.
    explicit CMElementTreeView(CQoViewDocument* document = nullptr, QWidget* parent = nullptr);
    ~CMElementTreeView() override;

    /// Creates the root record (standing for `root`, which may be null) and
    /// shows the arrow cursor. Call once before adding elements.
    virtual void OnInitialUpdate(CMElement* root = nullptr);
    /// Adds every child of `root` with its subtree under the top level, after
    /// making the root record stand for `root`.
    void AddRootElement(CMElement* root);

    virtual CMElement* GetClickedElement() const;
    /// Makes the element's item the caret and remembers the element as the
    /// selected one.
    virtual void HighlightItem(CMElement* element);
    virtual void ExpandChildItem(CMElement* element);
    /// Appends the elements of the selected items in visible order.
    virtual void GetSelection(CMElementList& list) const;
    virtual CMElement* GetFirstSelectedElement() const;
    /// Adds (or updates) the element's item, then each child's with its
    /// subtree; the document's modified flag becomes `modified`.
    virtual void AddElement(CMElement* element, int modified);
    /// Removes the element's items and deletes it through its parent.
    /// 0 for the root record's element, for null, and when the parent
    /// refuses (the items are gone then); 1 when deleted.
    virtual int DeleteElement(CMElement* element);
    /// Deletes the listed elements from the last to the first; 0 at the
    /// first refusal (the elements after it are deleted already).
    virtual int DeleteElements(CMElementList& list);

    /// The element remembered after the last mouse press or key release.
    CMElement* GetSelectedElement() const { return m_pSelectedElement; }
    CMTreeItemTable& GetItemTable() { return m_itemTable; }
    CQoViewDocument* GetDocument() const { return m_pDocument; }
    /// The element shown by `item`, or null.
    CMElement* GetElementOf(QTreeWidgetItem* item) const;

protected:
    void OnMousePressed() override;
    void OnKeyReleased() override;

    CMTreeItemTable m_itemTable;
    CMElement* m_pSelectedElement = nullptr;
    CQoViewDocument* m_pDocument;
};

/// The element binding of CMElementTreeView for a control placed in a
/// dialog or window. The owner passes its mouse presses to `SelChanged`
/// (the control does so for its own presses).
class ELEMCORE_VIEWS_API CMTreeCtrl : public CTreeCtrlEx {
public:
    /// Creates the root record (standing for no element).
    explicit CMTreeCtrl(QWidget* parent = nullptr);
    ~CMTreeCtrl() override;

    /// The root record stands for `root`; each child of `root` is added with
    /// its subtree.
    void AddRootElement(CMElement* root);
    /// Adds (or updates) the element's item and its subtree's.
    void AddElement(CMElement* element);
    /// Removes the element's items only (the element stays); 0 for the root
    /// record's element and for null.
    int DeleteElement(CMElement* element);
    /// Removes the items of the listed elements, last to first; 0 at the
    /// first refusal.
    int DeleteElements(CMElementList& list);
    CMElement* GetFirstSelectedElement() const;
    /// The element of the clicked item, or null.
    CMElement* GetSelectedElement() const;
    void GetSelection(CMElementList& list) const;
    void ExpandChildItem(CMElement* element);
    /// Makes the element's item the caret.
    void HighlightItem(CMElement* element);
    /// The click rules for a press at `point` (viewport coordinates) with
    /// kMk* `flags`. Returns TRUE when the control's default processing
    /// should follow.
    int SelChanged(unsigned flags, const QPoint& point);
    CMTreeItemTable& GetItemTable() { return m_itemTable; }
    CMElement* GetElementOf(QTreeWidgetItem* item) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    CMTreeItemTable m_itemTable;
};
