#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOMObject.h"
#include "platform/core/CString.h"

class CQoCOM_MElementList;

/// A host model element: its name, id and children. Indices are 0-based; a
/// search depth of -1 searches the whole subtree; `exact` TRUE compares
/// whole names, FALSE finds names that contain the text. See CQoCOMObject
/// for binding, out proxies and errors.
class ELEMCORE_API CQoCOM_MElement : public CQoCOMObject {
public:
    CString GetName() const;
    void SetName(const char* name);
    int GetID() const;
    void SetID(int id);
    /// FALSE for the root (no parent).
    int GetParent(CQoCOM_MElement* out) const;
    int GetChildCount() const;
    /// FALSE for an index the element does not have.
    int GetChild(int index, CQoCOM_MElement* out) const;
    /// The runtime class name of the host object.
    CString GetClassNameA() const;

    int FindOneName(const char* name, CQoCOM_MElement* out, int depth = -1, int exact = TRUE) const;
    int FindOneID(int id, CQoCOM_MElement* out, int depth = -1) const;
    /// Binds `list` to a new host list of the matches and returns its size;
    /// 0 (with `list` unchanged) when the host made no list.
    int FindName(const char* name, CQoCOM_MElementList* list, int depth = -1,
                 int exact = TRUE) const;
    int FindID(int id, CQoCOM_MElementList* list, int depth = -1) const;

    /// Removes the child at `index`, deleting it when `deleteObject` is
    /// non-zero; the host's BOOL result.
    int Remove(int index, int deleteObject = TRUE);
    /// Removes `child` (which must be bound) from this element's children.
    int Remove(CQoCOM_MElement* child, int deleteObject = TRUE);
    void RemoveAll(int deleteObjects = TRUE);
    void SortByID();
    void SortByName();
    /// Adds `child` (which must be bound) as the last child.
    void Add(CQoCOM_MElement* child);
    /// Binds `out` to a copy of this element made under `parent`, or
    /// without a parent when `parent` is null (which must be bound
    /// otherwise).
    int Duplicate(CQoCOM_MElement* out, CQoCOM_MElement* parent = nullptr);
    /// Moves `child` under this element; FALSE without asking the host when
    /// `child` is null.
    int MoveChild(CQoCOM_MElement* child);
};
