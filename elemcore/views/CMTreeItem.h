#pragma once
#include <memory>
#include <vector>

#include "elemcore/views/CTreeCtrlEx.h"
#include "elemcore/views/ViewsExport.h"

class CMElement;

/// The link between one tree item and the element it shows. Neither is
/// owned by the record.
class ELEMCORE_VIEWS_API CMTreeItem {
public:
    CMTreeItem(CMElement* element, CTreeCursor item) : m_pElement(element), m_item(item) {}
    virtual ~CMTreeItem();

    /// Deletes the item (with its child items) from its control; the record
    /// then holds no item. The control's top level is never deleted.
    virtual void ReleaseTreeItem();
    virtual CTreeCursor GetTreeItem() const { return m_item; }
    virtual CMElement* GetAssociatedElement() const { return m_pElement; }
    void SetAssociatedElement(CMElement* element) { m_pElement = element; }

private:
    CMElement* m_pElement;
    CTreeCursor m_item;
};

/// The records of one tree control: a root record for the control's top
/// level (its element is the tree's root, or null) and the item records in
/// insertion order.
///
/// Copies share the records (copying a table copies the record pointers;
/// the last table that holds a record frees it).
class ELEMCORE_VIEWS_API CMTreeItemTable {
public:
    CMTreeItemTable() = default;
    virtual ~CMTreeItemTable();
    CMTreeItemTable(const CMTreeItemTable&) = default;
    CMTreeItemTable& operator=(const CMTreeItemTable&) = default;

    /// Reorders the records of `parent`'s children that have records into
    /// the order of its children list; the control's items stay where they
    /// are. Nothing for a null parent.
    virtual void ResetItems(CMElement* parent);
    /// Drops every record and the root record; the control's items stay.
    virtual void SortItemByName();
    /// Deletes the records (and items) of `element`'s subtree, children
    /// first; elements without a record are skipped.
    virtual void DeleteItem(CMElement* element);
    /// The same for the element of the record at `index`; nothing when out
    /// of range.
    virtual void DeleteItem(unsigned index);
    /// Updates the item of an element that has a record (text, image);
    /// otherwise adds an item as the last child of the parent's item (the
    /// top level when the parent has no record) and a record for it. Returns
    /// the record, or null without a root record or for a null element.
    virtual CMTreeItem* AddItem(CMElement* element);
    /// Makes the root record for `ctrl`'s top level, standing for `root`
    /// (may be null).
    virtual void CreateRootItem(CTreeCtrlEx& ctrl, CMElement* root = nullptr);
    /// The record at `index`, or null when out of range.
    virtual CMTreeItem* GetTreeItem(unsigned index) const;
    /// The record whose item is the cursor's, or null.
    virtual CMTreeItem* GetTreeItem(const CTreeCursor& cursor) const;
    /// The record of `element`, or null.
    virtual CMTreeItem* GetTreeItem(const CMElement* element) const;
    virtual int GetNumberOfTreeItem() const { return int(m_items.size()); }

    CMTreeItem* GetRootItem() const { return m_pRoot.get(); }
    /// The element the root record stands for, or null.
    CMElement* GetRootElement() const;

private:
    int IndexOf(const CMElement* element) const;

    std::shared_ptr<CMTreeItem> m_pRoot;
    std::vector<std::shared_ptr<CMTreeItem>> m_items;
};
