#pragma once
// The checker's only access to the spreadsheet application
// ("Excel.Application", served on Linux by spreadsheet-server): one hidden
// instance, its current workbook, worksheet and cell collection, and the
// few operations the checks need.
//
// Members are bound by the fixed dispatch ids of the spreadsheet's type
// library, never looked up by name. Rows and columns are 1-based.
//
// Results: BOOL operations return 1 for success and 0 for a refused call
// (a precondition that fails touches nothing); counts and searches return
// -1 instead. Automation errors raised by the spreadsheet propagate as
// COleDispatchException or COleException (a server that has gone
// included), except in OpenAddIn, which turns them into 0.
//
// Threads: used on the user-interface thread only.
#include <vector>

#include "checker/spreadsheet/Export.h"
#include "elemcore/values/QfxDispatch.h"
#include "platform/core/CString.h"

class CHECKER_SPREADSHEET_API CExcelDriver {
public:
    CExcelDriver() = default;
    /// Quits the spreadsheet (errors ignored) and releases every object.
    virtual ~CExcelDriver();
    CExcelDriver(const CExcelDriver&) = delete;
    CExcelDriver& operator=(const CExcelDriver&) = delete;

    /// Creates "Excel.Application" when none is held (0 when that fails),
    /// then sets Visible to `visible`.
    BOOL Start(BOOL visible);
    /// Workbooks.Open(`path`) or, for a null path, Workbooks.Add; the result
    /// becomes the current workbook, its active sheet the current sheet.
    /// 0 without application.
    BOOL OpenWorkbook(const char* path);
    /// Makes sheet `index` (1-based) current without activating it; 0 for an
    /// index outside 1..GetSheetCount() or without workbook.
    BOOL SelectSheet(int index);
    /// Activates the first sheet whose name equals `name` byte for byte and
    /// makes it current; 0 when none does, for no name or no workbook.
    BOOL ActivateSheet(const char* name);
    /// 1-based position of the first sheet named exactly `name` (case
    /// counts); -1 when none is, for no name or no workbook.
    int FindSheet(const char* name);
    /// Number of sheets; -1 without workbook.
    int GetSheetCount();
    /// The names of the current workbook's sheets in their order, asked in
    /// one pass: several names looked up at once cost one FindSheet. Empty
    /// without workbook.
    std::vector<CString> GetSheetNames();
    /// Adds a sheet named `name` after sheet `index` and makes it current.
    /// 0 without workbook.
    BOOL AddSheet(const char* name, int index);
    /// Renames sheet `index`; 0 without workbook.
    BOOL RenameSheet(const char* name, int index);
    /// Deletes sheet `index` with the alerts off; 0 without workbook.
    BOOL DeleteSheet(int index);

    /// Puts `text` into the cell; the spreadsheet turns numeric text into
    /// numbers. 0 for row or column <= 0 or no current sheet.
    BOOL SetCellText(int row, int column, const char* text);
    /// Fills the range with palette colour `colorIndex`. 0 when a
    /// coordinate is <= 0, a column is beyond ZZ (702), or no sheet is current.
    BOOL SetCellColor(int row1, int column1, int row2, int column2, int colorIndex);
    /// Sets one edge (`borderIndex` 7 left, 8 top, 9 bottom, 10 right) of the
    /// range: line style, weight, and the colour when `colorIndex` >= 0.
    /// Refused like SetCellColor.
    BOOL SetCellBorder(int row1, int column1, int row2, int column2, int borderIndex, int lineStyle,
                       int weight, int colorIndex);
    /// Sets all four edges of every cell of the range, the lines inside it
    /// included, through the Borders collection's own LineStyle, Weight and
    /// ColorIndex (the colour when `colorIndex` >= 0): the same cells as
    /// SetCellBorder for edges 7 to 10 in three or four calls instead of
    /// twelve to sixteen. Refused like SetCellColor.
    BOOL SetCellFrame(int row1, int column1, int row2, int column2, int lineStyle, int weight,
                      int colorIndex);
    /// Sets NumberFormatLocal of one cell; refused like SetCellText.
    BOOL SetNumberFormat(int row, int column, const char* format);
    /// The range (row1, column1):(row2, column2) of the current sheet, or
    /// the single cell (row1, column1) when row2 or column2 is <= 0. The
    /// caller owns the reference; null without sheet or for an address
    /// CellAddress refuses.
    IDispatch* GetRange(int row1, int column1, int row2, int column2);
    /// One stop of a colour scale: its type ("min" first, "num", "percent",
    /// "percentile", "max" last), value (not used by "min" and "max") and
    /// colour 0xRRGGBB.
    struct ColorStop {
        const char* type;
        double value;
        long rgb;
    };
    /// Whether the spreadsheet has the extension member "AddColorScale" of
    /// ranges (the original has no such member). 0 without a sheet.
    BOOL OffersColorScales();
    /// A live colour scale of conditional formatting over the range, from
    /// `low` through `mid` (none when null) to `high`, through the
    /// extension member "AddColorScale". 0, calling nothing, when the
    /// spreadsheet lacks it or the range is refused like SetCellColor; the
    /// spreadsheet's refusals of the stops propagate.
    BOOL AddColorScale(int row1, int column1, int row2, int column2, const ColorStop& low,
                       const ColorStop* mid, const ColorStop& high);
    /// The A1 address ("A5", "AA5", "ZZ3"); empty for a row <= 0 or a
    /// column outside 1..702, which the two-letter form cannot name.
    static CString CellAddress(int row, int column);

    /// Application.Run(`macro`, values...): copies of `count` values (at most 30) are
    /// passed, the rest as missing; the result is ignored. 0 without
    /// application or for more than 30 values.
    BOOL RunMacro(const char* macro, const VARIANT* values = nullptr, int count = 0);
    /// SaveAs(`path`, format, ..., access mode 1, ...) or, for a null path,
    /// Save. Format 43 becomes 56 for a spreadsheet whose Version begins
    /// with a number above 11. 0 without workbook.
    BOOL SaveWorkbookAs(const char* path, int fileFormat);
    /// Closes the current workbook (saving it first when `saveChanges`);
    /// the workbook, sheet and cells are released. 0 without workbook.
    BOOL CloseWorkbook(BOOL saveChanges, const char* path = nullptr);
    /// FullName of the current workbook; empty without one.
    CString GetWorkbookFullName();
    BOOL SetDisplayAlerts(BOOL on);
    BOOL SetVisible(BOOL on);

    /// Opens the add-in workbook at `path` in the same instance without
    /// making it current. 0 without application or when opening fails for
    /// any automation error (a missing or unreadable add-in).
    BOOL OpenAddIn(const char* path);
    /// Quit, then release everything. 0 without application.
    BOOL QuitExcel();
    /// Quit (its failure ignored), release everything, and end the server
    /// process if it still runs: only that process, named by the automation
    /// connection. 0 without application.
    BOOL QuitAndTerminate();
    /// The spreadsheet's process id, as the automation layer learnt it from
    /// the connection; 0 without application or for one in this process.
    DWORD GetExcelProcessId();

    // Extensions of our spreadsheet (ExcelDriverLayout.cpp), found by name:
    // a spreadsheet without the member refuses them (FALSE) and nothing
    // changes, so the checks' sheets stay as they are, only less readable.

    /// The shown value of a cell of the current sheet as text: the text, or
    /// a number in its shortest exact form; empty for an empty cell, a row
    /// or column <= 0 or no current sheet.
    CString GetCellText(int row, int column);
    /// Whether the spreadsheet offers the block read "GetBlock" (an
    /// extension looked up by name once per instance) and block members are
    /// allowed (AllowBlockWrites); FALSE without sheet.
    BOOL HasBlockReads();
    /// The texts of `rows` x `columns` cells of the current sheet from
    /// (row, column), row by row, each as GetCellText reads it, in one call.
    /// FALSE, with `texts` empty, without the member or for a block off the
    /// sheet: the caller reads cell by cell then.
    BOOL GetBlockTexts(int row, int column, int rows, int columns, std::vector<CString>& texts);
    /// Sets columns column1..column2 of the current sheet to `width`
    /// characters (0..255).
    BOOL SetColumnWidth(int column1, int column2, double width);
    /// Makes each column of the range as wide as its longest shown text in
    /// the range plus `margin` characters (never narrower than the default).
    BOOL FitColumnWidths(int row1, int column1, int row2, int column2, double margin);
    /// Prints the current sheet landscape (or portrait), fitted to
    /// `pagesWide` pages across and `pagesTall` down (0: as many as needed).
    BOOL SetPageSetup(BOOL landscape, int pagesWide, int pagesTall);

    /// Formatting of one block for FormatBlock; kKeep (and a null format)
    /// leaves that part of the cells as it is.
    struct BlockFormat {
        static constexpr int kKeep = -0x7FFFFFFF;
        int fill = kKeep;      ///< as SetCellColor's colour index
        int lineStyle = kKeep; ///< the frame of every cell, as SetCellFrame
        int weight = kKeep;
        int lineColor = kKeep;
        const char* numberFormat = nullptr; ///< as SetNumberFormat
        bool operator==(const BlockFormat&) const = default;
    };
    /// Whether the spreadsheet offers the block members "PutBlock" and
    /// "FormatBlock" (extensions of the stand-in spreadsheet, looked up by
    /// name once per instance) and they are allowed; FALSE without sheet.
    BOOL HasBlockWrites();
    /// Lets the block members be used (the default) or not, so that the
    /// per-cell path can be compared with them.
    void AllowBlockWrites(BOOL allowed) { m_bBlocksAllowed = allowed; }
    /// `rows` x `columns` texts, row by row, from (row, column) in one call;
    /// a null text leaves its cell as it is. The cells become what
    /// SetCellText would make them. 0 without the block members or for a
    /// refused coordinate.
    BOOL PutBlock(int row, int column, int rows, int columns, const char* const* texts);
    /// The fill, frame and number format of every cell of the block in one
    /// call: the same cells as SetCellColor, SetCellFrame and SetNumberFormat
    /// of each. Refused like PutBlock and for a block beyond column ZZ.
    BOOL FormatBlock(int row1, int column1, int row2, int column2, const BlockFormat& format);

    BOOL HasApplication() const { return m_app.m_lpDispatch != nullptr; }
    BOOL HasWorkbook() const { return m_workbook.m_lpDispatch != nullptr; }
    /// The current workbook, sheet and cells (borrowed; null when absent).
    IDispatch* GetWorkbook() const { return m_workbook.m_lpDispatch; }
    IDispatch* GetWorksheet() const { return m_worksheet.m_lpDispatch; }

    // Fixed dispatch ids of the spreadsheet's members.
    static constexpr DISPID kRun = 0x103, kWorkbooks = 0x23C, kCaption = 0x8B,
                            kDisplayAlerts = 0x157, kQuit = 0x12E, kVersion = 0x188,
                            kVisible = 0x22E, kCount = 0x76, kItem = 0xAA, kActivate = 0x130,
                            kDelete = 0x75, kName = 0x6E, kCells = 0xEE, kRange = 0xC5,
                            kActiveSheet = 0x133, kClose = 0x115, kFullName = 0x121, kSave = 0x11B,
                            kSaveAs = 0x11C, kWorksheets = 0x1EE, kAdd = 0xB5, kOpen = 0x2AA,
                            kBorders = 0x1B3, kInterior = 0x81, kNumberFormatLocal = 0x449,
                            kColorIndex = 0x61, kLineStyle = 0x77, kWeight = 0x78;

private:
    /// Worksheets of the current workbook (owned reference in a driver).
    CDispatch Worksheets();
    /// Worksheets.Item(index) as a driver.
    CDispatch SheetAt(CDispatch& sheets, int index);
    /// Makes `sheet` (an owned reference) the current sheet and its cells
    /// the current cells.
    void SetCurrentSheet(IDispatch* sheet);
    IDispatch* OpenBook(const char* path);
    void ReleaseAll();
    /// The range of the last formatting call, kept with its interior,
    /// borders and edges while the same cells are formatted again: a table
    /// cell gets its fill and four edges one call after the other, and each
    /// object the spreadsheet hands out costs a round trip to its process.
    /// Null when a coordinate is refused.
    CDispatch* FormattingRange(int row1, int column1, int row2, int column2);
    CDispatch& Interior();
    CDispatch& Border(int borderIndex);
    CDispatch& Borders();
    /// LineStyle, Weight and, when `colorIndex` >= 0, ColorIndex of a Border
    /// or of the Borders collection.
    static void PutLine(CDispatch& target, int lineStyle, int weight, int colorIndex);

    struct RangeCache {
        CString first, second;
        CDispatch range, interior, borders;
        int borderIndex[4] = {0, 0, 0, 0};
        CDispatch border[4];
        int nextBorder = 0;
    };

    CDispatch m_app;
    CDispatch m_workbook;
    CDispatch m_worksheet;
    CDispatch m_cells;
    RangeCache m_format;
    // Block members: ids asked of the current instance (kNotAsked before).
    static constexpr DISPID kNotAsked = -2;
    DISPID m_putBlockId = kNotAsked;
    DISPID m_formatBlockId = kNotAsked;
    DISPID m_getBlockId = kNotAsked;
    BOOL m_bBlocksAllowed = TRUE;
};
