/*
 * Keeps one host driver, one spreadsheet driver and the current document for the life of the
 * process, and lets every command reach them only through this object. AcquireHost starts the host
 * on first use and opens the requested project only when a different one is open. The classes in
 * the anonymous namespace wrap the host driver as the interfaces that the document and the
 * settings check expect. CheckSettings, NewDocument and RefreshHostLists each acquire the
 * document's project before handing such a wrapper over m_host to the document code. Every change
 * of document or step ends in NotifyRefresh, which calls the single listener when one is set.
 */
#include "checker/core/TrovCheckerCore.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "checker/host/HostProxies.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/spreadsheet/AcquireExcel.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace {

// Returns the text after the last '/', or the whole path when it has none; "/a/b/demo.rvp" gives
// "demo.rvp". Used for the loading notice and for the project name.
std::string FileNamePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/// The document's view of the host: the driver's list requests.
class CHostListsOfDriver : public ITrovHostLists {
public:
    // Holds only a reference, so the driver must outlive this object; each call forwards to the
    // driver's own list request.
    explicit CHostListsOfDriver(CVibrixDriver& host) : m_host(host) {}
    CString GetMainTargetSubsystem() override { return m_host.GetMainTargetSubsystem(); }
    int GetFreqList(CStringList& list) override { return m_host.GetFreqList(list); }
    int GetTargetSubsystemList(CStringList& list) override {
        return m_host.GetTargetSubsystemList(list);
    }
    int GetInputSubsystemList(int kind, CStringList& list) override {
        return m_host.GetInputSubsystemList(kind, list);
    }

private:
    CVibrixDriver& m_host;
};

/// A new document acquires the host hidden, through the core.
class CCoreHostSource : public ITrovHostSource {
public:
    // m_lists wraps core.Host() as it is, with no start; its lists are read only after
    // AcquireHostLists has opened the project.
    explicit CCoreHostSource(CTrovCheckerCore& core) : m_core(core), m_lists(core.Host()) {}
    // Opens projectPath hidden, with no notice owner. AcquireHost throws when that fails, so any
    // lists returned belong to an open project.
    ITrovHostLists* AcquireHostLists(const CString& projectPath) override {
        m_core.AcquireHost(projectPath.GetString(), nullptr, FALSE);
        return &m_lists;
    }

private:
    CTrovCheckerCore& m_core;
    CHostListsOfDriver m_lists;
};

/// The host project as the settings check sees it.
class CProjectFactsOfDriver : public ITrovProjectFacts {
public:
    CProjectFactsOfDriver(CVibrixDriver& host, const CString& path) : m_host(host), m_path(path) {}

    CString GetProjectName() override { return CString(FileNamePart(m_path.GetString()).c_str()); }

    // Target subsystems come first, then the input lists of each kind in order, keeping each name
    // at its first position: targets [A, B] and front [B, C] give [A, B, C].
    std::vector<CString> GetSubsystems() override {
        std::vector<CString> names;
        const auto add = [&names](const CStringList& list) {
            for (POSITION pos = list.GetHeadPosition(); pos;) {
                const CString& name = list.GetNext(pos);
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        };
        CStringList list;
        m_host.GetTargetSubsystemList(list);
        add(list);
        for (int kind : {kTrovInputFront, kTrovInputRear, kTrovInputCenter, kTrovInputCandidates}) {
            m_host.GetInputSubsystemList(kind, list);
            add(list);
        }
        return names;
    }

    // A cavity is a target subsystem that the host reports as not being a structure.
    std::vector<CString> GetCavities() override {
        std::vector<CString> cavities;
        CStringList targets;
        m_host.GetTargetSubsystemList(targets);
        for (POSITION pos = targets.GetHeadPosition(); pos;) {
            const CString& name = targets.GetNext(pos);
            if (!m_host.IsStructure(name.GetString()))
                cavities.push_back(name);
        }
        return cavities;
    }

    // The measured data is fetched from the host once per object and then reused. A project
    // without it throws instead of returning -1. Otherwise the result is -1 when no "ER" pair with
    // this number exists or the pair has no velocity, and the velocity's row subsystem count when
    // both exist.
    int GetPointCount(const CString& excited, const CString& response, int number) override {
        if (!m_bData) {
            if (!m_host.GetDAQData(m_data))
                AfxThrowOleDispatchException(0, "the host project has no measured data (DAQData)");
            m_bData = true;
        }
        CExpPairProxy pair;
        CQoCOM_MatFunc velocity;
        if (!m_data.GetExpPair("ER", excited.GetString(), response.GetString(), number, pair) ||
            !pair.GetVelocity(velocity))
            return -1;
        return velocity.GetRowSubsystemCount();
    }

private:
    CVibrixDriver& m_host;
    CString m_path;
    CDAQDataProxy m_data;
    // Set once m_data has been filled, so later point counts skip the fetch.
    bool m_bData = false;
};

} // namespace

CTrovCheckerCore::CTrovCheckerCore() : m_pDoc(std::make_unique<CTrovCheckerDoc>()) {}

// Only releases the holders; it does not quit the host, unlike QuitHost and ShutdownServers.
CTrovCheckerCore::~CTrovCheckerCore() {
    m_host.ReleaseAll();
}

// Visibility is applied on every call, even when the host was running already. A null path returns
// at once with whatever project is open. The same path skips the close and reopen.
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
        // Scoped to the open call alone, so the notice is gone before any error box appears.
        CLoadingNotice notice(parent, CString(FileNamePart(path).c_str()));
        opened = m_host.OpenProjectFile(path);
    }
    if (!opened) {
        CString text;
        text.Format(TrovLoadString(IDS_HOST_OPEN_FAILED).GetString(), path);
        // The host's own reason (missing, truncated, not a project) is what
        // the user can act on.
        CString reason;
        // A failure to read the reason is swallowed; the box is then shown without it.
        try {
            reason = m_host.GetLastOpenError();
        } catch (const CException&) {
        }
        if (!reason.IsEmpty())
            text += "\n" + reason;
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        AfxThrowUserException();
    }
    return m_host;
}

CVibrixDriver& CTrovCheckerCore::ReopenDocumentProject() {
    return AcquireHost(m_pDoc->m_strProjectPath.GetString(), nullptr, FALSE);
}

void CTrovCheckerCore::QuitHost() {
    if (m_host.HasApplication())
        m_host.Quit();
}

// Acquires the document's project hidden before the facts read any list, so the check always
// compares against that project's current lists.
std::vector<CTrovSettingsProblem> CTrovCheckerCore::CheckSettings(TrovCheck check) {
    const CString path = m_pDoc->m_strProjectPath;
    AcquireHost(path.GetString(), nullptr, FALSE);
    CProjectFactsOfDriver facts(m_host, path);
    return TrovCheckSettings(*m_pDoc, check, facts);
}

CExcelDriver& CTrovCheckerCore::AcquireExcel(const char* path) {
    return ::AcquireExcel(m_excel, path, m_pExcelNotice);
}

// Each server is ended inside its own try. The host is still released after the spreadsheet
// throws, and ReleaseAll runs whatever happened before it.
void CTrovCheckerCore::ShutdownServers() {
    // A server that died mid-run must not keep the other one alive.
    try {
        if (m_excel.HasApplication())
            m_excel.QuitAndTerminate();
    } catch (const CException&) {
    }
    try {
        if (m_host.HasApplication())
            m_host.Quit();
    } catch (const CException&) {
    }
    m_host.ReleaseAll();
}

// A null document keeps the current one, but the listener is still told.
void CTrovCheckerCore::SetDocument(std::unique_ptr<CTrovCheckerDoc> doc) {
    if (doc)
        m_pDoc = std::move(doc);
    NotifyRefresh();
}

// The new document is built to the side. The core's document is replaced only after OnNewDocument
// succeeds, so a FALSE or a throw leaves the old one in place, even though the host may already
// hold the new project.
BOOL CTrovCheckerCore::NewDocument(const CString& projectPath) {
    auto doc = std::make_unique<CTrovCheckerDoc>();
    CCoreHostSource source(*this);
    if (!doc->OnNewDocument(projectPath, source))
        return FALSE;
    SetDocument(std::move(doc));
    return TRUE;
}

// The project is acquired first, so the refilled lists are never those of some other open project.
void CTrovCheckerCore::RefreshHostLists() {
    AcquireHost(m_pDoc->m_strProjectPath.GetString(), nullptr, FALSE);
    CHostListsOfDriver lists(m_host);
    m_pDoc->RefreshHostLists(lists);
    NotifyRefresh();
}

int CTrovCheckerCore::GetValidityState() const {
    return m_pDoc->GetValidationSetting().m_nState;
}

int CTrovCheckerCore::GetSensorState() const {
    return m_pDoc->GetSensorSettings().m_nState;
}

void CTrovCheckerCore::SetValidityState(int state) {
    m_pDoc->GetValidationSetting().m_nState = state;
    NotifyRefresh();
}

void CTrovCheckerCore::SetSensorState(int state) {
    m_pDoc->GetSensorSettings().m_nState = state;
    NotifyRefresh();
}

void CTrovCheckerCore::NotifyRefresh() {
    if (m_onRefresh)
        m_onRefresh();
}
