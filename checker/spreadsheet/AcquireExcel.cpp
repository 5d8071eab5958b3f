#include "checker/spreadsheet/AcquireExcel.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Resources.h"
#include "platform/ui/UiServices.h"

namespace {

const StringResource kStrings[] = {
    {IDS_EXCEL_OPEN_FAILED, "EXCELﾌｧｲﾙが開けませんでした。\n[%s]"},
    {IDS_EXCEL_START_FAILED, "EXCELの起動に失敗しました。"},
};
const CStringTableRegistration kRegistration("checker_spreadsheet", kStrings,
                                             static_cast<int>(std::size(kStrings)));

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
    if (driver.HasWorkbook() && driver.GetWorkbookFullName().Compare(path) == 0)
        return driver;
    driver.CloseWorkbook(FALSE);
    BOOL opened;
    {
        NoticeScope scope(notice, FileNameOf(path));
        opened = driver.OpenWorkbook(path);
    }
    if (!opened) {
        CString format, text;
        format.LoadString(IDS_EXCEL_OPEN_FAILED);
        text.Format(format, path);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        AfxThrowUserException();
    }
    return driver;
}
