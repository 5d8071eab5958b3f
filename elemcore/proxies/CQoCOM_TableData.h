#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_MElement.h"
#include "platform/core/CString.h"

/// A host object shown as pages of tables (every band function is one).
/// Pages, rows and columns are 0-based and passed through to the host as
/// given. See CQoCOMObject for binding and errors.
class ELEMCORE_API CQoCOM_TableData : public CQoCOM_MElement {
public:
    /// The table data type, a 16-bit value sign-extended.
    int GetTableDataType() const;
    /// `type` goes as a 16-bit integer.
    void SetTableDataType(int type);
    /// The number of pages.
    int GetTableIndexCount() const;
    CString GetTableIndexText(int page) const;
    int GetTableRowCount(int page) const;
    int GetTableColCount(int page) const;
    /// The cell's text with `digits` significant digits (0: the host's
    /// default).
    CString GetTableCellText(int row, int col, int page = 0, int digits = 0) const;
    /// The cell's colour value, the host's 32 bits unsigned.
    unsigned long GetTableCellColor(int row, int col, int page = 0) const;
};
