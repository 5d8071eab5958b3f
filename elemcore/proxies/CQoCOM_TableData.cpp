/*
 * Wraps the host's table view of a function: the data type, the count of index pages, and each
 * page's caption, row and column counts, cell text and cell colour. Every read takes the page as
 * an argument, and the cell reads take the row and column before it.
 */
#include "elemcore/proxies/CQoCOM_TableData.h"

#include <cstdint>

int CQoCOM_TableData::GetTableDataType() const {
    // The host's 16-bit value is widened to int.
    return GetDriver().GetPropertyI2("TableDataType");
}

void CQoCOM_TableData::SetTableDataType(int type) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    // `type` is cut to 16 bits on the way to the host.
    args.SetI2(0, static_cast<short>(type));
    driver.PutProperty("TableDataType", &args);
}

int CQoCOM_TableData::GetTableIndexCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("TableIndexCount"));
}

// `page` is the single argument of "TableIndexText".
CString CQoCOM_TableData::GetTableIndexText(int page) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, page);
    return driver.GetPropertyString("TableIndexText", &args);
}

int CQoCOM_TableData::GetTableRowCount(int page) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, page);
    return static_cast<int>(driver.GetPropertyI4("TableRowCount", &args));
}

int CQoCOM_TableData::GetTableColCount(int page) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, page);
    return static_cast<int>(driver.GetPropertyI4("TableColCount", &args));
}

CString CQoCOM_TableData::GetTableCellText(int row, int col, int page, int digits) const {
    CDispatch driver = GetDriver();
    CDispParams args(4);
    args.SetI4(0, row);
    args.SetI4(1, col);
    // Row and column go as 32-bit integers, page and digits through SetInt.
    args.SetInt(2, page);
    args.SetInt(3, digits);
    return driver.GetPropertyString("TableCellText", &args);
}

unsigned long CQoCOM_TableData::GetTableCellColor(int row, int col, int page) const {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetI4(0, row);
    args.SetI4(1, col);
    args.SetInt(2, page);
    // The colour is a 32-bit pattern; widening the signed I4 would smear
    // its top bit over a 64-bit long.
    return static_cast<std::uint32_t>(driver.GetPropertyI4("TableCellColor", &args));
}
