/*
 * Drives the Vibrix host over automation: each operation checks which dispatch holders are
 * present, then calls one host member by name. Connect and OpenProjectFile fill the holders as a
 * chain: application, then its "ProjectFile", then that file's "Project" as the model.
 * CloseProject, ReleaseAll and Quit empty that chain. RequireApplication and RequireModel turn a
 * missing holder into an OLE dispatch exception with a fixed text and code 1 or 2. Every dispatch
 * pointer the host returns is attached with auto-release, so the holder or local CDispatch that
 * takes it frees that reference.
 */
#include "checker/host/CVibrixDriver.h"

#include <cstdio>
#include <memory>

#include "checker/host/HostProxies.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/CStringList.h"
#include "platform/core/Exceptions.h"

namespace {

constexpr const char* kNoApplication = "QO_COM:Application not available";
constexpr const char* kNoProject = "QO_COM:Project not available";
constexpr const char* kNoModel = "RAVO_COM:Model Project not available";

/// A BSTR array the call borrows and this guard frees.
struct SafeArrayGuard {
    SAFEARRAY* array = nullptr;
    ~SafeArrayGuard() {
        if (array)
            SafeArrayDestroy(array);
    }
};

} // namespace

CVibrixDriver::~CVibrixDriver() = default;

void CVibrixDriver::RequireApplication() const {
    if (!HasApplication())
        AfxThrowOleDispatchException(1, kNoApplication);
}

void CVibrixDriver::RequireModel() const {
    if (!HasModelProject())
        AfxThrowOleDispatchException(2, kNoModel);
}

BOOL CVibrixDriver::Connect() {
    // An existing connection is kept, so calling Connect twice starts only one host.
    if (HasApplication())
        return TRUE;
    IDispatch* app = nullptr;
    // A failed creation and a null object both give FALSE with every holder left empty.
    if (FAILED(AfxCreateObjectByName("Vibrix.Application", &app)) || !app)
        return FALSE;
    m_app.AttachDispatch(app, TRUE);
    // The model holder is only filled beneath a project file, so a model is never held without
    // one.
    if (IDispatch* file = m_app.Get<IDispatch*>("ProjectFile")) {
        m_projectFile.AttachDispatch(file, TRUE);
        if (IDispatch* model = m_projectFile.Get<IDispatch*>("Project"))
            m_model.AttachDispatch(model, TRUE);
    }
    return HasApplication();
}

void CVibrixDriver::SetVisible(BOOL visible) {
    RequireApplication();
    m_app.Call("Visible", CDispBool(visible));
}

BOOL CVibrixDriver::IsVisible() {
    RequireApplication();
    return m_app.Get<CDispBool>("IsVisisble");
}

BOOL CVibrixDriver::OpenProjectFile(const char* path) {
    RequireApplication();
    // The host is asked before anything is released, so a throw from this call leaves the current
    // holders untouched.
    IDispatch* file = m_app.Call<IDispatch*>("OpenProjectFile", path);
    // The model project of a project no longer held must not stay behind.
    m_model.ReleaseDispatch();
    m_projectFile.ReleaseDispatch();
    if (!file)
        return FALSE;
    m_projectFile.AttachDispatch(file, TRUE);
    if (IDispatch* model = m_projectFile.Get<IDispatch*>("Project"))
        m_model.AttachDispatch(model, TRUE);
    // A file without a "Project" stays in the project-file holder, but the result is FALSE.
    return HasModelProject();
}

CString CVibrixDriver::GetLastOpenError() {
    // Without an application the host is not called at all.
    return HasApplication() ? m_app.Get<CString>("LastOpenError") : CString();
}

BOOL CVibrixDriver::Save() {
    if (!HasProjectFile())
        return FALSE;
    return m_projectFile.Call<CDispBool>("Save");
}

BOOL CVibrixDriver::SaveAs(const char* path) {
    if (!HasProjectFile())
        return FALSE;
    return m_projectFile.Call<CDispBool>("SaveAs", path);
}

IDispatch* CVibrixDriver::GetProjectFile() {
    return m_app.Get<IDispatch*>("ProjectFile");
}

CString CVibrixDriver::GetPath() {
    if (!HasProjectFile())
        AfxThrowOleDispatchException(2, kNoProject);
    return m_projectFile.Get<CString>("Path");
}

void CVibrixDriver::Quit() {
    // Cleared first so that the note only ever describes the most recent Quit.
    m_strQuitNote.Empty();
    if (HasApplication()) {
        // The peer the automation layer started: its id comes from the
        // socket's credentials, not from anything the host says.
        const DWORD peer = GetServerProcessId();
        // With no peer process (0, for example a host inside this process), neither "Quit" nor
        // termination is tried; only the holders are emptied.
        if (peer != 0) {
            try {
                const long reported = m_app.Get<long>("ProcessID");
                // A reported id of 0 counts as no claim and writes no note.
                if (reported != 0 && DWORD(reported) != peer) {
                    // snprintf truncates the note to fit the 160 bytes rather than overrunning
                    // them.
                    char note[160];
                    std::snprintf(note, sizeof note,
                                  "The host reported process %ld; process %u, which the "
                                  "connection belongs to, was ended instead.",
                                  reported, unsigned(peer));
                    m_strQuitNote = note;
                }
                // Any OLE failure from "ProcessID" or "Quit" is swallowed, so the termination
                // below still runs.
                m_app.Call("Quit");
            } catch (const COleException&) {
                // A host that has already gone needs no asking.
            } catch (const COleDispatchException&) {
            }
            // The peer is ended even after it answered "Quit".
            AfxTerminateServer(m_app.m_lpDispatch);
        }
    }
    // ReleaseAll empties every holder without host calls, so the CloseProject that follows finds
    // no project file and sends no "Close".
    ReleaseAll();
    CloseProject();
    m_app.ReleaseDispatch();
}

DWORD CVibrixDriver::GetServerProcessId() const {
    return HasApplication() ? AfxGetServerProcessId(m_app.m_lpDispatch) : 0;
}

void CVibrixDriver::CloseProject() {
    // If "Close" raises, the exception propagates before the two holders are released.
    if (HasProjectFile())
        m_projectFile.Call("Close");
    m_model.ReleaseDispatch();
    m_projectFile.ReleaseDispatch();
}

void CVibrixDriver::ReleaseAll() {
    // The model goes first, before the base empties the project file and application.
    m_model.ReleaseDispatch();
    CHostDriver::ReleaseAll();
}

CString CVibrixDriver::GetVersion() {
    RequireApplication();
    return m_app.Get<CString>("Version");
}

CString CVibrixDriver::GetMainTargetSubsystem() {
    if (!HasProjectFile())
        return CString();
    RequireModel();
    return m_model.Get<CString>("MainTargetSubsystem");
}

int CVibrixDriver::GetFreqList(CStringList& list) {
    if (!HasProjectFile())
        return 0;
    RequireModel();
    IDispatch* bands = m_model.Get<IDispatch*>("OctaveManager");
    if (!bands)
        AfxThrowOleDispatchException(2, "RAVOSys_COM:GetFreqList");
    // The local holder owns the band object's reference and frees it when this method returns.
    CDispatch manager(bands, TRUE);
    const long count = manager.Get<long>("FreqCount");
    for (long i = 0; i < count; ++i) {
        CString text;
        // Width 5 with no decimals: a band at 125.0 becomes "  125" and one at 1000.0 becomes "
        // 1000".
        text.Format("%5.0f", manager.Call<double>("Freq", i));
        list.AddTail(text);
    }
    // This is the number of texts appended by this call, not the list's size.
    return int(count);
}

int CVibrixDriver::ReadCollection(IDispatch* result, const char* error, CStringList& list) {
    // A null result means the host gave no collection, reported with the caller's text.
    if (!result)
        AfxThrowOleDispatchException(2, error);
    CDispatch collection(result, TRUE);
    const long count = collection.Get<long>("Count");
    for (long i = 0; i < count; ++i)
        list.AddTail(collection.Get<CString>("Item", i));
    // This is the list's whole size; both callers empty the list first, so it equals the item
    // count.
    return list.GetCount();
}

int CVibrixDriver::GetTargetSubsystemList(CStringList& list) {
    list.RemoveAll();
    if (!HasProjectFile())
        return 0;
    RequireModel();
    return ReadCollection(m_model.Call<IDispatch*>("GetTargetSubsystemList"),
                          "RAVOSys_COM:GetTargetSubsystemList", list);
}

int CVibrixDriver::GetInputSubsystemList(int kind, CStringList& list) {
    list.RemoveAll();
    if (!HasProjectFile())
        return 0;
    RequireModel();
    // The host receives the kind as a short.
    return ReadCollection(m_model.Call<IDispatch*>("GetInputSubsystemList", CDispShort(kind)),
                          "RAVOSys_COM:GetInputSubsystemList", list);
}

BOOL CVibrixDriver::GetDAQData(CDAQDataProxy& out) {
    if (!HasProjectFile())
        return FALSE;
    RequireModel();
    IDispatch* data = m_model.Get<IDispatch*>("DAQData");
    if (!data)
        return FALSE;
    out.SetDriver(CDispatch(data, TRUE));
    return TRUE;
}

BOOL CVibrixDriver::IsStructure(const char* name) {
    if (!HasProjectFile())
        return FALSE;
    RequireModel();
    return m_model.Call<CDispBool>("IsStructure", name);
}

double CVibrixDriver::GetPlateMass(const char* name) {
    // There is no project-file check here; only a model is required.
    RequireModel();
    return m_model.Call<double>("GetPlateMass", name);
}

double CVibrixDriver::GetCavityVolume(const char* name) {
    RequireModel();
    return m_model.Call<double>("GetCavityVolume", name);
}

BOOL CVibrixDriver::CalcMultiExpERs(const CStringList& names, CMultiERProxy& out) {
    if (!HasProjectFile())
        AfxThrowOleDispatchException(2, kNoProject);
    SafeArrayGuard guard;
    // A zero-based vector with one BSTR slot per name.
    guard.array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.GetCount()));
    if (!guard.array)
        AfxThrowMemoryException();
    LONG i = 0;
    // GetNext advances pos, while i tracks the same element's index.
    for (POSITION pos = names.GetHeadPosition(); pos; ++i) {
        // SafeArrayPutElement stores its own copy of a BSTR, so the temporary is freed right
        // after.
        BSTR text = AfxAllocBSTR(names.GetNext(pos).str());
        const HRESULT hr = SafeArrayPutElement(guard.array, &i, text);
        SysFreeString(text);
        if (FAILED(hr))
            AfxThrowOleException(hr);
    }
    // The array is passed together with the name count; the guard frees the array once the call
    // returns or throws.
    IDispatch* result = m_projectFile.Call<IDispatch*>(
        "CalcMultiExpERs", CDispArray{VT_BSTR, guard.array}, names.GetCount());
    // A null result leaves `out` untouched.
    if (!result)
        return FALSE;
    out.SetDriver(CDispatch(result, TRUE));
    return TRUE;
}
