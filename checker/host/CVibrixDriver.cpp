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
    if (HasApplication())
        return TRUE;
    IDispatch* app = nullptr;
    if (FAILED(AfxCreateObjectByName("Vibrix.Application", &app)) || !app)
        return FALSE;
    m_app.AttachDispatch(app, TRUE);
    IDispatch* file = nullptr;
    m_app.GetPropertyDispatch("ProjectFile", &file);
    if (file) {
        m_projectFile.AttachDispatch(file, TRUE);
        IDispatch* model = nullptr;
        m_projectFile.GetPropertyDispatch("Project", &model);
        if (model)
            m_model.AttachDispatch(model, TRUE);
    }
    return HasApplication();
}

void CVibrixDriver::SetVisible(BOOL visible) {
    RequireApplication();
    CDispParams args(1);
    args.SetBool(0, visible);
    m_app.CallMethod("Visible", &args);
}

BOOL CVibrixDriver::IsVisible() {
    RequireApplication();
    BOOL visible = FALSE;
    m_app.GetPropertyBool("IsVisisble", &visible);
    return visible;
}

BOOL CVibrixDriver::OpenProjectFile(const char* path) {
    RequireApplication();
    CDispParams args(1);
    args.SetString(0, path);
    IDispatch* file = nullptr;
    m_app.CallMethodDispatch("OpenProjectFile", &file, &args);
    // The model project of a project no longer held must not stay behind.
    m_model.ReleaseDispatch();
    m_projectFile.ReleaseDispatch();
    if (!file)
        return FALSE;
    m_projectFile.AttachDispatch(file, TRUE);
    IDispatch* model = nullptr;
    m_projectFile.GetPropertyDispatch("Project", &model);
    if (model)
        m_model.AttachDispatch(model, TRUE);
    return HasModelProject();
}

CString CVibrixDriver::GetLastOpenError() {
    CString reason;
    if (HasApplication())
        m_app.GetPropertyString("LastOpenError", &reason);
    return reason;
}

BOOL CVibrixDriver::Save() {
    if (!HasProjectFile())
        return FALSE;
    BOOL saved = FALSE;
    m_projectFile.CallMethodBool("Save", &saved);
    return saved;
}

BOOL CVibrixDriver::SaveAs(const char* path) {
    if (!HasProjectFile())
        return FALSE;
    CDispParams args(1);
    args.SetString(0, path);
    BOOL saved = FALSE;
    m_projectFile.CallMethodBool("SaveAs", &saved, &args);
    return saved;
}

IDispatch* CVibrixDriver::GetProjectFile() {
    IDispatch* file = nullptr;
    m_app.GetPropertyDispatch("ProjectFile", &file);
    return file;
}

CString CVibrixDriver::GetPath() {
    if (!HasProjectFile())
        AfxThrowOleDispatchException(2, kNoProject);
    CString path;
    m_projectFile.GetPropertyString("Path", &path);
    return path;
}

void CVibrixDriver::Quit() {
    m_strQuitNote.Empty();
    if (HasApplication()) {
        // The peer the automation layer started: its id comes from the
        // socket's credentials, not from anything the host says.
        const DWORD peer = GetServerProcessId();
        if (peer != 0) {
            try {
                long reported = 0;
                m_app.GetPropertyI4("ProcessID", &reported);
                if (reported != 0 && DWORD(reported) != peer) {
                    char note[160];
                    std::snprintf(note, sizeof note,
                                  "The host reported process %ld; process %u, which the "
                                  "connection belongs to, was ended instead.",
                                  reported, unsigned(peer));
                    m_strQuitNote = note;
                }
                m_app.CallMethod("Quit");
            } catch (const COleException&) {
                // A host that has already gone needs no asking.
            } catch (const COleDispatchException&) {
            }
            AfxTerminateServer(m_app.m_lpDispatch);
        }
    }
    ReleaseAll();
    CloseProject();
    m_app.ReleaseDispatch();
}

DWORD CVibrixDriver::GetServerProcessId() const {
    return HasApplication() ? AfxGetServerProcessId(m_app.m_lpDispatch) : 0;
}

void CVibrixDriver::CloseProject() {
    if (HasProjectFile())
        m_projectFile.CallMethod("Close");
    m_model.ReleaseDispatch();
    m_projectFile.ReleaseDispatch();
}

void CVibrixDriver::ReleaseAll() {
    m_model.ReleaseDispatch();
    CHostDriver::ReleaseAll();
}

CString CVibrixDriver::GetVersion() {
    RequireApplication();
    CString version;
    m_app.GetPropertyString("Version", &version);
    return version;
}

CString CVibrixDriver::GetMainTargetSubsystem() {
    if (!HasProjectFile())
        return CString();
    RequireModel();
    CString name;
    m_model.GetPropertyString("MainTargetSubsystem", &name);
    return name;
}

int CVibrixDriver::GetFreqList(CStringList& list) {
    if (!HasProjectFile())
        return 0;
    RequireModel();
    IDispatch* bands = nullptr;
    m_model.GetPropertyDispatch("OctaveManager", &bands);
    if (!bands)
        AfxThrowOleDispatchException(2, "RAVOSys_COM:GetFreqList");
    CDispatch manager(bands, TRUE);
    long count = 0;
    manager.GetPropertyI4("FreqCount", &count);
    for (long i = 0; i < count; ++i) {
        CDispParams args(1);
        args.SetI4(0, i);
        double centre = 0;
        manager.CallMethodR8("Freq", &centre, &args);
        CString text;
        text.Format("%5.0f", centre);
        list.AddTail(text);
    }
    return int(count);
}

int CVibrixDriver::ReadCollection(const char* member, const char* error, CDispParams* args,
                                  CStringList& list) {
    list.RemoveAll();
    if (!HasProjectFile())
        return 0;
    RequireModel();
    IDispatch* result = nullptr;
    m_model.CallMethodDispatch(member, &result, args);
    if (!result)
        AfxThrowOleDispatchException(2, error);
    CDispatch collection(result, TRUE);
    long count = 0;
    collection.GetPropertyI4("Count", &count);
    for (long i = 0; i < count; ++i) {
        CDispParams index(1);
        index.SetI4(0, i);
        CString name;
        collection.GetPropertyString("Item", &name, &index);
        list.AddTail(name);
    }
    return list.GetCount();
}

int CVibrixDriver::GetTargetSubsystemList(CStringList& list) {
    return ReadCollection("GetTargetSubsystemList", "RAVOSys_COM:GetTargetSubsystemList", nullptr,
                          list);
}

int CVibrixDriver::GetInputSubsystemList(int kind, CStringList& list) {
    CDispParams args(1);
    args.SetI2(0, short(kind));
    return ReadCollection("GetInputSubsystemList", "RAVOSys_COM:GetInputSubsystemList", &args,
                          list);
}

BOOL CVibrixDriver::GetDAQData(CDAQDataProxy& out) {
    if (!HasProjectFile())
        return FALSE;
    RequireModel();
    IDispatch* data = nullptr;
    m_model.GetPropertyDispatch("DAQData", &data);
    if (!data)
        return FALSE;
    out.SetDriver(CDispatch(data, TRUE));
    return TRUE;
}

BOOL CVibrixDriver::IsStructure(const char* name) {
    if (!HasProjectFile())
        return FALSE;
    RequireModel();
    CDispParams args(1);
    args.SetString(0, name);
    BOOL structure = FALSE;
    m_model.CallMethodBool("IsStructure", &structure, &args);
    return structure;
}

double CVibrixDriver::GetPlateMass(const char* name) {
    RequireModel();
    CDispParams args(1);
    args.SetString(0, name);
    double mass = 0;
    m_model.CallMethodR8("GetPlateMass", &mass, &args);
    return mass;
}

double CVibrixDriver::GetCavityVolume(const char* name) {
    RequireModel();
    CDispParams args(1);
    args.SetString(0, name);
    double volume = 0;
    m_model.CallMethodR8("GetCavityVolume", &volume, &args);
    return volume;
}

BOOL CVibrixDriver::CalcMultiExpERs(const CStringList& names, CMultiERProxy& out) {
    if (!HasProjectFile())
        AfxThrowOleDispatchException(2, kNoProject);
    SafeArrayGuard guard;
    guard.array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.GetCount()));
    if (!guard.array)
        AfxThrowMemoryException();
    LONG i = 0;
    for (POSITION pos = names.GetHeadPosition(); pos; ++i) {
        BSTR text = AfxAllocBSTR(names.GetNext(pos).str());
        const HRESULT hr = SafeArrayPutElement(guard.array, &i, text);
        SysFreeString(text);
        if (FAILED(hr))
            AfxThrowOleException(hr);
    }
    CDispParams args(2);
    SAFEARRAY* array = guard.array;
    args.SetArg(0, VT_ARRAY | VT_BSTR, &array);
    args.SetI4(1, long(names.GetCount()));
    IDispatch* result = nullptr;
    m_projectFile.CallMethodDispatch("CalcMultiExpERs", &result, &args);
    if (!result)
        return FALSE;
    out.SetDriver(CDispatch(result, TRUE));
    return TRUE;
}
