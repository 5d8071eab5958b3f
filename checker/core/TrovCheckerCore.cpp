#include "checker/core/TrovCheckerCore.h"

#include <cstring>
#include <string>

#include "checker/host/HostStrings.h"
#include "checker/spreadsheet/AcquireExcel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Resources.h"
#include "platform/ui/UiServices.h"

CTrovCheckerCore::CTrovCheckerCore() = default;

CTrovCheckerCore::~CTrovCheckerCore() {
    m_host.ReleaseAll();
}

namespace {

std::string FileNamePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

CVibrixDriver& CTrovCheckerCore::AcquireHost(const char* path, void* parent, BOOL visible) {
    if (!m_host.HasApplication() && !m_host.Connect()) {
        AfxMessageBox(IDS_HOST_START_FAILED, MB_OK | MB_ICONEXCLAMATION);
        AfxThrowUserException();
    }
    m_host.SetVisible(visible);
    if (!path)
        return m_host;
    if (m_host.HasProjectFile() && m_host.GetPath() == CString(path))
        return m_host;
    m_host.CloseProject();
    BOOL opened = FALSE;
    {
        CLoadingNotice notice(parent, CString(FileNamePart(path).c_str()));
        opened = m_host.OpenProjectFile(path);
    }
    if (!opened) {
        CString format, text;
        AfxLoadString(IDS_HOST_OPEN_FAILED, format);
        text.Format(format.GetString(), path);
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        AfxThrowUserException();
    }
    return m_host;
}

namespace {

/// The loading notice of a workbook, through platform/ui.
class CCoreLoadingNotice : public IExcelLoadingNotice {
public:
    void Show(const CString& fileName) override {
        AfxGetUserInterface().ShowLoading(nullptr, fileName);
    }
    void Close() override { AfxGetUserInterface().CloseLoading(); }
};

} // namespace

CExcelDriver& CTrovCheckerCore::AcquireExcel(const char* path) {
    CCoreLoadingNotice notice;
    return ::AcquireExcel(m_excel, path, &notice);
}

void CTrovCheckerCore::ShutdownServers() {
    if (m_excel.HasApplication())
        m_excel.QuitAndTerminate();
    if (m_host.HasApplication())
        m_host.Quit();
}
