// The block members of CExcelDriver: whole blocks of texts and formatting
// in one round trip each, through extension members of the stand-in
// spreadsheet that a spreadsheet without them simply does not name.
#include <memory>

#include "checker/spreadsheet/ExcelDriver.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/Exceptions.h"

namespace {

constexpr int kLastColumn = 702;        // ZZ, the last column CellAddress names
constexpr int kLastSheetColumn = 16384; // texts go by number, as Cells.Item puts them

bool InSheet(int row1, int column1, int row2, int column2, int lastColumn = kLastColumn) {
    return row1 > 0 && column1 > 0 && row2 >= row1 && column2 >= column1 && column2 <= lastColumn;
}

struct ArrayFree {
    void operator()(SAFEARRAY* a) const { SafeArrayDestroy(a); }
};

} // namespace

BOOL CExcelDriver::HasBlockWrites() {
    if (!m_bBlocksAllowed || !m_worksheet.m_lpDispatch)
        return FALSE;
    if (m_putBlockId == kNotAsked) {
        // Asked once per instance: every sheet of a spreadsheet has the same
        // members.
        m_putBlockId = m_worksheet.GetDispID("PutBlock");
        m_formatBlockId =
            m_putBlockId == DISPID_UNKNOWN ? DISPID_UNKNOWN : m_worksheet.GetDispID("FormatBlock");
    }
    return m_putBlockId != DISPID_UNKNOWN && m_formatBlockId != DISPID_UNKNOWN;
}

BOOL CExcelDriver::PutBlock(int row, int column, int rows, int columns, const char* const* texts) {
    if (rows <= 0 || columns <= 0 || !texts ||
        !InSheet(row, column, row + rows - 1, column + columns - 1, kLastSheetColumn) ||
        !HasBlockWrites())
        return FALSE;
    // Dimension 1 runs over the rows, as in the spreadsheet's own arrays.
    SAFEARRAYBOUND bounds[2] = {{DWORD(rows), 0}, {DWORD(columns), 0}};
    std::unique_ptr<SAFEARRAY, ArrayFree> array(SafeArrayCreate(VT_VARIANT, 2, bounds));
    if (!array)
        AfxThrowMemoryException();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const LONG at[2] = {r, c};
            void* slot = nullptr;
            SafeArrayPtrOfIndex(array.get(), at, &slot);
            auto* value = static_cast<VARIANT*>(slot);
            if (const char* text = texts[std::size_t(r) * std::size_t(columns) + std::size_t(c)]) {
                value->vt = VT_BSTR;
                value->bstrVal = AfxAllocBSTR(text); // the array frees it
            } else {
                value->vt = VT_ERROR;
                value->scode = DISP_E_PARAMNOTFOUND;
            }
        }
    m_worksheet.Call(m_putBlockId, row, column, CDispArray{VT_VARIANT, array.get()});
    return TRUE;
}

BOOL CExcelDriver::FormatBlock(int row1, int column1, int row2, int column2,
                               const BlockFormat& format) {
    if (!InSheet(row1, column1, row2, column2) || !HasBlockWrites())
        return FALSE;
    // A part kept is an omitted argument, so the list is built at run time.
    static_assert(sizeof(COleVariant) == sizeof(VARIANT), "passed as an array of VARIANT");
    COleVariant args[9] = {COleVariant(long(row1)), COleVariant(long(column1)),
                           COleVariant(long(row2)), COleVariant(long(column2))};
    const int parts[4] = {format.fill, format.lineStyle, format.weight, format.lineColor};
    for (int i = 0; i < 4; ++i) {
        if (parts[i] == BlockFormat::kKeep)
            args[4 + i] = COleVariant(AfxMissingArgument());
        else
            args[4 + i] = COleVariant(long(parts[i]));
    }
    if (format.numberFormat)
        args[8] = COleVariant(format.numberFormat);
    else
        args[8] = COleVariant(AfxMissingArgument());
    m_worksheet.Call(m_formatBlockId, CDispVariants{args, 9, 9});
    return TRUE;
}
