#pragma once
// How a command gets the spreadsheet: started on first use, with the
// workbook it needs opened (once). The application core's AcquireExcel
// forwards here with its driver and its loading notice.
#include <string>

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

/// The add-in "Trov.xla", whose macros draw the checks' charts. It ships
/// beside the program: in the folder of this process's executable, or in the
/// working folder when that cannot be read.
CHECKER_SPREADSHEET_API std::string TrovAddInPath();
