/*
 * Implements the automation objects a client drives through IDispatch: an application that opens
 * project files, the project file with its model project, band and name lists, the measured data
 * with its entries and pairs, and model energy ratio results. Opening either reuses a closed,
 * unchanged project, after the journal puts back what clients wrote into it, or loads and checks a
 * new tree and wraps it. Every object handed out sits in a process-wide keep list, with no parent
 * needed. Objects leave that list only through ReleaseUnheld, once reference counts show no client
 * holds them. Environment variables can make chosen members raise or answer with nothing.
 */
#include "servers/host/HostObjects.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "calcbase/bands/COctaveManagerEx.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/automation/DispatchMap.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/Exceptions.h"
#include "servers/host/ExperimentalSea.h"
#include "servers/host/VibrixProject.h"

namespace vibrix {

namespace {

// A function-local static, so the text exists before any caller uses it, whatever order statics in
// other files are built in.
std::string& VersionText() {
    static std::string text = "2.20.2 build(15440)";
    return text;
}

// Owner of every kept object: deleting an entry deletes its object through the unique_ptr.
std::vector<std::unique_ptr<CObject>>& KeepList() {
    static std::vector<std::unique_ptr<CObject>> list;
    return list;
}

} // namespace

void SetVersionText(const std::string& text) {
    VersionText() = text;
}

void KeepObject(std::unique_ptr<CObject> object) {
    KeepList().push_back(std::move(object));
}

// Linear search by address. Only the first match is erased, which deletes the object. A pointer
// that was never kept is ignored.
void DropKept(CObject* object) {
    auto& list = KeepList();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == object) {
            list.erase(it);
            return;
        }
}

bool IsHeld(const CCmdTarget* target) {
    // Every object starts with the one reference of its creator (or owner);
    // each one a client holds adds one.
    if (!target)
        return false;
    // A count above one means some client still holds this object.
    if (target->GetRefCount() > 1)
        return true;
    // An element with no client reference of its own still counts as held when any descendant is,
    // so a client holding one function keeps the whole tree alive.
    if (const auto* element = dynamic_cast<const CMElement*>(target))
        for (int i = 0; i < element->GetChildCount(); ++i)
            if (IsHeld(element->GetChild(i)))
                return true;
    return false;
}

namespace {
// CalcMultiExpERs results, also present in the keep list; this list only marks which kept objects
// ReleaseUnheldResults may free.
std::vector<CMElement*>& Results() {
    static std::vector<CMElement*> results;
    return results;
}
} // namespace

// Frees each unheld result both from the keep list and from this list, so its pointer is never
// used again.
void ReleaseUnheldResults() {
    auto& results = Results();
    for (auto it = results.begin(); it != results.end();) {
        if (IsHeld(*it)) {
            ++it;
            continue;
        }
        DropKept(*it);
        it = results.erase(it);
    }
}

} // namespace vibrix

namespace {

// Every error a member reports goes through here with the same source, so clients can tell host
// errors apart.
[[noreturn]] void Raise(const std::string& text) {
    COleDispatchException e(CString(text.c_str()), 0, 1000);
    e.m_strSource = "Vibrix.Application";
    throw e;
}

// For tests of the clients' error paths: the members named in
// VIBRIX_HOST_RAISE (comma-separated) raise, those in VIBRIX_HOST_NONE answer
// with nothing, as a failing or incomplete host would.
bool Listed(const char* variable, const char* member) {
    // An unset variable means nothing is listed; the list is read again on every call, so a test
    // can change it while the process runs.
    const char* list = std::getenv(variable);
    if (!list)
        return false;
    const std::string_view names(list), wanted(member);
    // Splits on commas and compares whole names. With "Save,Close" and "Close", the first piece
    // [0,4) is "Save"; then start=5, no comma follows, end=10, "Close" matches. The <= also visits
    // the empty piece after a trailing comma.
    for (std::size_t start = 0; start <= names.size();) {
        std::size_t end = names.find(',', start);
        if (end == std::string_view::npos)
            end = names.size();
        if (names.substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

void RaiseOnDemand(const char* member) {
    if (Listed("VIBRIX_HOST_RAISE", member))
        Raise(std::string(member) + ": raised on demand (VIBRIX_HOST_RAISE)");
}

bool NoneOnDemand(const char* member) {
    return Listed("VIBRIX_HOST_NONE", member);
}

std::string Name(const CString& s) {
    return s.str();
}

/// Moves the children of `from` under `to`, keeping their order.
void MoveChildren(CMElement* from, CMElement* to) {
    // The children are copied first because RemoveAll empties the list the loop reads; FALSE
    // leaves the elements alive so they can be re-added under `to`.
    std::vector<CMElement*> children(from->GetChildren().begin(), from->GetChildren().end());
    from->RemoveAll(FALSE);
    for (CMElement* c : children) {
        to->AddChild(c);
        // AddChild alone does not set the back link, so the parent is set explicitly, as
        // AutoGetSubsystem of a pair reads it.
        c->SetParent(to);
    }
}

void CopyBands(const CQoData& from, CQoData& to) {
    // The frequency range is always copied; the band list is copied only when both sides use
    // COctaveManagerEx.
    to.SetFreqInfo(from.GetFreqDomainType(), from.GetStartFreq(), from.GetEndFreq());
    if (auto* list = dynamic_cast<COctaveManagerEx*>(to.GetOctaveManager()))
        if (auto* source = dynamic_cast<const COctaveManagerEx*>(from.GetOctaveManager()))
            list->Copy(source);
}

// VariantInit leaves vt as VT_EMPTY, the "nothing" answer of the VARIANT members.
VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

} // namespace

// ---- Application -----------------------------------------------------------

IMPLEMENT_DYNCREATE(CVibrixApplication, CCmdTarget)
IMPLEMENT_OLECREATE(CVibrixApplication, "Vibrix.Application",
                    "{9A3C52E1-7B04-4E6F-8D21-6C0F3B9A41D7}")

IMPLEMENT_DISPATCH_MAP(CVibrixApplication, CCmdTarget) {
    return {
        DispMethod<&CVibrixApplication::AutoGetProjectFile>("ProjectFile"),
        DispMethod<&CVibrixApplication::AutoOpenProjectFile>("OpenProjectFile"),
        DispMethod<&CVibrixApplication::AutoVisible>("Visible"),
        DispMethod<&CVibrixApplication::AutoIsVisible>("IsVisisble"),
        DispMethod<&CVibrixApplication::AutoGetProcessID>("ProcessID"),
        DispMethod<&CVibrixApplication::AutoQuit>("Quit"),
        DispMethod<&CVibrixApplication::AutoGetVersion>("Version"),
        DispMethod<&CVibrixApplication::AutoGetLastOpenError>("LastOpenError"),
    };
}

// Projects outlive the application when the client still holds them; detaching stops them from
// calling Forget or ReleaseUnheld on a deleted application.
CVibrixApplication::~CVibrixApplication() {
    for (CVibrixProjectFile* project : m_opened)
        project->DetachApplication();
}

// The project stays in m_opened, so once nothing of it is held, ReleaseUnheld can free it or
// Reusable can hand it back.
void CVibrixApplication::Forget(CVibrixProjectFile* project) {
    if (m_pProject == project)
        m_pProject = nullptr;
}

void CVibrixApplication::ReleaseUnheld() {
    for (auto it = m_opened.begin(); it != m_opened.end();) {
        // The open project is never freed, even when no client holds it.
        if (*it == m_pProject || (*it)->IsHeld()) {
            ++it;
            continue;
        }
        // Removes the journal's record of that tree before the tree is deleted, so the tree can no
        // longer be chosen for restoring.
        m_journal.Forget((*it)->GetRoot());
        CVibrixProjectFile::Free(*it);
        it = m_opened.erase(it);
    }
    // Results are swept on the same occasions as projects.
    vibrix::ReleaseUnheldResults();
}

IDispatch* CVibrixApplication::AutoGetProjectFile() {
    return m_pProject ? m_pProject->GetIDispatch(TRUE) : nullptr;
}

// When this open fails, the reason waits in LastOpenError and ProjectFile answers null.
CVibrixApplication::CVibrixApplication() {
    // A desktop host started with a file has that project open before any
    // client asks; clients must take it over rather than open their own.
    if (const char* path = std::getenv("VIBRIX_HOST_PROJECT"); path && *path)
        Open(path);
}

CVibrixProjectFile* CVibrixApplication::Reusable(const std::string& path,
                                                 const vibrix::FileIdentity& file) {
    // The first project that passes all four tests is returned: closed, read from this same path
    // and unchanged file, held by no client, and with only changes the journal can undo.
    for (CVibrixProjectFile* project : m_opened)
        if (project->IsClosed() && project->IsFrom(path, file) && !project->IsHeld() &&
            m_journal.CanRestore(project->GetRoot()))
            return project;
    return nullptr;
}

bool CVibrixApplication::Open(const std::string& path) {
    const vibrix::FileIdentity file = vibrix::FileIdentity::Of(path);
    // Reuse path: the tree is not read again.
    if (CVibrixProjectFile* project = Reusable(path, file)) {
        m_journal.Restore(project->GetRoot());
        project->Reopen(path);
        m_pProject = project;
        m_lastOpenError.clear();
        // Called after m_pProject is set, so the project just reopened cannot be freed by this
        // sweep.
        ReleaseUnheld();
        return true;
    }
    // Unheld projects and results are freed before the new tree is loaded, so at most one idle
    // tree sits beside the one being read.
    ReleaseUnheld();
    std::unique_ptr<CMElement> root;
    try {
        root = vibrix::LoadTree(path);
        // A ProjectError from loading or checking leaves m_pProject and m_opened untouched and
        // keeps the message for LastOpenError.
        vibrix::ReadTree(*root, false); // the whole layout is checked before anything is opened
    } catch (const vibrix::ProjectError& e) {
        m_lastOpenError = e.what();
        return false;
    }
    m_lastOpenError.clear();
    // The root leaves the unique_ptr here because the project file takes it into the keep list.
    m_pProject = vibrix::Keep(new CVibrixProjectFile(this, root.release(), path));
    m_opened.push_back(m_pProject);
    // A file that changed while it was read is not known by its identity.
    m_pProject->SetSource(path, file.Same(vibrix::FileIdentity::Of(path)) ? file
                                                                          : vibrix::FileIdentity());
    // Watching starts after the wrapper constructor has already replaced the measured data.
    m_journal.Watch(m_pProject->GetRoot());
    return true;
}

IDispatch* CVibrixApplication::AutoOpenProjectFile(const CString& path) {
    // Null on failure; the client then reads LastOpenError.
    return Open(Name(path)) ? m_pProject->GetIDispatch(TRUE) : nullptr;
}

void CVibrixApplication::AutoVisible(bool visible) {
    m_bVisible = visible; // the stand-in has no window to show
}

bool CVibrixApplication::AutoIsVisible() {
    return m_bVisible;
}

long CVibrixApplication::AutoGetProcessID() {
    return long(::getpid());
}

// std::_Exit ends the process without running destructors or the keep list's deletions.
void CVibrixApplication::AutoQuit() {
    // The reply must reach the client first; the connection gives no hook
    // after it, so the process ends a moment later.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::_Exit(0);
    }).detach();
}

CString CVibrixApplication::AutoGetVersion() {
    return CString(vibrix::VersionText().c_str());
}

CString CVibrixApplication::AutoGetLastOpenError() {
    return CString(m_lastOpenError.c_str());
}

// ---- Project file --------------------------------------------------------

IMPLEMENT_DISPATCH_MAP(CVibrixProjectFile, CCmdTarget) {
    return {
        DispMethod<&CVibrixProjectFile::AutoGetProject>("Project"),
        DispMethod<&CVibrixProjectFile::AutoGetPath>("Path"),
        DispMethod<&CVibrixProjectFile::AutoSave>("Save"),
        DispMethod<&CVibrixProjectFile::AutoSaveAs>("SaveAs"),
        DispMethod<&CVibrixProjectFile::AutoClose>("Close"),
        DispMethod<&CVibrixProjectFile::AutoCalcMultiExpERs>("CalcMultiExpERs"),
    };
}

CVibrixProjectFile::CVibrixProjectFile(CVibrixApplication* app, CMElement* root, std::string path)
    : m_pApp(app), m_pRoot(vibrix::Keep(root)), m_path(std::move(path)) {
    // The measured data arrive as plain elements; the host answers through
    // its own classes, which archive as those plain ones again.
    auto* stored = dynamic_cast<CQoData*>(root->FindOneChild(vibrix::tree::kDaqData));
    m_pDAQ = new CVibrixDAQData(root);
    m_pDAQ->SetID(vibrix::tree::kDaqData);
    CopyBands(*stored, *m_pDAQ);
    m_pDAQ->SetSubsystemTable(stored->GetSubsystemTable());
    m_pDAQ->SetSerialNumber(stored->GetSerialNumber());
    m_pDAQ->SetCreationTime(stored->GetCreationTime());
    for (int e = 0; e < stored->GetChildCount(); ++e) {
        CMElement* entry = stored->GetChild(e);
        // Entry and pair keep their names and IDs; pair IDs are the experiment numbers FindPair
        // matches.
        auto* ownEntry = new CVibrixExpEntry(entry->GetName(), m_pDAQ, entry->GetID());
        m_pDAQ->AddChild(ownEntry);
        for (int k = 0; k < entry->GetChildCount(); ++k) {
            CMElement* pair = entry->GetChild(k);
            auto* ownPair = new CVibrixExpPair(pair->GetName(), ownEntry, pair->GetID());
            ownEntry->AddChild(ownPair);
            // Only the pair's functions are moved; the stored entries and pairs stay behind and
            // are deleted with their old parent below.
            MoveChildren(pair, ownPair);
        }
    }
    const int at = root->GetChildren().Index(stored);
    // The stored element is removed by its index, and the host version is appended at the end of
    // the root's children.
    root->DeleteChild(at, TRUE);
    root->AddChild(m_pDAQ);
    // The model project is kept on its own, beside the tree, so Free must drop it separately.
    m_pModel = vibrix::Keep(new CVibrixModelProject(this));
}

CQoData* CVibrixProjectFile::GetModel() const {
    return dynamic_cast<CQoData*>(m_pRoot->FindOneChild(vibrix::tree::kModel));
}

bool CVibrixProjectFile::IsHeld() const {
    // A client holding only the model project or any tree element keeps the project file too.
    return vibrix::IsHeld(this) || vibrix::IsHeld(m_pModel) || vibrix::IsHeld(m_pRoot);
}

void CVibrixProjectFile::Free(CVibrixProjectFile* project) {
    // The root pointer is read first: once the project is dropped its members can no longer be
    // read.
    CMElement* root = project->m_pRoot;
    vibrix::DropKept(project->m_pModel);
    vibrix::DropKept(project);
    vibrix::DropKept(root);
}

IDispatch* CVibrixProjectFile::AutoGetProject() {
    // A client asks for the model of a project it has just opened, having
    // let the one before go: that one's tree is freed now.
    if (m_pApp)
        m_pApp->ReleaseUnheld();
    // The model project is created once per project file, so each call returns the same object.
    return m_pModel->GetIDispatch(TRUE);
}

CString CVibrixProjectFile::AutoGetPath() {
    return CString(m_path.c_str());
}

bool CVibrixProjectFile::AutoSave() {
    RaiseOnDemand("Save");
    // Test hook: reports failure without touching the file.
    if (NoneOnDemand("Save"))
        return false;
    // Save is SaveAs to the current path; m_path is reassigned to the same value.
    return AutoSaveAs(CString(m_path.c_str()));
}

bool CVibrixProjectFile::AutoSaveAs(const CString& path) {
    // A closed project is not written, though its tree may still be reachable through client
    // references.
    if (m_bClosed)
        return false;
    try {
        vibrix::SaveTree(*m_pRoot, Name(path));
    } catch (const vibrix::ProjectError&) {
        return false;
    }
    // The path changes only after the write succeeded, so a failed SaveAs leaves Path and later
    // Saves on the old file.
    m_path = Name(path);
    return true;
}

void CVibrixProjectFile::AutoClose() {
    // Nothing is freed here; the tree remains for references the client still holds.
    m_bClosed = true;
    if (m_pApp)
        m_pApp->Forget(this);
}

IDispatch* CVibrixProjectFile::AutoCalcMultiExpERs(const VARIANT& names, long count) {
    RaiseOnDemand("CalcMultiExpERs");
    // The names always come as an array, an empty one for no names: a
    // client that sends nothing at all has broken the contract.
    if (names.vt != (VT_ARRAY | VT_BSTR) || !names.parray)
        Raise("CalcMultiExpERs: the names must be an array of texts");
    std::vector<std::string> asked;
    LONG lower = 0, upper = -1;
    if (SafeArrayGetDim(names.parray) != 1 || FAILED(SafeArrayGetLBound(names.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(names.parray, 1, &upper)))
        Raise("CalcMultiExpERs: the names must be a one-dimensional array of texts");
    // Bounds are inclusive and may start above zero; an empty array has upper below lower and
    // gives no names.
    for (LONG i = lower; i <= upper; ++i) {
        BSTR name = nullptr;
        if (FAILED(SafeArrayGetElement(names.parray, &i, &name)))
            Raise("CalcMultiExpERs: the names cannot be read");
        asked.push_back(AfxBSTRToString(name).str());
        // SafeArrayGetElement hands back a copy of the string, which is freed here.
        SysFreeString(name);
    }
    if (count != long(asked.size()))
        Raise("CalcMultiExpERs: " + std::to_string(count) + " names announced, " +
              std::to_string(asked.size()) + " given");

    CQoData* model = GetModel();
    std::vector<std::string> system;
    // A name joins the system only when the model lists it as a subsystem and it was excited in
    // some measurement; repeats are dropped, so order is first appearance.
    auto consider = [&](const std::string& name) {
        bool known = false;
        for (int s = 0; s < model->GetSubsystemCount(); ++s)
            known = known || model->GetSubsystem(unsigned(s)).str() == name;
        if (!known || !m_pDAQ->WasExcited(name))
            return;
        for (const auto& s : system)
            if (s == name)
                return;
        system.push_back(name);
    };
    // Asked names come first, then targets. Asked {A,B} with targets {B,C}, all known and excited,
    // give the system A, B, C.
    for (const auto& name : asked)
        consider(name);
    const CMElement* targets = m_pRoot->FindOneChild(vibrix::tree::kTargets);
    for (int i = 0; targets && i < targets->GetChildCount(); ++i)
        consider(targets->GetChild(i)->GetName().str());

    const int n = int(system.size());
    const unsigned bands = unsigned(model->GetFreqCount());
    std::vector<double> centres;
    for (unsigned b = 0; b < bands; ++b)
        centres.push_back(model->GetFreq(b));
    // Identity per band: R_kk = 1 and every unmeasured pair stays 0, as ModelEnergyRatios expects.
    std::vector<Eigen::MatrixXd> measured(bands, Eigen::MatrixXd::Identity(n, n));
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) {
            if (i == k)
                continue;
            // With k excited, the mean of E_i / E_k fills R_ik, the energy of i over that of k.
            const auto ratio = m_pDAQ->MeanEnergyRatio(system[k], system[i]);
            for (unsigned b = 0; b < bands && !ratio.empty(); ++b)
                measured[b](i, k) = ratio[b];
        }
    std::vector<Eigen::MatrixXd> er;
    try {
        std::set<std::pair<std::string, std::string>> joined;
        // Junctions are stored in both orders, so `joined(k, j)` does not depend on argument
        // order.
        for (const auto& [a, b] : vibrix::TreeJunctions(*model)) {
            const std::string first = model->GetSubsystem(unsigned(a)).str();
            const std::string second = model->GetSubsystem(unsigned(b)).str();
            joined.emplace(first, second);
            joined.emplace(second, first);
        }
        er = vibrix::ModelEnergyRatios(
            measured,
            [&](int k, int j) {
                return joined.count({system[k], system[j]}) != 0;
            },
            centres);
    } catch (const vibrix::ProjectError& e) {
        // A singular band becomes a dispatch error with the band-naming text of ModelEnergyRatios.
        Raise(std::string("CalcMultiExpERs: ") + e.what());
    }

    // The sweep runs before the new result is registered, so the new result cannot be freed by it.
    vibrix::ReleaseUnheldResults();
    // The result has no parent and no place in any project tree; only the keep list and the
    // results list reach it.
    auto* result = vibrix::Keep(new CVibrixMultiER("MultiER", nullptr, -1));
    vibrix::Results().push_back(result);
    CopyBands(*model, *result);
    for (const auto& s : system)
        result->GetSubsystemTable()->Add(s.c_str());
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) {
            // The function ID k*n+i encodes excited k and receiving i: with n=3, A->C (k=0, i=2)
            // gets ID 2, and GetEnergyRatio computes the same number.
            auto* f = new CQoFunc(CString(("ER[" + system[k] + "->" + system[i] + "]").c_str()),
                                  bands, result, k * n + i);
            for (unsigned b = 0; b < bands; ++b) {
                f->DataIndex(b) = centres[b];
                // Each band keeps its centre frequency as index and ER'(k -> i) as value, read as
                // (i, k) from the matrix.
                f->DataValue(b) = er[b](i, k);
            }
            result->AddChild(f);
        }
    return result->GetIDispatch(TRUE);
}

// ---- Model project --------------------------------------------------------

IMPLEMENT_DISPATCH_MAP(CVibrixModelProject, CCmdTarget) {
    return {
        DispMethod<&CVibrixModelProject::AutoGetMainTargetSubsystem>("MainTargetSubsystem"),
        DispMethod<&CVibrixModelProject::AutoGetOctaveManager>("OctaveManager"),
        DispMethod<&CVibrixModelProject::AutoGetTargetSubsystemList>("GetTargetSubsystemList"),
        DispMethod<&CVibrixModelProject::AutoGetInputSubsystemList>("GetInputSubsystemList"),
        DispMethod<&CVibrixModelProject::AutoGetDAQData>("DAQData"),
        DispMethod<&CVibrixModelProject::AutoIsStructure>("IsStructure"),
        DispMethod<&CVibrixModelProject::AutoGetPlateMass>("GetPlateMass"),
        DispMethod<&CVibrixModelProject::AutoGetCavityVolume>("GetCavityVolume"),
        DispMethod<&CVibrixModelProject::AutoGetModalDensity>("GetModalDensity"),
    };
}

namespace {

// A missing list gives an empty vector, so absent target or input lists answer with empty
// collections.
std::vector<CString> ChildNames(const CMElement* list) {
    std::vector<CString> names;
    for (int i = 0; list && i < list->GetChildCount(); ++i)
        names.push_back(list->GetChild(i)->GetName());
    return names;
}

double Property(const CQoData* model, int id, int subsystem) {
    const auto* f = dynamic_cast<const CQoVecFunc*>(model->FindOneChild(id));
    // Reads row 0 at the subsystem's column; a missing property function gives 0.0 instead of an
    // error.
    return f ? f->DataValue(0, unsigned(subsystem)) : 0.0;
}

} // namespace

int CVibrixModelProject::Subsystem(const CString& name) const {
    const CQoData* model = m_pFile->GetModel();
    for (int s = 0; s < model->GetSubsystemCount(); ++s)
        if (model->GetSubsystem(unsigned(s)).str() == name.str())
            return s;
    // Raise does not return, so falling off the end is never reached.
    Raise("unknown subsystem \"" + name.str() + "\"");
}

CString CVibrixModelProject::AutoGetMainTargetSubsystem() {
    const auto names = ChildNames(m_pFile->GetRoot()->FindOneChild(vibrix::tree::kMainTarget));
    // Only the first child of the main target list counts; an empty text answers when there is
    // none.
    return names.empty() ? CString() : names.front();
}

IDispatch* CVibrixModelProject::AutoGetOctaveManager() {
    const CQoData* model = m_pFile->GetModel();
    std::vector<double> centres;
    centres.reserve(std::size_t(model->GetFreqCount()));
    for (int b = 0; b < model->GetFreqCount(); ++b)
        centres.push_back(model->GetFreq(unsigned(b)));
    // A new band object is made and kept on every call, holding a copy of the centres as they are
    // now.
    return vibrix::Keep(new CVibrixBands(std::move(centres)))->GetIDispatch(TRUE);
}

IDispatch* CVibrixModelProject::AutoGetTargetSubsystemList() {
    auto names = ChildNames(m_pFile->GetRoot()->FindOneChild(vibrix::tree::kTargets));
    return vibrix::Keep(new CVibrixCollection(std::move(names)))->GetIDispatch(TRUE);
}

IDispatch* CVibrixModelProject::AutoGetInputSubsystemList(short kind) {
    if (kind < 0 || kind > 3)
        Raise("GetInputSubsystemList: kind " + std::to_string(kind) + " is not 0 to 3");
    const CMElement* inputs = m_pFile->GetRoot()->FindOneChild(vibrix::tree::kInputs);
    // The input list of a kind is the child whose ID equals that kind under the inputs list; a
    // missing one gives an empty collection.
    auto names = ChildNames(inputs ? inputs->FindOneChild(int(kind)) : nullptr);
    return vibrix::Keep(new CVibrixCollection(std::move(names)))->GetIDispatch(TRUE);
}

IDispatch* CVibrixModelProject::AutoGetDAQData() {
    RaiseOnDemand("DAQData");
    if (NoneOnDemand("DAQData"))
        return nullptr;
    return m_pFile->GetDAQData()->GetIDispatch(TRUE);
}

bool CVibrixModelProject::AutoIsStructure(const CString& name) {
    const CQoData* model = m_pFile->GetModel();
    for (int s = 0; s < model->GetSubsystemCount(); ++s)
        if (model->GetSubsystem(unsigned(s)).str() == name.str())
            return Property(model, vibrix::tree::kKind, s) == 0.0;
    // An unknown name answers false, while GetPlateMass and GetCavityVolume raise through
    // Subsystem.
    return false;
}

double CVibrixModelProject::AutoGetPlateMass(const CString& name) {
    return Property(m_pFile->GetModel(), vibrix::tree::kMass, Subsystem(name));
}

double CVibrixModelProject::AutoGetCavityVolume(const CString& name) {
    return Property(m_pFile->GetModel(), vibrix::tree::kVolume, Subsystem(name));
}

// ---- Bands and collections ------------------------------------------------

IMPLEMENT_DISPATCH_MAP(CVibrixBands, CCmdTarget) {
    return {
        DispMethod<&CVibrixBands::AutoGetFreqCount>("FreqCount"),
        DispMethod<&CVibrixBands::AutoFreq>("Freq"),
    };
}

long CVibrixBands::AutoGetFreqCount() {
    return long(m_centres.size());
}

double CVibrixBands::AutoFreq(long index) {
    // An empty band list gives the message "is not 0 to -1".
    if (index < 0 || std::size_t(index) >= m_centres.size())
        Raise("Freq: band " + std::to_string(index) + " is not 0 to " +
              std::to_string(long(m_centres.size()) - 1));
    return m_centres[std::size_t(index)];
}

IMPLEMENT_DISPATCH_MAP(CVibrixCollection, CCmdTarget) {
    return {
        DispMethod<&CVibrixCollection::AutoGetCount>("Count"),
        DispMethod<&CVibrixCollection::AutoItem>("Item"),
    };
}

long CVibrixCollection::AutoGetCount() {
    return long(m_items.size());
}

CString CVibrixCollection::AutoItem(long index) {
    if (index < 0 || std::size_t(index) >= m_items.size())
        Raise("Item: index " + std::to_string(index) + " is not 0 to " +
              std::to_string(long(m_items.size()) - 1));
    return m_items[std::size_t(index)];
}

// ---- Measured data -----------------------------------------------------

IMPLEMENT_DISPATCH_MAP(CVibrixDAQData, CQoData) {
    return {
        DispMethod<&CVibrixDAQData::AutoGetExpPair>("GetExpPair"),
        DispMethod<&CVibrixDAQData::AutoGetExpEnergyRatio>("GetExpEnergyRatio"),
    };
}

const CMElement* CVibrixDAQData::Entry(const std::string& a) const {
    // Entries are named by the excited subsystem in brackets, so "A" is looked up as "[A]".
    const std::string name = "[" + a + "]";
    for (int e = 0; e < GetChildCount(); ++e)
        if (GetChild(e)->GetName().str() == name)
            return GetChild(e);
    return nullptr;
}

CMElement* CVibrixDAQData::FindPair(const std::string& a, const std::string& b, int number) const {
    const CMElement* entry = Entry(a);
    for (int k = 0; entry && k < entry->GetChildCount(); ++k) {
        CMElement* pair = entry->GetChild(k);
        // A pair matches on both the receiving subsystem's name and its experiment number.
        if (pair->GetName().str() == b && pair->GetID() == number)
            return pair;
    }
    return nullptr;
}

std::vector<double> CVibrixDAQData::MeanEnergyRatio(const std::string& a,
                                                    const std::string& b) const {
    const CMElement* entry = Entry(a);
    std::vector<double> sum;
    int count = 0;
    // Every pair of B under A's entry is one experiment; those without an energy ratio function
    // are skipped and not counted.
    for (int k = 0; entry && k < entry->GetChildCount(); ++k) {
        const CMElement* pair = entry->GetChild(k);
        if (pair->GetName().str() != b)
            continue;
        const auto* ratio =
            dynamic_cast<const CQoVecFunc*>(pair->FindOneChild(vibrix::tree::kEnergyRatio));
        if (!ratio)
            continue;
        sum.resize(ratio->GetDataCount(), 0.0);
        for (unsigned band = 0; band < ratio->GetDataCount() && band < sum.size(); ++band)
            sum[band] += ratio->DataValue(band, 0);
        ++count;
    }
    // A plain average: experiments giving 0.2 and 0.4 in a band give 0.3. With no experiment,
    // `sum` is empty and nothing is divided.
    for (double& v : sum)
        v /= count;
    return sum;
}

bool CVibrixDAQData::WasExcited(const std::string& a) const {
    const CMElement* entry = Entry(a);
    // An entry that exists but holds no pairs does not count as excited.
    return entry && entry->GetChildCount() > 0;
}

VARIANT CVibrixDAQData::AutoGetExpPair(const CString& kind, const CString& subsystem,
                                       const CString& target, const VARIANT& number) {
    VARIANT result = Empty();
    // Kinds other than "ER" answer VT_EMPTY, not an error.
    if (kind.str() != "ER")
        return result;
    VARIANT n = Empty();
    // Any VARIANT convertible to a 4-byte integer is accepted, for example the double 2.0.
    if (FAILED(VariantChangeType(&n, &number, 0, VT_I4)))
        Raise("GetExpPair: the experiment number must be a whole number");
    CMElement* pair = FindPair(subsystem.str(), target.str(), int(n.lVal));
    if (pair) {
        result.vt = VT_DISPATCH;
        result.pdispVal = pair->GetIDispatch(TRUE);
    }
    return result;
}

VARIANT CVibrixDAQData::AutoGetExpEnergyRatio(const CString& from, const CString& to) {
    RaiseOnDemand("GetExpEnergyRatio");
    VARIANT result = Empty();
    const auto mean = MeanEnergyRatio(from.str(), to.str());
    if (mean.empty())
        return result;
    // A zero-based array of doubles, one per band; VT_EMPTY answers when nothing was measured.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(mean.size()));
    if (!array)
        AfxThrowMemoryException();
    for (LONG b = 0; b < LONG(mean.size()); ++b) {
        double v = mean[std::size_t(b)];
        SafeArrayPutElement(array, &b, &v);
    }
    result.vt = VT_ARRAY | VT_R8;
    result.parray = array;
    return result;
}

IMPLEMENT_DISPATCH_MAP(CVibrixExpEntry, CMElement) {
    return {
        DispMethod<&CVibrixExpEntry::AutoGetSubsystem>("Subsystem"),
    };
}

CString CVibrixExpEntry::AutoGetSubsystem(long index) {
    const std::string name = GetName().str();
    if (index != 0)
        Raise("Subsystem: index " + std::to_string(index) + " is not 0");
    // The entry name "[A]" with its brackets stripped gives "A".
    return CString(name.substr(1, name.size() - 2).c_str());
}

IMPLEMENT_DISPATCH_MAP(CVibrixExpPair, CMElement) {
    return {
        DispMethod<&CVibrixExpPair::AutoGetSubsystem>("Subsystem"),
        DispMethod<&CVibrixExpPair::AutoGetEnergy>("Energy"),
        DispMethod<&CVibrixExpPair::AutoGetEnergyRatio>("EnergyRatio"),
        DispMethod<&CVibrixExpPair::AutoGetVelocity>("Velocity"),
    };
}

CString CVibrixExpPair::AutoGetSubsystem(long index) {
    if (index == 1)
        return GetName();
    if (index != 0)
        Raise("Subsystem: index " + std::to_string(index) + " is not 0 or 1");
    // Subsystem 0 is the excited one, found from the parent entry's bracketed name.
    const std::string entry = GetParent()->GetName().str();
    return CString(entry.substr(1, entry.size() - 2).c_str());
}

IDispatch* CVibrixExpPair::Function(int id) {
    CMElement* f = FindOneChild(id);
    // A pair without that function answers null.
    return f ? f->GetIDispatch(TRUE) : nullptr;
}

IDispatch* CVibrixExpPair::AutoGetEnergy() {
    return Function(vibrix::tree::kEnergy);
}

IDispatch* CVibrixExpPair::AutoGetEnergyRatio() {
    return Function(vibrix::tree::kEnergyRatio);
}

IDispatch* CVibrixExpPair::AutoGetVelocity() {
    return Function(vibrix::tree::kVelocity);
}

// ---- Model energy ratios -----------------------------------------------

IMPLEMENT_DISPATCH_MAP(CVibrixMultiER, CQoData) {
    return {
        DispMethod<&CVibrixMultiER::AutoGetEnergyRatio>("GetEnergyRatio"),
    };
}

IDispatch* CVibrixMultiER::AutoGetEnergyRatio(const CString& from, const CString& to) {
    RaiseOnDemand("GetEnergyRatio");
    if (NoneOnDemand("GetEnergyRatio"))
        return nullptr;
    // GetIndex gives a negative value for a name outside the system.
    const int k = GetSubsystemTable()->GetIndex(from.GetString());
    const int i = GetSubsystemTable()->GetIndex(to.GetString());
    if (k < 0 || i < 0)
        return nullptr;
    // The same k*n+i numbering as the functions CalcMultiExpERs built, with n read back from the
    // subsystem table.
    CMElement* f = FindOneChild(k * GetSubsystemCount() + i);
    return f ? f->GetIDispatch(TRUE) : nullptr;
}
