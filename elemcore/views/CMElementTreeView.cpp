/*
 * Binds tree items to model elements through a CMTreeItemTable for two views: CMElementTreeView, a
 * dragging CExTreeView tied to a document, and CMTreeCtrl, a plain CTreeCtrlEx. Both fill the
 * table from element subtrees, map a clicked or selected tree item back to its element, and remove
 * elements from the table. The element view also deletes the element from its parent in the model,
 * keeps m_pSelectedElement in step with presses, key releases and deletions, and sets the
 * document's modified flag; CMTreeCtrl only changes its table.
 */
#include "elemcore/views/CMElementTreeView.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "elemcore/tree/CMElement.h"
#include "elemcore/views/CQoViewDocument.h"

namespace {

// Null for a null item and for an item the table holds no record of.
CMElement* ElementOf(const CMTreeItemTable& table, CTreeCtrlEx* tree, QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    CMTreeItem* record = table.GetTreeItem(CTreeCursor(item, tree));
    return record ? record->GetAssociatedElement() : nullptr;
}

void AddSubtree(CMTreeItemTable& table, CMElement* element) {
    // Iterative: a tree of any depth is safe.
    std::vector<CMElement*> stack{element};
    // Children are pushed in reverse so they pop in index order: for A with children B and C, B
    // and all of B's subtree are added before C, and each element before its children. Null
    // children are skipped.
    while (!stack.empty()) {
        CMElement* e = stack.back();
        stack.pop_back();
        table.AddItem(e);
        for (int i = e->GetChildCount() - 1; i >= 0; --i) {
            if (CMElement* child = e->GetChild(i))
                stack.push_back(child);
        }
    }
}

void CollectSelection(const CMTreeItemTable& table, const CTreeCtrlEx* ctrl, CMElementList& list) {
    // The selection walk needs the non-const tree; the list is appended to, not cleared, and items
    // without an element are left out.
    auto* tree = const_cast<CTreeCtrlEx*>(ctrl);
    for (QTreeWidgetItem* item = tree->GetFirstSelectedItem(); item;
         item = tree->GetNextSelectedItem(item)) {
        if (CMElement* element = ElementOf(table, tree, item))
            list.Add(element);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CMElementTreeView

CMElementTreeView::CMElementTreeView(CQoViewDocument* document, QWidget* parent)
    : CExTreeView(parent), m_pDocument(document) {}

CMElementTreeView::~CMElementTreeView() = default;

void CMElementTreeView::OnInitialUpdate(CMElement* root) {
    // Creates the root item bound to `root` only; its children are added by AddRootElement.
    m_itemTable.CreateRootItem(*this, root);
    viewport()->setCursor(Qt::ArrowCursor);
}

void CMElementTreeView::AddRootElement(CMElement* root) {
    // A second call rebinds the existing root item instead of creating another; the root itself is
    // never added as an item, only its subtrees.
    if (!m_itemTable.GetRootItem())
        m_itemTable.CreateRootItem(*this, root);
    else
        m_itemTable.GetRootItem()->SetAssociatedElement(root);
    if (!root)
        return;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (CMElement* child = root->GetChild(i))
            AddSubtree(m_itemTable, child);
    }
}

CMElement* CMElementTreeView::GetElementOf(QTreeWidgetItem* item) const {
    return ElementOf(m_itemTable, const_cast<CMElementTreeView*>(this), item);
}

CMElement* CMElementTreeView::GetClickedElement() const {
    return GetElementOf(m_hClickedItem);
}

void CMElementTreeView::HighlightItem(CMElement* element) {
    // Nothing changes unless the element has a record with a tree item; only then do the caret and
    // m_pSelectedElement move.
    CMTreeItem* record = m_itemTable.GetTreeItem(element);
    if (!record || !record->GetTreeItem())
        return;
    SetCaretItem(record->GetTreeItem().m_hTreeItem);
    m_pSelectedElement = element;
}

void CMElementTreeView::ExpandChildItem(CMElement* element) {
    if (CMTreeItem* record = m_itemTable.GetTreeItem(element)) {
        if (QTreeWidgetItem* item = record->GetTreeItem().m_hTreeItem)
            item->setExpanded(true);
    }
}

void CMElementTreeView::GetSelection(CMElementList& list) const {
    CollectSelection(m_itemTable, this, list);
}

CMElement* CMElementTreeView::GetFirstSelectedElement() const {
    return GetElementOf(GetFirstSelectedItem());
}

void CMElementTreeView::AddElement(CMElement* element, int modified) {
    if (!element)
        return;
    m_itemTable.AddItem(element);
    // Recursive: each child call passes TRUE, so for an element with one child the document gets
    // TRUE first and `modified` from the top call last.
    for (int i = 0; i < element->GetChildCount(); ++i) {
        if (CMElement* child = element->GetChild(i))
            AddElement(child, TRUE);
    }
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(modified);
}

int CMElementTreeView::DeleteElement(CMElement* element) {
    // Null and the root element are refused with 0.
    if (!element || element == m_itemTable.GetRootElement())
        return 0;
    m_itemTable.DeleteItem(element);
    CMElement* parent = element->GetParent();
    // A selected element below the one being deleted is forgotten before the model deletes it.
    if (m_pSelectedElement && element->DoesChildExist(m_pSelectedElement))
        m_pSelectedElement = nullptr;
    if (!parent || !parent->DeleteChild(element, TRUE))
        return 0;
    // After a deletion the selection falls back to the first selected element, then to the root.
    m_pSelectedElement = GetFirstSelectedElement();
    if (!m_pSelectedElement)
        m_pSelectedElement = m_itemTable.GetRootElement();
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(TRUE);
    return 1;
}

int CMElementTreeView::DeleteElements(CMElementList& list) {
    // Deletes from the end and stops at the first failure: for [A, B, C], C goes first, and if B
    // fails the call returns 0 with C deleted and A untouched.
    for (int i = list.GetSize() - 1; i >= 0; --i) {
        if (!DeleteElement(list[i]))
            return 0;
    }
    return 1;
}

void CMElementTreeView::OnMousePressed() {
    // Keeps m_pSelectedElement at the first selected element after each press; OnKeyReleased does
    // the same after each key.
    m_pSelectedElement = GetFirstSelectedElement();
}

void CMElementTreeView::OnKeyReleased() {
    m_pSelectedElement = GetFirstSelectedElement();
}

// ---------------------------------------------------------------------------
// CMTreeCtrl

CMTreeCtrl::CMTreeCtrl(QWidget* parent) : CTreeCtrlEx(parent) {
    // The root item exists from construction on, so AddRootElement can always rebind it without a
    // null check.
    m_itemTable.CreateRootItem(*this);
}

CMTreeCtrl::~CMTreeCtrl() = default;

void CMTreeCtrl::AddRootElement(CMElement* root) {
    m_itemTable.GetRootItem()->SetAssociatedElement(root);
    if (!root)
        return;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (CMElement* child = root->GetChild(i))
            AddSubtree(m_itemTable, child);
    }
}

void CMTreeCtrl::AddElement(CMElement* element) {
    // Unlike AddRootElement, the element itself gets an item as well as its subtree; no document
    // is told.
    if (element)
        AddSubtree(m_itemTable, element);
}

int CMTreeCtrl::DeleteElement(CMElement* element) {
    // Only the table entry goes; the model element stays with its parent.
    if (!element || element == m_itemTable.GetRootElement())
        return 0;
    m_itemTable.DeleteItem(element);
    return 1;
}

int CMTreeCtrl::DeleteElements(CMElementList& list) {
    for (int i = list.GetSize() - 1; i >= 0; --i) {
        if (!DeleteElement(list[i]))
            return 0;
    }
    return 1;
}

CMElement* CMTreeCtrl::GetElementOf(QTreeWidgetItem* item) const {
    return ElementOf(m_itemTable, const_cast<CMTreeCtrl*>(this), item);
}

CMElement* CMTreeCtrl::GetFirstSelectedElement() const {
    return GetElementOf(GetFirstSelectedItem());
}

CMElement* CMTreeCtrl::GetSelectedElement() const {
    // The element of the clicked item, not of the first selected one.
    return GetElementOf(m_hClickedItem);
}

void CMTreeCtrl::GetSelection(CMElementList& list) const {
    CollectSelection(m_itemTable, this, list);
}

void CMTreeCtrl::ExpandChildItem(CMElement* element) {
    if (CMTreeItem* record = m_itemTable.GetTreeItem(element)) {
        if (QTreeWidgetItem* item = record->GetTreeItem().m_hTreeItem)
            item->setExpanded(true);
    }
}

void CMTreeCtrl::HighlightItem(CMElement* element) {
    if (CMTreeItem* record = m_itemTable.GetTreeItem(element))
        SetCaretItem(record->GetTreeItem().m_hTreeItem);
}

int CMTreeCtrl::SelChanged(unsigned flags, const QPoint& point) {
    // Applies the click rules to the item under the point and repaints the viewport so the
    // selection marks follow; TRUE tells the caller to let the base handle the press.
    const bool defaultProcessing = ApplyClickRules(flags, itemAt(point));
    viewport()->update();
    return defaultProcessing ? TRUE : FALSE;
}

void CMTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // The same button masking as in CExTreeView, without drag tracking or an after-press hook.
    unsigned flags = MouseFlags(event);
    if (event->button() == Qt::LeftButton)
        flags &= ~kMkRButton;
    else if (event->button() == Qt::RightButton)
        flags &= ~kMkLButton;
    if (SelChanged(flags, event->position().toPoint())) {
        CTreeCtrlEx::mousePressEvent(event);
        if (flags & kMkLButton)
            MarkCaretSelected();
    }
}

void CMTreeCtrl::keyPressEvent(QKeyEvent* event) {
    KeyPressByRules(event);
}
