/*
 * Makes sure a driver has a running hidden spreadsheet and, when a path is given, that this
 * workbook is current. A workbook is reopened only when the current one's full name differs from
 * the path. Each failure shows a message box and throws a user exception that ends the command.
 * NoticeScope wraps only the open call, so the loading notice shows the bare file name and is
 * closed again. TrovAddInPath builds the add-in's path next to the running executable.
 */
#include "checker/spreadsheet/AcquireExcel.h"

#include <filesystem>
#include <system_error>

#include "checker/resources/CheckerStrings.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace {

// Keeps the text after the last '/', so "/data/book.xls" gives "book.xls"; a path without '/' is
// returned whole.
CString FileNameOf(const char* path) {
    const CString p(path);
    const int slash = p.ReverseFind('/');
    return slash < 0 ? p : p.Mid(slash + 1);
}

/// Closes the notice however the open ends.
class NoticeScope {
public:
    NoticeScope(IExcelLoadingNotice* notice, const CString& fileName) : m_notice(notice) {
        if (m_notice)
            m_notice->Show(fileName);
    }
    ~NoticeScope() {
        if (m_notice)
            m_notice->Close();
    }
    NoticeScope(const NoticeScope&) = delete;
    NoticeScope& operator=(const NoticeScope&) = delete;

private:
    IExcelLoadingNotice* m_notice;
};

} // namespace

IExcelLoadingNotice::~IExcelLoadingNotice() = default;

CExcelDriver& AcquireExcel(CExcelDriver& driver, const char* path, IExcelLoadingNotice* notice) {
    if (!driver.Start(FALSE)) {
        AfxMessageBox(IDS_EXCEL_START_FAILED, MB_OK | MB_ICONERROR);
        AfxThrowUserException();
    }
    if (!path)
        return driver;
    // Compare is exact and case-sensitive, so the same file spelled another way (other case,
    // relative path) is closed and opened again.
    if (driver.HasWorkbook() && driver.GetWorkbookFullName().Compare(path) == 0)
        return driver;
    // Drops unsaved changes of the current workbook; without one, CloseWorkbook returns FALSE,
    // which is ignored here.
    driver.CloseWorkbook(FALSE);
    BOOL opened;
    {
        // The inner block ends the scope right after OpenWorkbook, so the notice closes before any
        // error box, and also when the open throws.
        NoticeScope scope(notice, FileNameOf(path));
        opened = driver.OpenWorkbook(path);
    }
    if (!opened) {
        CString text;
        text.Format(TrovLoadString(IDS_EXCEL_OPEN_FAILED), path);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        AfxThrowUserException();
    }
    return driver;
}

std::string TrovAddInPath() {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; without a readable /proc link
    // the working folder "." is used.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : exe.parent_path()).string() + "/Trov.xla";
}
