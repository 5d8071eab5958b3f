// CExcelDriver's colour scales, through the spreadsheet's extension member
// "AddColorScale" of ranges.
#include "checker/spreadsheet/ExcelDriver.h"

BOOL CExcelDriver::OffersColorScales() {
    // Cell A1 serves only as a range object to ask for the member; the owned reference is released
    // by the CDispatch below.
    IDispatch* cell = GetRange(1, 1, 0, 0);
    if (!cell)
        return FALSE;
    CDispatch range(cell, TRUE);
    return range.GetDispID("AddColorScale") != -1;
}

BOOL CExcelDriver::AddColorScale(int row1, int column1, int row2, int column2, const ColorStop& low,
                                 const ColorStop* mid, const ColorStop& high) {
    // 702 is the last column CellAddress can name (ZZ); the check refuses such ranges before any
    // call reaches the spreadsheet.
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0 || column1 > 702 || column2 > 702)
        return FALSE;
    IDispatch* cells = GetRange(row1, column1, row2, column2);
    if (!cells)
        return FALSE;
    CDispatch range(cells, TRUE);
    const DISPID id = range.GetDispID("AddColorScale");
    if (id == -1)
        return FALSE;
    // A null mid still fills the middle three arguments with an empty type and zeros, so the call
    // always passes nine values.
    const ColorStop none{"", 0.0, 0};
    const ColorStop& middle = mid ? *mid : none;
    range.Call(id, low.type, low.value, low.rgb, middle.type, middle.value, middle.rgb, high.type,
               high.value, high.rgb);
    return TRUE;
}
