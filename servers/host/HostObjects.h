#pragma once
// The automation objects of the stand-in host "Vibrix.Application": the
// application, the open project file, its model project, band object and
// name collections, the measured data with its entries and pairs, and the
// data objects of model energy ratios.
//
// Lifetime: the host is a process of one client (single use). Every object
// it hands out, and every tree of an opened project, is kept while a client
// reference to it, or to anything inside it, remains (a closed project's
// elements stay readable through references the client still holds). A
// project that is not the open one and that the client holds nothing of
// any more is freed with its tree, and so are results of CalcMultiExpERs
// let go; the application looks for them whenever a project is opened or
// its model asked for (ReleaseUnheld), so a run through many working copies
// keeps about one tree besides the open one. The application object goes
// with the client's last release.
//
// Opening again: a project the client closed and holds nothing of is not
// read again when the client opens the same unchanged file (same path,
// inode, size, modification and change time): the values clients wrote
// into its functions are put back (CTreeJournal) and the tree is opened as
// it is. A tree changed in any other way is read again. So a run that opens
// the project, saves a working copy, writes into it and opens the project
// again reads the file once.
//
// Errors: members raise COleDispatchException with the source
// "Vibrix.Application" and a sentence naming what was wrong (an unknown
// subsystem, a band where the measured energy ratios are singular).
#include <memory>
#include <string>
#include <vector>

#include "elemcore/data/CQoData.h"
#include "elemcore/tree/CMElement.h"
#include "platform/automation/CCmdTarget.h"
#include "servers/host/ProjectReuse.h"

class CVibrixProjectFile;

namespace vibrix {
/// The first line of text the host answers to "Version" (see main.cpp).
void SetVersionText(const std::string& text);
/// Keeps `object` until the process ends (see the header comment).
template <class T> T* Keep(T* object);
void KeepObject(std::unique_ptr<CObject> object);
/// Deletes a kept object now (the caller knows no reference remains).
void DropKept(CObject* object);
/// Whether a client holds `target` or, for an element, anything below it.
bool IsHeld(const CCmdTarget* target);
/// Frees the results of CalcMultiExpERs no client holds any more.
void ReleaseUnheldResults();
} // namespace vibrix

template <class T> T* vibrix::Keep(T* object) {
    KeepObject(std::unique_ptr<CObject>(object));
    return object;
}

/// A command target that lives until the process ends.
class CVibrixObject : public CCmdTarget {
public:
    void OnFinalRelease() override {}
};

/// "Vibrix.Application".
class CVibrixApplication : public CCmdTarget {
    DECLARE_DYNCREATE(CVibrixApplication)
    DECLARE_DISPATCH_MAP()
public:
    /// Opens the project named by the environment variable
    /// VIBRIX_HOST_PROJECT, when it is set and can be opened.
    CVibrixApplication();
    ~CVibrixApplication() override;
    /// Forgets `project` when it is the open one (it was closed).
    void Forget(CVibrixProjectFile* project);
    /// Frees the projects other than the open one that no client holds
    /// anything of, and the results no client holds.
    void ReleaseUnheld();

protected:
    IDispatch* AutoGetProjectFile();
    IDispatch* AutoOpenProjectFile(const CString& path);
    void AutoVisible(bool visible);
    bool AutoIsVisible();
    long AutoGetProcessID();
    void AutoQuit();
    CString AutoGetVersion();
    /// Extension member "LastOpenError": why the last "OpenProjectFile"
    /// failed ("" after a success or before any open).
    CString AutoGetLastOpenError();

private:
    /// Makes the project file at `path` the open one; false, and nothing
    /// changed, when it cannot be read whole (the reason is kept).
    bool Open(const std::string& path);
    /// A closed project no client holds anything of, read from the file
    /// `path` names now and changed only in ways the journal undoes; null
    /// when there is none.
    CVibrixProjectFile* Reusable(const std::string& path, const vibrix::FileIdentity& file);

    CVibrixProjectFile* m_pProject = nullptr;
    /// Every project opened, told when the application goes.
    std::vector<CVibrixProjectFile*> m_opened;
    bool m_bVisible = false;
    std::string m_lastOpenError;
    vibrix::CTreeJournal m_journal;
};

class CVibrixDAQData;
class CVibrixModelProject;

/// The project file of an open project. Owns (through the keep list) its
/// element tree: "Model", the name lists and the measured data.
class CVibrixProjectFile : public CVibrixObject {
    DECLARE_DISPATCH_MAP()
public:
    /// Takes the loaded tree (already checked to be a project) and turns its
    /// measured data into the host's own objects.
    CVibrixProjectFile(CVibrixApplication* app, CMElement* root, std::string path);

    CMElement* GetRoot() const { return m_pRoot; }
    CQoData* GetModel() const;
    CVibrixDAQData* GetDAQData() const { return m_pDAQ; }
    const std::string& GetPath() const { return m_path; }
    /// The application went before the project (its client let it go).
    void DetachApplication() { m_pApp = nullptr; }
    /// Whether a client holds the project file, its model project or an
    /// element of its tree.
    bool IsHeld() const;
    /// Deletes the project file with its model project and its tree (kept
    /// objects all three); the caller made sure none is held.
    static void Free(CVibrixProjectFile* project);
    /// The file the tree was read from, as it was then (not valid when it
    /// changed while being read).
    void SetSource(const std::string& path, const vibrix::FileIdentity& file) {
        m_sourcePath = path;
        m_source = file;
    }
    bool IsFrom(const std::string& path, const vibrix::FileIdentity& file) const {
        return m_sourcePath == path && m_source.Same(file);
    }
    bool IsClosed() const { return m_bClosed; }
    /// Open again as the file `path` (the tree already is its content).
    void Reopen(const std::string& path) {
        m_bClosed = false;
        m_path = path;
    }

protected:
    IDispatch* AutoGetProject();
    CString AutoGetPath();
    bool AutoSave();
    bool AutoSaveAs(const CString& path);
    void AutoClose();
    IDispatch* AutoCalcMultiExpERs(const VARIANT& names, long count);

private:
    CVibrixApplication* m_pApp;
    CMElement* m_pRoot;
    CVibrixDAQData* m_pDAQ = nullptr;
    CVibrixModelProject* m_pModel = nullptr;
    std::string m_path;
    bool m_bClosed = false;
    std::string m_sourcePath;
    vibrix::FileIdentity m_source;
};

/// The model project: subsystems, bands, target and input lists.
class CVibrixModelProject : public CVibrixObject {
    DECLARE_DISPATCH_MAP()
public:
    explicit CVibrixModelProject(CVibrixProjectFile* file) : m_pFile(file) {}
    /// For tests of clients meeting an older host: the extension members
    /// named in the environment variable VIBRIX_HOST_WITHOUT
    /// (comma-separated; "GetModalDensity") are unknown names.
    HRESULT OnGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) override;

protected:
    CString AutoGetMainTargetSubsystem();
    IDispatch* AutoGetOctaveManager();
    IDispatch* AutoGetTargetSubsystemList();
    IDispatch* AutoGetInputSubsystemList(short kind);
    IDispatch* AutoGetDAQData();
    bool AutoIsStructure(const CString& name);
    double AutoGetPlateMass(const CString& name);
    double AutoGetCavityVolume(const CString& name);
    /// Extension member "GetModalDensity"(name): modes per Hz per band as
    /// an array of doubles (ModalDensity.h), empty when the model cannot
    /// tell; raises for an unknown subsystem.
    VARIANT AutoGetModalDensity(const CString& name);

private:
    /// The subsystem's position; raises the unknown-subsystem error.
    int Subsystem(const CString& name) const;
    CVibrixProjectFile* m_pFile;
};

/// The band object ("FreqCount", "Freq").
class CVibrixBands : public CVibrixObject {
    DECLARE_DISPATCH_MAP()
public:
    explicit CVibrixBands(std::vector<double> centres) : m_centres(std::move(centres)) {}

protected:
    long AutoGetFreqCount();
    double AutoFreq(long index);

private:
    std::vector<double> m_centres;
};

/// A collection of names ("Count", "Item").
class CVibrixCollection : public CVibrixObject {
    DECLARE_DISPATCH_MAP()
public:
    explicit CVibrixCollection(std::vector<CString> items) : m_items(std::move(items)) {}

protected:
    long AutoGetCount();
    CString AutoItem(long index);

private:
    std::vector<CString> m_items;
};

/// The measured data: a data set over all subsystems whose children are the
/// entries "[A]" of the excited subsystems. Archived as a plain CQoData.
class CVibrixDAQData : public CQoData {
    DECLARE_DISPATCH_MAP()
public:
    explicit CVibrixDAQData(CMElement* parent) : CQoData("DAQData", parent) {}
    void OnFinalRelease() override {}

    /// The pair (A, B, n) or null.
    CMElement* FindPair(const std::string& a, const std::string& b, int number) const;
    /// Per band mean of the energy ratios E_B / E_A over the experiments
    /// of (A, B); empty when none was measured.
    std::vector<double> MeanEnergyRatio(const std::string& a, const std::string& b) const;
    /// TRUE when `a` was excited in at least one measured pair.
    bool WasExcited(const std::string& a) const;

protected:
    VARIANT AutoGetExpPair(const CString& kind, const CString& subsystem, const CString& target,
                           const VARIANT& number);
    VARIANT AutoGetExpEnergyRatio(const CString& from, const CString& to);

private:
    const CMElement* Entry(const std::string& a) const;
};

/// An entry "[A]": the pairs measured with A excited. Archived as a plain
/// CMElement.
class CVibrixExpEntry : public CMElement {
    DECLARE_DISPATCH_MAP()
public:
    using CMElement::CMElement;

protected:
    /// 0 gives A.
    CString AutoGetSubsystem(long index);
};

/// A pair (A, B, n): "Subsystem"(0) A, (1) B, and its functions. Archived
/// as a plain CMElement.
class CVibrixExpPair : public CMElement {
    DECLARE_DISPATCH_MAP()
public:
    using CMElement::CMElement;

protected:
    CString AutoGetSubsystem(long index);
    IDispatch* AutoGetEnergy();
    IDispatch* AutoGetEnergyRatio();
    IDispatch* AutoGetVelocity();

private:
    IDispatch* Function(int id);
};

/// Model energy ratios over a system of subsystems ("GetEnergyRatio").
class CVibrixMultiER : public CQoData {
    DECLARE_DISPATCH_MAP()
public:
    using CQoData::CQoData;
    void OnFinalRelease() override {}

protected:
    /// The scalar band function of ER'(from -> to); null for a name outside
    /// the system.
    IDispatch* AutoGetEnergyRatio(const CString& from, const CString& to);
};
