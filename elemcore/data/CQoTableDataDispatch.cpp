// The automation side of the table data: its dispatch map and members.
#include <cstdint>

#include "elemcore/data/CQoTableData.h"
#include "elemcore/tree/AutomationArgs.h"

// The members follow the element's; the order of the entries fixes their ids,
// and the function classes' own members follow these.
IMPLEMENT_DISPATCH_MAP(CQoTableData, CMElement, "{33517610-560B-472C-8A73-1084990D30D9}") {
    return {
        DispProperty<&CQoTableData::AutoGetTableDataType, &CQoTableData::AutoSetTableDataType>(
            "TableDataType"),
        DispProperty<&CQoTableData::AutoGetTableIndexCount>("TableIndexCount"),
        DispProperty<&CQoTableData::AutoGetTableRowCount>("TableRowCount"),
        DispProperty<&CQoTableData::AutoGetTableColCount>("TableColCount"),
        DispIndexedProperty<&CQoTableData::AutoGetTableIndexText>("TableIndexText"),
        DispIndexedProperty<&CQoTableData::AutoGetTableCellText>("TableCellText"),
        DispIndexedProperty<&CQoTableData::AutoGetTableCellColor>("TableCellColor"),
    };
}

namespace {

// A required table position: error 3 naming `position` when negative.
unsigned Position(long value, int position) {
    if (value < 0)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, position);
    return static_cast<unsigned>(value);
}

// An optional table position, 0 when omitted.
unsigned OptionalPosition(const VARIANT& arg, int position) {
    return Position(QfxOptionalInt(arg, 0, position), position);
}

} // namespace

short CQoTableData::AutoGetTableDataType() {
    return static_cast<short>(m_nTableDataType);
}

void CQoTableData::AutoSetTableDataType(short type) {
    SetTableDataType(type);
}

long CQoTableData::AutoGetTableIndexCount() {
    return GetTableIndexCount();
}

long CQoTableData::AutoGetTableRowCount(const VARIANT& page) {
    return GetTableRowCount(OptionalPosition(page, 1));
}

long CQoTableData::AutoGetTableColCount(const VARIANT& page) {
    return GetTableColCount(OptionalPosition(page, 1));
}

CString CQoTableData::AutoGetTableIndexText(long page) {
    return GetTableIndexText(Position(page, 1));
}

CString CQoTableData::AutoGetTableCellText(long row, long col, const VARIANT& page,
                                           const VARIANT& digits) {
    // The column is checked first and named position 1, the row position 2:
    // clients written against the original interface rely on those numbers.
    const unsigned c = Position(col, 1);
    const unsigned r = Position(row, 2);
    const unsigned p = OptionalPosition(page, 3);
    const unsigned d = OptionalPosition(digits, 4);
    return GetTableCellData(r, c, p, d);
}

long CQoTableData::AutoGetTableCellColor(long row, long col, const VARIANT& page) {
    const unsigned c = Position(col, 1);
    const unsigned r = Position(row, 2);
    const unsigned p = OptionalPosition(page, 3);
    // I4 carries the colour's 32 bits; values above 0x7FFFFFFF come out
    // negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetTableCellColor(r, c, p)));
}
