#pragma once
#include "checker/host/CHostDriver.h"
#include <vector>

#include "platform/core/CString.h"

class CMultiERProxy;
class CDAQDataProxy;
class CStringList;

/// The driver of "Vibrix.Application": adds the model-project holder and
/// one operation per host member the checks use.
///
/// Holder rules (see each operation): without the application holder the
/// application members raise "QO_COM:Application not available" (code 1);
/// operations marked P return their neutral result without a project file;
/// operations marked M raise "RAVO_COM:Model Project not available" (code
/// 2) without a model project. Names are UTF-8 subsystem names.
class CHECKER_HOST_API CVibrixDriver : public CHostDriver {
public:
    CVibrixDriver() = default;
    ~CVibrixDriver() override;

    /// TRUE at once when the application holder is present; else creates
    /// "Vibrix.Application" (FALSE when that fails) and takes over the
    /// project the new host may already have open.
    BOOL Connect() override;
    void SetVisible(BOOL visible) override;
    /// "IsVisisble" (the host's spelling); FALSE from a host without it.
    BOOL IsVisible() override;
    /// TRUE when the host opened `path` and gave its model project. The
    /// project-file holder takes what the host returned (emptied on
    /// failure, the model project with it).
    BOOL OpenProjectFile(const char* path) override;
    /// Why the host's last "OpenProjectFile" failed, from its extension
    /// member "LastOpenError" (file, place, what is wrong); "" from a host
    /// without that member or after a success.
    CString GetLastOpenError();
    /// P: FALSE.
    BOOL Save() override;
    /// P: FALSE.
    BOOL SaveAs(const char* path);
    IDispatch* GetProjectFile() override;
    /// P: raises "QO_COM:Project not available".
    CString GetPath() override;
    /// Ends the host after it answered "Quit". Only the process the
    /// automation layer started and knows as this connection's peer is
    /// ended (through a pidfd, so that no other process can be hit); a
    /// "ProcessID" the host reports that differs is ignored. A host that is
    /// already gone is not an error. Afterwards every holder is empty and
    /// the next Connect starts a new host.
    void Quit() override;
    /// "Close" on the project file when present; empties the model-project
    /// and project-file holders.
    void CloseProject() override;
    void ReleaseAll() override;

    CString GetVersion();
    /// P: ""; M.
    CString GetMainTargetSubsystem();
    /// Appends the band centres as "%5.0f" texts (the list is not emptied).
    /// P: 0; M; a host without a band object raises "RAVOSys_COM:GetFreqList".
    int GetFreqList(CStringList& list);
    /// Empties `list`, then fills it. P: 0; M; a result that is no
    /// collection raises "RAVOSys_COM:GetTargetSubsystemList".
    int GetTargetSubsystemList(CStringList& list);
    /// `kind`: 0 Front, 1 Rear, 2 Center, 3 sensor candidates. As above,
    /// raising "RAVOSys_COM:GetInputSubsystemList".
    int GetInputSubsystemList(int kind, CStringList& list);
    /// P: FALSE; M.
    BOOL GetDAQData(CDAQDataProxy& out);
    /// P: FALSE; M.
    BOOL IsStructure(const char* name);
    /// kg. M.
    double GetPlateMass(const char* name);
    /// m³. M.
    double GetCavityVolume(const char* name);
    /// Whether the host offers the extension member "GetModalDensity" (an
    /// older host, or the original one, does not). P: FALSE; M.
    BOOL OffersModalDensity();
    /// Empties `out`, then appends the model's modal density of `name` in
    /// modes per Hz, one value per band, through the extension member
    /// "GetModalDensity". FALSE when the host lacks the member or cannot
    /// tell for this subsystem (a structure without stored densities). P:
    /// FALSE; M; an unknown subsystem raises the host's error.
    BOOL GetModalDensity(const char* name, std::vector<double>& out);
    /// Model energy ratios over `names` (then the model's targets). P:
    /// raises "QO_COM:Project not available". TRUE with `out` attached.
    BOOL CalcMultiExpERs(const CStringList& names, CMultiERProxy& out);

    /// The process id of the host the automation layer started (from the
    /// connection, not from the host's word); 0 without a host or for one
    /// in this process.
    DWORD GetServerProcessId() const;
    BOOL HasModelProject() const { return m_model.m_lpDispatch != nullptr; }
    /// Whether the checks may read and write a band function whole, through
    /// the extension members "GetAllValues", "GetSubsystemValues" and
    /// "SetSubsystemValues", where the host offers them (the default), or
    /// must go band by band as with a host without them. Both give the same
    /// values; tests and benchmarks compare the two.
    void AllowFunctionBlocks(BOOL allowed) { m_bFunctionBlocks = allowed; }
    BOOL FunctionBlocksAllowed() const { return m_bFunctionBlocks; }
    /// Why the last Quit ignored the host's own "ProcessID" ("" when it did
    /// not): for the log of the caller.
    const CString& GetQuitNote() const { return m_strQuitNote; }

private:
    void RequireApplication() const;
    void RequireModel() const;
    /// Appends the "Item"s of the collection `result` (owned; null raises
    /// `error`) to `list`.
    int ReadCollection(IDispatch* result, const char* error, CStringList& list);

    CDispatch m_model;
    CString m_strQuitNote;
    BOOL m_bFunctionBlocks = TRUE;
};
