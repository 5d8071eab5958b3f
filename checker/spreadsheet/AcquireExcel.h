#pragma once
// How a command gets the spreadsheet: started on first use, with the
// workbook it needs opened (once). The application core's AcquireExcel
// forwards here with its driver and its loading notice.
#include "checker/spreadsheet/ExcelDriver.h"

/// The modeless notice shown while a workbook loads ("loading <file>").
/// The application core implements it over its main window; null shows
/// nothing.
class CHECKER_SPREADSHEET_API IExcelLoadingNotice {
public:
    virtual ~IExcelLoadingNotice();
    virtual void Show(const CString& fileName) = 0;
    virtual void Close() = 0;
};

/// Message numbers of the spreadsheet client's texts.
constexpr unsigned IDS_EXCEL_OPEN_FAILED = 61450; ///< "EXCELﾌｧｲﾙが開けませんでした。\n[%s]"
constexpr unsigned IDS_EXCEL_START_FAILED = 61451; ///< "EXCELの起動に失敗しました。"

/// Starts the spreadsheet hidden and, for a non-null `path`, makes that
/// workbook current: a workbook already current whose FullName equals
/// `path` byte for byte is kept; otherwise the current one is closed
/// without saving and `path` is opened while `notice` shows its file name.
///
/// When the spreadsheet cannot be started (message 61451) or the workbook
/// cannot be opened (message 61450 with the path), the user is told and
/// CUserException ends the command. Automation errors of the open itself
/// propagate as they are.
CHECKER_SPREADSHEET_API CExcelDriver& AcquireExcel(CExcelDriver& driver, const char* path,
                                                   IExcelLoadingNotice* notice = nullptr);
