#include "checker/spreadsheet/ExcelDriver.h"

#include <cstdlib>

#include "platform/automation/RemoteDispatch.h"

namespace {

constexpr int kMaxColumnLetters = 702; // "ZZ"
constexpr int kMaxMacroValues = 30;

} // namespace

CExcelDriver::~CExcelDriver() {
    try {
        QuitExcel();
    } catch (...) {
        // A spreadsheet that has gone cannot be asked to quit; its objects
        // are released all the same.
    }
    ReleaseAll();
}

void CExcelDriver::ReleaseAll() {
    m_format = RangeCache();
    m_putBlockId = m_formatBlockId = kNotAsked;
    m_cells.ReleaseDispatch();
    m_worksheet.ReleaseDispatch();
    m_workbook.ReleaseDispatch();
    m_app.ReleaseDispatch();
}

BOOL CExcelDriver::Start(BOOL visible) {
    if (!m_app.m_lpDispatch && !m_app.CreateDispatch("Excel.Application"))
        return FALSE;
    return SetVisible(visible);
}

IDispatch* CExcelDriver::OpenBook(const char* path) {
    CDispatch books(m_app.GetPropertyDispatch(kWorkbooks), TRUE);
    CDispParams args(13);
    args.SetString(0, path);
    for (int i = 1; i < 13; ++i)
        args.SetMissing(i);
    return books.CallMethodDispatch(kOpen, &args);
}

BOOL CExcelDriver::OpenWorkbook(const char* path) {
    if (!m_app.m_lpDispatch)
        return FALSE;
    IDispatch* book = nullptr;
    if (path) {
        book = OpenBook(path);
    } else {
        CDispatch books(m_app.GetPropertyDispatch(kWorkbooks), TRUE);
        CDispParams args(1);
        args.SetMissing(0);
        book = books.CallMethodDispatch(kAdd, &args);
    }
    m_workbook.AttachDispatch(book, TRUE);
    SetCurrentSheet(m_workbook.GetPropertyDispatch(kActiveSheet));
    return TRUE;
}

void CExcelDriver::SetCurrentSheet(IDispatch* sheet) {
    m_format = RangeCache();
    m_worksheet.AttachDispatch(sheet, TRUE);
    m_cells.AttachDispatch(sheet ? m_worksheet.GetPropertyDispatch(kCells) : nullptr, TRUE);
}

CDispatch CExcelDriver::Worksheets() {
    return CDispatch(m_workbook.GetPropertyDispatch(kWorksheets), TRUE);
}

CDispatch CExcelDriver::SheetAt(CDispatch& sheets, int index) {
    CDispParams args(1);
    args.SetI2(0, static_cast<short>(index));
    return CDispatch(sheets.GetPropertyDispatch(kItem, &args), TRUE);
}

int CExcelDriver::GetSheetCount() {
    if (!m_workbook.m_lpDispatch)
        return -1;
    CDispatch sheets = Worksheets();
    return static_cast<int>(sheets.GetPropertyI4(kCount));
}

BOOL CExcelDriver::SelectSheet(int index) {
    if (!m_workbook.m_lpDispatch || !m_cells.m_lpDispatch || index <= 0 || index > GetSheetCount())
        return FALSE;
    CDispatch sheets = Worksheets();
    CDispatch sheet = SheetAt(sheets, index);
    SetCurrentSheet(sheet.DetachDispatch());
    return TRUE;
}

BOOL CExcelDriver::ActivateSheet(const char* name) {
    if (!name || !m_workbook.m_lpDispatch)
        return FALSE;
    CDispatch sheets = Worksheets();
    const int count = static_cast<int>(sheets.GetPropertyI4(kCount));
    for (int i = 1; i <= count; ++i) {
        CDispatch sheet = SheetAt(sheets, i);
        if (sheet.GetPropertyString(kName).Compare(name) == 0) {
            sheet.CallMethod(kActivate);
            SetCurrentSheet(sheet.DetachDispatch());
            return TRUE;
        }
    }
    return FALSE;
}

int CExcelDriver::FindSheet(const char* name) {
    if (!name || !m_workbook.m_lpDispatch)
        return -1;
    CDispatch sheets = Worksheets();
    const int count = static_cast<int>(sheets.GetPropertyI4(kCount));
    for (int i = 1; i <= count; ++i) {
        CDispatch sheet = SheetAt(sheets, i);
        if (sheet.GetPropertyString(kName).Compare(name) == 0)
            return i;
    }
    return -1;
}

BOOL CExcelDriver::AddSheet(const char* name, int index) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    CDispatch sheets = Worksheets();
    CDispatch after = SheetAt(sheets, index);
    CDispParams args(4);
    args.SetMissing(0);
    args.SetDispatch(1, after.m_lpDispatch);
    args.SetI4(2, 1);
    args.SetMissing(3);
    CDispatch added(sheets.CallMethodDispatch(kAdd, &args), TRUE);
    CDispParams value(1);
    value.SetString(0, name);
    added.PutProperty(kName, &value);
    SetCurrentSheet(added.DetachDispatch());
    return TRUE;
}

BOOL CExcelDriver::RenameSheet(const char* name, int index) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    CDispatch sheets = Worksheets();
    CDispatch sheet = SheetAt(sheets, index);
    CDispParams value(1);
    value.SetString(0, name);
    sheet.PutProperty(kName, &value);
    return TRUE;
}

BOOL CExcelDriver::DeleteSheet(int index) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    SetDisplayAlerts(FALSE);
    CDispatch sheets = Worksheets();
    CDispatch sheet = SheetAt(sheets, index);
    const bool wasCurrent = sheet.m_lpDispatch == m_worksheet.m_lpDispatch;
    sheet.CallMethod(kDelete);
    SetDisplayAlerts(TRUE);
    // Holding on to a deleted sheet would fail every later write; the sheet
    // the workbook shows now takes its place.
    if (wasCurrent)
        SetCurrentSheet(m_workbook.GetPropertyDispatch(kActiveSheet));
    return TRUE;
}

BOOL CExcelDriver::SetCellText(int row, int column, const char* text) {
    if (row <= 0 || column <= 0 || !m_cells.m_lpDispatch)
        return FALSE;
    CDispParams args(3);
    args.SetI4(0, row);
    args.SetI4(1, column);
    args.SetString(2, text ? text : "");
    m_cells.PutProperty(kItem, &args);
    return TRUE;
}

CString CExcelDriver::CellAddress(int row, int column) {
    if (row <= 0 || column <= 0 || column > kMaxColumnLetters)
        return CString();
    const int c = column - 1;
    const int first = c / 26;
    const char letter = static_cast<char>('A' + c % 26);
    CString address;
    if (first == 0)
        address.Format("%c%d", letter, row);
    else
        address.Format("%c%c%d", static_cast<char>('A' + first - 1), letter, row);
    return address;
}

IDispatch* CExcelDriver::GetRange(int row1, int column1, int row2, int column2) {
    if (!m_worksheet.m_lpDispatch)
        return nullptr;
    const CString first = CellAddress(row1, column1);
    const CString second = row2 > 0 && column2 > 0 ? CellAddress(row2, column2) : first;
    if (first.IsEmpty() || second.IsEmpty())
        return nullptr;
    CDispParams args(2);
    args.SetString(0, first);
    args.SetString(1, second);
    return m_worksheet.GetPropertyDispatch(kRange, &args);
}

CDispatch* CExcelDriver::FormattingRange(int row1, int column1, int row2, int column2) {
    const CString first = CellAddress(row1, column1);
    const CString second = row2 > 0 && column2 > 0 ? CellAddress(row2, column2) : first;
    if (first.IsEmpty() || second.IsEmpty())
        return nullptr;
    if (m_format.range.m_lpDispatch && m_format.first == first && m_format.second == second)
        return &m_format.range;
    m_format = RangeCache();
    m_format.range.AttachDispatch(GetRange(row1, column1, row2, column2), TRUE);
    if (!m_format.range.m_lpDispatch)
        return nullptr;
    m_format.first = first;
    m_format.second = second;
    return &m_format.range;
}

CDispatch& CExcelDriver::Interior() {
    if (!m_format.interior.m_lpDispatch)
        m_format.interior.AttachDispatch(m_format.range.GetPropertyDispatch(kInterior), TRUE);
    return m_format.interior;
}

CDispatch& CExcelDriver::Borders() {
    if (!m_format.borders.m_lpDispatch)
        m_format.borders.AttachDispatch(m_format.range.GetPropertyDispatch(kBorders), TRUE);
    return m_format.borders;
}

CDispatch& CExcelDriver::Border(int borderIndex) {
    for (int i = 0; i < 4; ++i)
        if (m_format.border[i].m_lpDispatch && m_format.borderIndex[i] == borderIndex)
            return m_format.border[i];
    CDispParams index(1);
    index.SetI4(0, borderIndex);
    const int slot = m_format.nextBorder++ % 4;
    m_format.border[slot].AttachDispatch(Borders().GetPropertyDispatch(kItem, &index), TRUE);
    m_format.borderIndex[slot] = borderIndex;
    return m_format.border[slot];
}

BOOL CExcelDriver::SetCellColor(int row1, int column1, int row2, int column2, int colorIndex) {
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0 || !m_worksheet.m_lpDispatch)
        return FALSE;
    if (!FormattingRange(row1, column1, row2, column2))
        return FALSE;
    CDispParams value(1);
    value.SetI2(0, static_cast<short>(colorIndex));
    Interior().PutProperty(kColorIndex, &value);
    return TRUE;
}

BOOL CExcelDriver::SetCellBorder(int row1, int column1, int row2, int column2, int borderIndex,
                                 int lineStyle, int weight, int colorIndex) {
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0 || !m_worksheet.m_lpDispatch)
        return FALSE;
    if (!FormattingRange(row1, column1, row2, column2))
        return FALSE;
    PutLine(Border(borderIndex), lineStyle, weight, colorIndex);
    return TRUE;
}

BOOL CExcelDriver::SetCellFrame(int row1, int column1, int row2, int column2, int lineStyle,
                                int weight, int colorIndex) {
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0 || !m_worksheet.m_lpDispatch)
        return FALSE;
    if (!FormattingRange(row1, column1, row2, column2))
        return FALSE;
    PutLine(Borders(), lineStyle, weight, colorIndex);
    return TRUE;
}

void CExcelDriver::PutLine(CDispatch& target, int lineStyle, int weight, int colorIndex) {
    CDispParams value(1);
    value.SetI4(0, lineStyle);
    target.PutProperty(kLineStyle, &value);
    value.SetI4(0, weight);
    target.PutProperty(kWeight, &value);
    if (colorIndex >= 0) {
        value.SetI4(0, colorIndex);
        target.PutProperty(kColorIndex, &value);
    }
}

BOOL CExcelDriver::SetNumberFormat(int row, int column, const char* format) {
    if (row <= 0 || column <= 0 || !m_worksheet.m_lpDispatch)
        return FALSE;
    CDispatch range(GetRange(row, column, row, column), TRUE);
    if (!range.m_lpDispatch)
        return FALSE;
    CDispParams value(1);
    value.SetString(0, format ? format : "");
    range.PutProperty(kNumberFormatLocal, &value);
    return TRUE;
}

BOOL CExcelDriver::RunMacro(const char* macro, const VARIANT* values, int count) {
    if (!m_app.m_lpDispatch || !macro || count < 0 || count > kMaxMacroValues)
        return FALSE;
    CDispParams args(1 + kMaxMacroValues);
    args.SetString(0, macro);
    for (int i = 0; i < kMaxMacroValues; ++i) {
        if (i < count && values) {
            // The list frees the strings it holds: it gets a copy, and the
            // caller's values stay the caller's.
            VARIANT copy{};
            VariantCopy(&copy, &values[i]);
            args.SetArg(1 + i, VT_VARIANT, &copy);
        } else
            args.SetMissing(1 + i);
    }
    VARIANT ignored{};
    m_app.CallMethodVariant(kRun, &ignored, &args);
    VariantClear(&ignored);
    return TRUE;
}

BOOL CExcelDriver::SaveWorkbookAs(const char* path, int fileFormat) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    if (!path) {
        m_workbook.CallMethod(kSave);
        return TRUE;
    }
    const CString version = m_app.GetPropertyString(kVersion);
    if (std::atoi(version) > 11 && fileFormat == 43)
        fileFormat = 56;
    CDispParams args(11);
    args.SetString(0, path);
    args.SetI4(1, fileFormat);
    for (int i = 2; i < 6; ++i)
        args.SetMissing(i);
    args.SetI4(6, 1);
    for (int i = 7; i < 11; ++i)
        args.SetMissing(i);
    m_workbook.CallMethod(kSaveAs, &args);
    return TRUE;
}

BOOL CExcelDriver::CloseWorkbook(BOOL saveChanges, const char* path) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    CDispParams args(3);
    args.SetBool(0, saveChanges);
    if (path)
        args.SetString(1, path);
    else
        args.SetMissing(1);
    args.SetMissing(2);
    m_workbook.CallMethod(kClose, &args);
    // A closed workbook's objects fail every call; let go of them.
    m_format = RangeCache();
    m_cells.ReleaseDispatch();
    m_worksheet.ReleaseDispatch();
    m_workbook.ReleaseDispatch();
    return TRUE;
}

CString CExcelDriver::GetWorkbookFullName() {
    return m_workbook.m_lpDispatch ? m_workbook.GetPropertyString(kFullName) : CString();
}

BOOL CExcelDriver::SetDisplayAlerts(BOOL on) {
    if (!m_app.m_lpDispatch)
        return FALSE;
    CDispParams value(1);
    value.SetBool(0, on);
    m_app.PutProperty(kDisplayAlerts, &value);
    return TRUE;
}

BOOL CExcelDriver::SetVisible(BOOL on) {
    if (!m_app.m_lpDispatch)
        return FALSE;
    CDispParams value(1);
    value.SetBool(0, on);
    m_app.PutProperty(kVisible, &value);
    return TRUE;
}

BOOL CExcelDriver::OpenAddIn(const char* path) {
    if (!m_app.m_lpDispatch || !path)
        return FALSE;
    try {
        IDispatch* addIn = OpenBook(path);
        CDispatch released(addIn, TRUE);
    } catch (const COleDispatchException&) {
        return FALSE;
    } catch (const COleException&) {
        return FALSE;
    }
    return TRUE;
}

BOOL CExcelDriver::QuitExcel() {
    if (!m_app.m_lpDispatch)
        return FALSE;
    m_app.CallMethod(kQuit);
    ReleaseAll();
    return TRUE;
}

DWORD CExcelDriver::GetExcelProcessId() {
    return m_app.m_lpDispatch ? AfxGetServerProcessId(m_app.m_lpDispatch) : 0;
}

BOOL CExcelDriver::QuitAndTerminate() {
    if (!m_app.m_lpDispatch)
        return FALSE;
    // The connection names the process; keep it until the end so that the
    // kill reaches exactly that server, never another process.
    CDispatch app(m_app);
    try {
        m_app.CallMethod(kQuit);
    } catch (const CException&) {
        // A server that cannot quit is ended below.
    }
    ReleaseAll();
    AfxTerminateServer(app.m_lpDispatch);
    return TRUE;
}
