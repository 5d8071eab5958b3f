#pragma once
#include <vector>

#include "elemcore/Export.h"
#include "elemcore/tree/CMElement.h"
#include "platform/core/Types.h"

class CFrameWnd;
class CQoTableData;

/// One engine speed of a CQoRpmSelFunc and its table data.
struct tagQORPMDATA {
    double rpm;
    CQoTableData* data; ///< owned by the CQoRpmSelFunc; never null
    DWORD reserved;     ///< kept 0
};

/// A set of table data, one per engine speed (rpm), in insertion order. The
/// object owns the table data of its entries; they are not its children.
///
/// Runtime class "CQoRpmSelFunc", schema 101 (versionable). Archive form,
/// after the CMElement portion: level marker, the entry count (int), then per
/// entry the rpm (double) and the table data as an object reference.
///
/// Automation: the element's members only; the entries are not reachable
/// by automation.
class ELEMCORE_API CQoRpmSelFunc : public CMElement {
    DECLARE_SERIAL(CQoRpmSelFunc)
public:
    /// No entries, no frame window. Does not add itself to `parent`'s
    /// children; a null name means "".
    explicit CQoRpmSelFunc(const char* name = nullptr, CMElement* parent = nullptr, int id = -1);
    /// Asks the frame window (if any) to close first, then deletes the table
    /// data of every entry and the subtree.
    ~CQoRpmSelFunc() override;

    /// Loading replaces the entries (deleting the table data held before)
    /// and makes this object the parent of each loaded table data. Throws
    /// CArchiveException on malformed data (a negative count, a count beyond
    /// the bytes left, an entry without table data, one table data in two
    /// entries); the entries held before are then kept.
    void Serialize(CArchive& ar) override;

    /// Appends the entry (rpm, data) and returns its position; equal rpm
    /// values are not merged. Takes ownership of `data` and sets its parent
    /// to this object. -1, and nothing done, for null and for data that an
    /// entry already holds.
    virtual int AddRpmData(double rpm, CQoTableData* data);
    /// Removes the entry holding `data`, deleting it.
    virtual void RemoveRpmData(CQoTableData* data);
    /// Removes every entry whose rpm equals `rpm` exactly, deleting its data.
    virtual void RemoveRpmData(double rpm);
    /// The rpm of entry `i`, which must be below the count.
    virtual double GetRpm(int i) const;
    virtual double& GetRpm(int i);
    /// The first position holding `data` / exactly `rpm`, or -1.
    virtual int GetRpmIndex(const CQoTableData* data) const;
    virtual int GetRpmIndex(double rpm) const;
    virtual int GetRpmCount() const;
    /// The table data of the first entry with exactly `rpm`, or null. The
    /// object keeps it.
    virtual CQoTableData* GetRpmData(double rpm) const;
    /// The table data of entry `i`, or null when `i` is out of range.
    virtual CQoTableData* GetRpmData(int i) const;
    /// The frame window that shows this object, or null; not owned.
    virtual CFrameWnd* GetThisFrameWnd() const;
    virtual void SetThisFrameWnd(CFrameWnd* frame);

protected:
    void DeleteEntries();

    std::vector<tagQORPMDATA> m_entries;
    CFrameWnd* m_pFrameWnd = nullptr;
};
