/*
 * Keeps one record per shown element, pairing the element with its tree item, plus a root record
 * for the control's top level. Records are found by element, cursor or index through linear
 * searches. AddItem places new items under the parent element's item. DeleteItem walks an
 * element's subtree and releases items children first. The records are held by shared_ptr and are
 * shared between table copies.
 */
#include "elemcore/views/CMTreeItem.h"

#include <utility>

#include "elemcore/tree/CMElement.h"

CMTreeItem::~CMTreeItem() = default;

void CMTreeItem::ReleaseTreeItem() {
    // The cursor is emptied before the delete, so the record never points at a freed item. The
    // tree's invisible root item belongs to the tree and is never deleted.
    QTreeWidgetItem* item = m_item.m_hTreeItem;
    m_item.m_hTreeItem = nullptr;
    if (item && m_item.m_pTree && item != m_item.m_pTree->invisibleRootItem())
        delete item;
}

CMTreeItemTable::~CMTreeItemTable() = default;

CMElement* CMTreeItemTable::GetRootElement() const {
    return m_pRoot ? m_pRoot->GetAssociatedElement() : nullptr;
}

int CMTreeItemTable::IndexOf(const CMElement* element) const {
    if (!element)
        return -1;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->GetAssociatedElement() == element)
            return int(i);
    }
    return -1;
}

// For each pair of children i < j where child j's record comes before child i's, the two records
// are swapped. The children's records are thus permuted among the slots they already occupy:
// children A and B at slots 5 and 2 end at 2 and 5. Records of other elements keep their slots.
void CMTreeItemTable::ResetItems(CMElement* parent) {
    if (!parent)
        return;
    const int count = parent->GetChildCount();
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int ri = IndexOf(parent->GetChild(i));
            const int rj = IndexOf(parent->GetChild(j));
            if (ri >= 0 && rj >= 0 && rj < ri)
                std::swap(m_items[std::size_t(ri)], m_items[std::size_t(rj)]);
        }
    }
}

void CMTreeItemTable::SortItemByName() {
    m_items.clear();
    m_pRoot.reset();
}

void CMTreeItemTable::DeleteItem(CMElement* element) {
    if (!element)
        return;
    // Children are removed first, because deleting a QTreeWidgetItem also deletes its child items,
    // which would leave the children's records pointing at freed items. The recursion runs even
    // when `element` itself has no record.
    for (int i = 0; i < element->GetChildCount(); ++i)
        DeleteItem(element->GetChild(i));
    const int index = IndexOf(element);
    if (index < 0)
        return;
    // The record is copied out before the erase, so it stays alive while its item is released.
    std::shared_ptr<CMTreeItem> record = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    record->ReleaseTreeItem();
}

void CMTreeItemTable::DeleteItem(unsigned index) {
    if (index < m_items.size())
        DeleteItem(m_items[index]->GetAssociatedElement());
}

CMTreeItem* CMTreeItemTable::AddItem(CMElement* element) {
    if (!element || !m_pRoot)
        return nullptr;
    const QString name = QString::fromUtf8(element->GetName().GetString());
    if (CMTreeItem* record = GetTreeItem(element)) {
        CTreeCursor item = record->GetTreeItem();
        if (item.m_hTreeItem && item.m_pTree) {
            item.m_hTreeItem->setText(0, name);
            item.m_pTree->SetItemImage(item.m_hTreeItem, element->GetID());
        }
        return record;
    }
    CMTreeItem* parentRecord = GetTreeItem(element->GetParent());
    // When the parent has no record, or its record has lost its item, the new item goes to the top
    // level.
    if (!parentRecord || !parentRecord->GetTreeItem())
        parentRecord = m_pRoot.get();
    const CTreeCursor parentItem = parentRecord->GetTreeItem();
    const CTreeCursor item = parentItem.AddTail(name, element->GetID());
    if (!item)
        return nullptr;
    m_items.push_back(std::make_shared<CMTreeItem>(element, item));
    return m_items.back().get();
}

void CMTreeItemTable::CreateRootItem(CTreeCtrlEx& ctrl, CMElement* root) {
    m_pRoot = std::make_shared<CMTreeItem>(root, ctrl.GetRootItem());
}

CMTreeItem* CMTreeItemTable::GetTreeItem(unsigned index) const {
    return index < m_items.size() ? m_items[index].get() : nullptr;
}

CMTreeItem* CMTreeItemTable::GetTreeItem(const CTreeCursor& cursor) const {
    if (!cursor)
        return nullptr;
    for (const auto& record : m_items) {
        if (record->GetTreeItem() == cursor)
            return record.get();
    }
    return nullptr;
}

CMTreeItem* CMTreeItemTable::GetTreeItem(const CMElement* element) const {
    const int index = IndexOf(element);
    return index < 0 ? nullptr : m_items[std::size_t(index)].get();
}
