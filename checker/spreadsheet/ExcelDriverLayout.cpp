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
    // The name is looked up only when the object holds a dispatch pointer, so a range that
    // GetRange could not make also yields DISPID_UNKNOWN, and each caller's one check covers both
    // cases.
    return object.m_lpDispatch ? object.GetDispID(name) : DISPID_UNKNOWN;
}

/// A cell's value as GetCellText shows it.
CString TextOf(const VARIANT& value) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return CString();
    // Doubles go through std::to_chars, which writes the shortest text that reads back as the same
    // value and does not depend on the locale; for example, 1.5 gives "1.5". Other types go
    // through VariantChangeType.
    if (value.vt == VT_R8) {
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, value.dblVal);
        return CString(std::string(text, r.ptr).c_str());
    }
    VARIANT s{};
    // A value with no string form gives an empty text rather than a failure.
    if (FAILED(VariantChangeType(&s, &value, 0, VT_BSTR)))
        return CString();
    CString text = AfxBSTRToString(s.bstrVal);
    // Frees the BSTR that VariantChangeType allocated, after its text has been copied into the
    // CString.
    VariantClear(&s);
    return text;
}

} // namespace

CString CExcelDriver::GetCellText(int row, int column) {
    CDispatch range(GetRange(row, column, 0, 0), TRUE);
    if (!range.m_lpDispatch)
        return CString();
    return TextOf(range.GetPropertyVariant(kValue));
}

BOOL CExcelDriver::HasBlockReads() {
    if (!m_bBlocksAllowed || !m_worksheet.m_lpDispatch)
        return FALSE;
    // The lookup happens at most once per instance: a member that is missing is remembered as
    // DISPID_UNKNOWN and is not asked for again.
    if (m_getBlockId == kNotAsked)
        m_getBlockId = m_worksheet.GetDispID("GetBlock"); // every sheet has the same members
    return m_getBlockId != DISPID_UNKNOWN;
}

BOOL CExcelDriver::GetBlockTexts(int row, int column, int rows, int columns,
                                 std::vector<CString>& texts) {
    texts.clear();
    constexpr int kLastRow = 1048576, kLastColumn = 16384;
    // The end is checked as row > kLastRow - rows + 1 rather than row + rows - 1 > kLastRow, so a
    // huge count cannot overflow int; for example, rows 10 allows row up to 1048567.
    if (row <= 0 || column <= 0 || rows <= 0 || columns <= 0 || row > kLastRow - rows + 1 ||
        column > kLastColumn - columns + 1 || !HasBlockReads())
        return FALSE;
    COleVariant block = m_worksheet.Call<COleVariant>(m_getBlockId, row, column, rows, columns);
    // Only a variant array is read; any other answer leaves array null, and the call returns
    // FALSE.
    SAFEARRAY* array = block.vt == (VT_ARRAY | VT_VARIANT) ? block.parray : nullptr;
    LONG lower[2] = {0, 0}, upper[2] = {-1, -1};
    if (!array || SafeArrayGetDim(array) != 2)
        return FALSE;
    // SafeArray dimensions are numbered from 1, hence d + 1. Bounds may start at any index, so
    // each element is later addressed relative to lower.
    for (UINT d = 0; d < 2; ++d)
        if (FAILED(SafeArrayGetLBound(array, d + 1, &lower[d])) ||
            FAILED(SafeArrayGetUBound(array, d + 1, &upper[d])))
            return FALSE;
    // A spreadsheet that answers another shape than asked is not trusted
    // with the cells: the caller reads them one by one.
    if (upper[0] - lower[0] + 1 != rows || upper[1] - lower[1] + 1 != columns)
        return FALSE;
    texts.reserve(std::size_t(rows) * std::size_t(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const LONG at[2] = {lower[0] + r, lower[1] + c};
            void* slot = nullptr;
            // On a failed element the partial result is cleared, so every FALSE return leaves
            // texts empty, as the clear at the top does for the earlier returns.
            if (FAILED(SafeArrayPtrOfIndex(array, at, &slot))) {
                texts.clear();
                return FALSE;
            }
            // Texts go row by row, so the cell at (row + r, column + c) lands at texts[r * columns
            // + c], the same layout PutBlock takes.
            texts.push_back(TextOf(*static_cast<const VARIANT*>(slot)));
        }
    return TRUE;
}

BOOL CExcelDriver::SetColumnWidth(int column1, int column2, double width) {
    CDispatch range(GetRange(1, column1, 1, column2), TRUE);
    const DISPID id = Member(range, "ColumnWidth");
    // The test is written as a negated range so that a NaN width, which fails both comparisons, is
    // refused too.
    if (id == DISPID_UNKNOWN || !(width >= 0 && width <= 255))
        return FALSE;
    range.Put(id, width);
    return TRUE;
}

BOOL CExcelDriver::FitColumnWidths(int row1, int column1, int row2, int column2, double margin) {
    CDispatch range(GetRange(row1, column1, row2, column2), TRUE);
    // A range without this member makes the call return FALSE and change nothing.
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
    // All three setup members are looked up before any is put, so a setup that lacks one of them
    // is left unchanged.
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
