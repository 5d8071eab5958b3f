/*
 * CExcelDriver keeps a chain of four automation references: application, workbook, worksheet and
 * cells. Each operation checks the link it needs and returns FALSE or -1 when that link is
 * missing. Opening a workbook and selecting, activating, adding or deleting sheets all go through
 * SetCurrentSheet. SetCurrentSheet clears the formatting cache and binds the sheet and its cells
 * together. The formatting calls share m_format, which holds the last range with its interior,
 * borders and up to four edges, so the same cells can be formatted again without fetching these
 * objects anew. Closing the workbook releases everything below it; ReleaseAll also forgets the
 * block member ids.
 */
#include "checker/spreadsheet/ExcelDriver.h"

#include <cstdlib>

#include "platform/automation/RemoteDispatch.h"

namespace {

// 26 single letters plus 26 × 26 letter pairs give 702 columns, the most CellAddress can name.
constexpr int kMaxColumnLetters = 702; // "ZZ"
// Cap on RunMacro's values; CDispVariants pads the argument list up to this count.
constexpr int kMaxMacroValues = 30;

} // namespace

CExcelDriver::~CExcelDriver() {
    try {
        // QuitExcel releases the objects only when Quit succeeds; if Quit throws, the ReleaseAll
        // below is still reached.
        QuitExcel();
    } catch (...) {
        // A spreadsheet that has gone cannot be asked to quit; its objects
        // are released all the same.
    }
    ReleaseAll();
}

void CExcelDriver::ReleaseAll() {
    // Range objects from the current sheet are dropped first, before the sheet, workbook and
    // application.
    m_format = RangeCache();
    // Forgetting the ids makes a later instance be asked again for its block members.
    m_putBlockId = m_formatBlockId = m_getBlockId = kNotAsked;
    m_cells.ReleaseDispatch();
    m_worksheet.ReleaseDispatch();
    m_workbook.ReleaseDispatch();
    m_app.ReleaseDispatch();
}

BOOL CExcelDriver::Start(BOOL visible) {
    // An instance already held is reused; only its visibility is set again.
    if (!m_app.m_lpDispatch && !m_app.CreateDispatch("Excel.Application"))
        return FALSE;
    return SetVisible(visible);
}

IDispatch* CExcelDriver::OpenBook(const char* path) {
    CDispatch books(m_app.Get<IDispatch*>(kWorkbooks), TRUE);
    // Open's remaining optional parameters are passed as missing.
    return books.Call<IDispatch*>(kOpen, path, CDispMissing(12));
}

BOOL CExcelDriver::OpenWorkbook(const char* path) {
    if (!m_app.m_lpDispatch)
        return FALSE;
    IDispatch* book = nullptr;
    if (path) {
        book = OpenBook(path);
    } else {
        CDispatch books(m_app.Get<IDispatch*>(kWorkbooks), TRUE);
        book = books.Call<IDispatch*>(kAdd, CDispMissing());
    }
    // An open or add that fails raises an automation error instead of returning, so reaching this
    // line means the book exists.
    m_workbook.AttachDispatch(book, TRUE);
    SetCurrentSheet(m_workbook.Get<IDispatch*>(kActiveSheet));
    return TRUE;
}

void CExcelDriver::SetCurrentSheet(IDispatch* sheet) {
    // Cached range objects belong to the old sheet, and FormattingRange matches only on address
    // strings, so the cache must be cleared at every switch.
    m_format = RangeCache();
    m_worksheet.AttachDispatch(sheet, TRUE);
    // A null sheet leaves the cells null too, which makes every cell operation refuse.
    m_cells.AttachDispatch(sheet ? m_worksheet.Get<IDispatch*>(kCells) : nullptr, TRUE);
}

CDispatch CExcelDriver::Worksheets() {
    return CDispatch(m_workbook.Get<IDispatch*>(kWorksheets), TRUE);
}

CDispatch CExcelDriver::SheetAt(CDispatch& sheets, int index) {
    return CDispatch(sheets.Get<IDispatch*>(kItem, CDispShort(index)), TRUE);
}

int CExcelDriver::GetSheetCount() {
    if (!m_workbook.m_lpDispatch)
        return -1;
    CDispatch sheets = Worksheets();
    return sheets.Get<int>(kCount);
}

BOOL CExcelDriver::SelectSheet(int index) {
    // Requires current cells as well, and the bounds check costs an extra Worksheets and Count
    // round trip.
    if (!m_workbook.m_lpDispatch || !m_cells.m_lpDispatch || index <= 0 || index > GetSheetCount())
        return FALSE;
    CDispatch sheets = Worksheets();
    CDispatch sheet = SheetAt(sheets, index);
    // Detaching hands the owned reference to SetCurrentSheet, so the local driver does not release
    // it when it goes out of scope.
    SetCurrentSheet(sheet.DetachDispatch());
    return TRUE;
}

BOOL CExcelDriver::ActivateSheet(const char* name) {
    if (!name || !m_workbook.m_lpDispatch)
        return FALSE;
    CDispatch sheets = Worksheets();
    const int count = sheets.Get<int>(kCount);
    // One Item and one Name round trip per sheet; the first exact, case-sensitive match wins.
    for (int i = 1; i <= count; ++i) {
        CDispatch sheet = SheetAt(sheets, i);
        if (sheet.Get<CString>(kName).Compare(name) == 0) {
            // Activating before SetCurrentSheet makes the sheet the workbook shows match the
            // driver's current sheet.
            sheet.Call(kActivate);
            SetCurrentSheet(sheet.DetachDispatch());
            return TRUE;
        }
    }
    return FALSE;
}

std::vector<CString> CExcelDriver::GetSheetNames() {
    std::vector<CString> names;
    if (!m_workbook.m_lpDispatch)
        return names;
    CDispatch sheets = Worksheets();
    const int count = sheets.Get<int>(kCount);
    // Each name costs one Item and one Name round trip; the vector follows the sheet order.
    for (int i = 1; i <= count; ++i)
        names.push_back(SheetAt(sheets, i).Get<CString>(kName));
    return names;
}

int CExcelDriver::FindSheet(const char* name) {
    if (!name || !m_workbook.m_lpDispatch)
        return -1;
    CDispatch sheets = Worksheets();
    const int count = sheets.Get<int>(kCount);
    for (int i = 1; i <= count; ++i) {
        CDispatch sheet = SheetAt(sheets, i);
        if (sheet.Get<CString>(kName).Compare(name) == 0)
            return i;
    }
    return -1;
}

BOOL CExcelDriver::AddSheet(const char* name, int index) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    CDispatch sheets = Worksheets();
    // Sheet `index` is the anchor: Add gets Before as missing, After as this sheet and Count as 1.
    CDispatch after = SheetAt(sheets, index);
    CDispatch added(
        sheets.Call<IDispatch*>(kAdd, CDispMissing(), after.m_lpDispatch, 1, CDispMissing()), TRUE);
    added.Put(kName, name);
    // The new sheet becomes current whatever sheet was current before.
    SetCurrentSheet(added.DetachDispatch());
    return TRUE;
}

BOOL CExcelDriver::RenameSheet(const char* name, int index) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    CDispatch sheets = Worksheets();
    CDispatch sheet = SheetAt(sheets, index);
    // Renaming does not change the current sheet or the formatting cache.
    sheet.Put(kName, name);
    return TRUE;
}

BOOL CExcelDriver::DeleteSheet(int index) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    // Alerts are off so the spreadsheet's confirmation does not stop Delete; they are turned on
    // again afterwards.
    SetDisplayAlerts(FALSE);
    CDispatch sheets = Worksheets();
    CDispatch sheet = SheetAt(sheets, index);
    // Pointer equality of the two references decides whether the current sheet is the one being
    // deleted.
    const bool wasCurrent = sheet.m_lpDispatch == m_worksheet.m_lpDispatch;
    sheet.Call(kDelete);
    SetDisplayAlerts(TRUE);
    // Holding on to a deleted sheet would fail every later write; the sheet
    // the workbook shows now takes its place.
    if (wasCurrent)
        SetCurrentSheet(m_workbook.Get<IDispatch*>(kActiveSheet));
    return TRUE;
}

BOOL CExcelDriver::SetCellText(int row, int column, const char* text) {
    if (row <= 0 || column <= 0 || !m_cells.m_lpDispatch)
        return FALSE;
    // Row and column go straight to Cells.Item, so columns beyond ZZ are accepted here; a null
    // text writes "" and clears the cell.
    m_cells.Put(kItem, row, column, text ? text : "");
    return TRUE;
}

CString CExcelDriver::CellAddress(int row, int column) {
    if (row <= 0 || column <= 0 || column > kMaxColumnLetters)
        return CString();
    // For example, column 28 gives c = 27, first = 1 and letter 'B', so "AB"; column 702 gives
    // first = 26, so "ZZ"; column 26 gives first = 0, so "Z".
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
    // When the second corner has a coordinate <= 0, the range is the single first cell.
    const CString second = row2 > 0 && column2 > 0 ? CellAddress(row2, column2) : first;
    if (first.IsEmpty() || second.IsEmpty())
        return nullptr;
    // For example, (2, 1, 3, 4) asks Range("A2", "D3"); the caller owns the result.
    return m_worksheet.Get<IDispatch*>(kRange, first, second);
}

CDispatch* CExcelDriver::FormattingRange(int row1, int column1, int row2, int column2) {
    const CString first = CellAddress(row1, column1);
    const CString second = row2 > 0 && column2 > 0 ? CellAddress(row2, column2) : first;
    if (first.IsEmpty() || second.IsEmpty())
        return nullptr;
    // Only the addresses are compared; this is sound because SetCurrentSheet and CloseWorkbook
    // reset the cache.
    if (m_format.range.m_lpDispatch && m_format.first == first && m_format.second == second)
        return &m_format.range;
    // A different range replaces the whole cache, including its interior, borders and edges.
    m_format = RangeCache();
    m_format.range.AttachDispatch(GetRange(row1, column1, row2, column2), TRUE);
    if (!m_format.range.m_lpDispatch)
        return nullptr;
    m_format.first = first;
    m_format.second = second;
    return &m_format.range;
}

CDispatch& CExcelDriver::Interior() {
    // Fetched once per cached range; callers must first have had FormattingRange succeed, since
    // this reads m_format.range.
    if (!m_format.interior.m_lpDispatch)
        m_format.interior.AttachDispatch(m_format.range.Get<IDispatch*>(kInterior), TRUE);
    return m_format.interior;
}

CDispatch& CExcelDriver::Borders() {
    if (!m_format.borders.m_lpDispatch)
        m_format.borders.AttachDispatch(m_format.range.Get<IDispatch*>(kBorders), TRUE);
    return m_format.borders;
}

CDispatch& CExcelDriver::Border(int borderIndex) {
    // At most four edges are kept. For example, after edges 7, 8, 9 and 10, a request for 5 takes
    // slot 0 and drops edge 7.
    for (int i = 0; i < 4; ++i)
        if (m_format.border[i].m_lpDispatch && m_format.borderIndex[i] == borderIndex)
            return m_format.border[i];
    const int slot = m_format.nextBorder++ % 4;
    m_format.border[slot].AttachDispatch(Borders().Get<IDispatch*>(kItem, borderIndex), TRUE);
    m_format.borderIndex[slot] = borderIndex;
    return m_format.border[slot];
}

BOOL CExcelDriver::SetCellColor(int row1, int column1, int row2, int column2, int colorIndex) {
    // Columns beyond ZZ are refused through CellAddress inside FormattingRange.
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0 || !m_worksheet.m_lpDispatch)
        return FALSE;
    if (!FormattingRange(row1, column1, row2, column2))
        return FALSE;
    Interior().Put(kColorIndex, CDispShort(colorIndex));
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
    target.Put(kLineStyle, lineStyle);
    target.Put(kWeight, weight);
    // A negative colour index leaves the line colour as the spreadsheet has it.
    if (colorIndex >= 0)
        target.Put(kColorIndex, colorIndex);
}

BOOL CExcelDriver::SetNumberFormat(int row, int column, const char* format) {
    if (row <= 0 || column <= 0 || !m_worksheet.m_lpDispatch)
        return FALSE;
    // A fresh range that is not cached, so m_format stays valid for later formatting calls.
    CDispatch range(GetRange(row, column, row, column), TRUE);
    if (!range.m_lpDispatch)
        return FALSE;
    range.Put(kNumberFormatLocal, format ? format : "");
    return TRUE;
}

BOOL CExcelDriver::RunMacro(const char* macro, const VARIANT* values, int count) {
    if (!m_app.m_lpDispatch || !macro || count < 0 || count > kMaxMacroValues)
        return FALSE;
    // The result is asked for (and dropped) as Run has always been called.
    m_app.Call<COleVariant>(kRun, macro, CDispVariants{values, count, kMaxMacroValues});
    return TRUE;
}

BOOL CExcelDriver::SaveWorkbookAs(const char* path, int fileFormat) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    if (!path) {
        m_workbook.Call(kSave);
        return TRUE;
    }
    const CString version = m_app.Get<CString>(kVersion);
    // atoi reads the leading digits, so a Version of "12.0" gives 12, which is above 11, and
    // format 43 becomes 56.
    if (std::atoi(version) > 11 && fileFormat == 43)
        fileFormat = 56;
    constexpr int kExclusiveAccess = 1;
    m_workbook.Call(kSaveAs, path, fileFormat, CDispMissing(4), kExclusiveAccess, CDispMissing(4));
    return TRUE;
}

BOOL CExcelDriver::CloseWorkbook(BOOL saveChanges, const char* path) {
    if (!m_workbook.m_lpDispatch)
        return FALSE;
    if (path)
        m_workbook.Call(kClose, CDispBool(saveChanges), path, CDispMissing());
    else
        m_workbook.Call(kClose, CDispBool(saveChanges), CDispMissing(2));
    // A closed workbook's objects fail every call; let go of them.
    m_format = RangeCache();
    m_cells.ReleaseDispatch();
    m_worksheet.ReleaseDispatch();
    m_workbook.ReleaseDispatch();
    return TRUE;
}

CString CExcelDriver::GetWorkbookFullName() {
    return m_workbook.m_lpDispatch ? m_workbook.Get<CString>(kFullName) : CString();
}

BOOL CExcelDriver::SetDisplayAlerts(BOOL on) {
    if (!m_app.m_lpDispatch)
        return FALSE;
    m_app.Put(kDisplayAlerts, CDispBool(on));
    return TRUE;
}

BOOL CExcelDriver::SetVisible(BOOL on) {
    if (!m_app.m_lpDispatch)
        return FALSE;
    m_app.Put(kVisible, CDispBool(on));
    return TRUE;
}

BOOL CExcelDriver::OpenAddIn(const char* path) {
    if (!m_app.m_lpDispatch || !path)
        return FALSE;
    try {
        // The add-in is opened in the same instance but m_workbook is not touched, so the current
        // workbook and sheet stay as they are.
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
    // When Quit throws, the references are kept here; the destructor still releases them.
    m_app.Call(kQuit);
    ReleaseAll();
    return TRUE;
}

DWORD CExcelDriver::GetExcelProcessId() {
    // 0 both without an application and when the automation layer reports no separate process.
    return m_app.m_lpDispatch ? AfxGetServerProcessId(m_app.m_lpDispatch) : 0;
}

BOOL CExcelDriver::QuitAndTerminate() {
    if (!m_app.m_lpDispatch)
        return FALSE;
    // The connection names the process; keep it until the end so that the
    // kill reaches exactly that server, never another process.
    CDispatch app(m_app);
    try {
        // Quit is sent through m_app; the copy exists only to name the process afterwards.
        m_app.Call(kQuit);
    } catch (const CException&) {
        // A server that cannot quit is ended below.
    }
    ReleaseAll();
    // Uses the copy's pointer, which ReleaseAll left in place, so the process ends even after the
    // driver's own references are gone.
    AfxTerminateServer(app.m_lpDispatch);
    return TRUE;
}
