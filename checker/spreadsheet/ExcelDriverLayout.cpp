// Column widths, page setup and cell reading: members our spreadsheet
// offers beyond the contract of the checks, each looked up by name before
// it is used.
#include <charconv>

#include "checker/spreadsheet/ExcelDriver.h"
#include "platform/automation/OleAuto.h"

namespace {

constexpr DISPID kValue = 0x6;

/// The member `name` of `object`; DISPID_UNKNOWN when it has none.
DISPID Member(CDispatch& object, const char* name) {
    return object.m_lpDispatch ? object.GetDispID(name) : DISPID_UNKNOWN;
}

} // namespace

CString CExcelDriver::GetCellText(int row, int column) {
    CDispatch range(GetRange(row, column, 0, 0), TRUE);
    if (!range.m_lpDispatch)
        return CString();
    COleVariant value = range.GetPropertyVariant(kValue);
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return CString();
    if (value.vt == VT_R8) {
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, value.dblVal);
        return CString(std::string(text, r.ptr).c_str());
    }
    VARIANT s{};
    if (FAILED(VariantChangeType(&s, &value, 0, VT_BSTR)))
        return CString();
    CString text = AfxBSTRToString(s.bstrVal);
    VariantClear(&s);
    return text;
}

BOOL CExcelDriver::SetColumnWidth(int column1, int column2, double width) {
    CDispatch range(GetRange(1, column1, 1, column2), TRUE);
    const DISPID id = Member(range, "ColumnWidth");
    if (id == DISPID_UNKNOWN || !(width >= 0 && width <= 255))
        return FALSE;
    range.Put(id, width);
    return TRUE;
}

BOOL CExcelDriver::FitColumnWidths(int row1, int column1, int row2, int column2, double margin) {
    CDispatch range(GetRange(row1, column1, row2, column2), TRUE);
    const DISPID id = Member(range, "FitColumnWidths");
    if (id == DISPID_UNKNOWN)
        return FALSE;
    range.Call(id, margin);
    return TRUE;
}

BOOL CExcelDriver::SetPageSetup(BOOL landscape, int pagesWide, int pagesTall) {
    if (!m_worksheet.m_lpDispatch)
        return FALSE;
    const DISPID setupId = Member(m_worksheet, "PageSetup");
    if (setupId == DISPID_UNKNOWN)
        return FALSE;
    CDispatch setup(m_worksheet.Get<IDispatch*>(setupId), TRUE);
    const DISPID orientation = Member(setup, "Orientation");
    const DISPID wide = Member(setup, "FitToPagesWide");
    const DISPID tall = Member(setup, "FitToPagesTall");
    if (orientation == DISPID_UNKNOWN || wide == DISPID_UNKNOWN || tall == DISPID_UNKNOWN)
        return FALSE;
    setup.Put(orientation, landscape ? 2 : 1);
    setup.Put(wide, pagesWide);
    setup.Put(tall, pagesTall);
    return TRUE;
}
