#pragma once
// The sensor-placement check: for every sensor input setting of the document,
// local-point removal (pass 1) and flanking removal (pass 2), written into
// the group's result workbook. No windows: progress, cancel and messages go
// through platform/ui.
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "checker/checks/RunOutcome.h"
#include "checker/checks/SensorEstimates.h"
#include "checker/host/HostProxies.h"
#include "platform/core/CString.h"

class CTrovCheckerCore;
struct CTrovRunContext;
class CTrovSensorSetting;
class CExcelDriver;
class CSheetWriter;
class CVibrixDriver;
class IProgress;

/// Cell A1 of the sheet "Confidence": how a rerun knows the sheet is ours.
constexpr const char* kConfidenceMarker = "TrovChecker: confidence of the sensor estimates";

/// The host's data as the estimates read it. Each pair's transfer values,
/// and each subsystem's mass and volume, are read once and kept for the run:
/// nothing in a run writes them, and pass 2 asks for the same pairs at every
/// step. Energy ratios are written into the pairs of the experiment data
/// bound last (a working copy in pass 2).
class CHECKER_CHECKS_API CSensorHostData : public ISensorData {
public:
    CSensorHostData(CVibrixDriver& host, int bands);

    /// Binds the experiment data of the host's open project; a project
    /// without them throws COleDispatchException (the run cannot go on).
    void BindExperimentData();
    /// Lets the experiment data go, so that the host may open the project
    /// again from what it holds rather than from the file.
    void ReleaseExperimentData();

    std::shared_ptr<const CPairTransfer> Velocity(const CString& a, const CString& b,
                                                  int n) override;
    bool ResponseEnergy(const CString& a, const CString& b, int n,
                        std::vector<double>& out) override;
    bool WriteEnergyRatio(const CString& a, const CString& b, int n,
                          const std::vector<double>& er) override;
    double PlateMass(const CString& name) override;
    double CavityVolume(const CString& name) override;

    /// Whether a matrix may be read a band per call (the host's
    /// "GetBandValues"); without it, or when the host lacks that member,
    /// every value is read by itself. Both give the same values.
    void AllowBandReads(bool allowed) { m_bBandReads = allowed; }
    /// Calls that read transfer values so far: one per value, or one per
    /// band of a matrix.
    long long GetTransferCalls() const { return m_transferCalls; }
    bool UsedBandReads() const { return m_bUsedBandReads; }

private:
    using Key = std::tuple<std::string, std::string, int>;
    CVibrixDriver& m_host;
    int m_nBands;
    CDAQDataProxy m_daq;
    std::map<Key, std::shared_ptr<const CPairTransfer>> m_velocities;
    std::map<std::string, double> m_masses, m_volumes;
    bool m_bBandReads = true;
    bool m_bUsedBandReads = false;
    long long m_transferCalls = 0;
};

/// How the last RunSensorCheck read the transfer values (for benchmarks).
struct CSensorRunStats {
    long long transferCalls = 0;
    bool bandReads = false;
};
CHECKER_CHECKS_API CSensorRunStats SensorLastRunStats();
/// Lets RunSensorCheck read matrices a band per call when the host offers it
/// (the default), or forces the value-by-value path (tests compare the two).
CHECKER_CHECKS_API void SensorAllowBandReads(bool allowed);

/// One sensor input setting's run. The constructor does the set-up (sheets,
/// estimates, the measured cavity energy); `Run` the two passes.
class CHECKER_CHECKS_API CSensorCheck {
public:
    /// The set-up: sheets, estimates, the measured cavity energy. A range
    /// label outside the band list (the pre-run check refuses it first) is
    /// told to the user and throws CUserException. `progress` is stepped
    /// once per pass step and polled for cancel then.
    CSensorCheck(CTrovCheckerCore& core, CTrovSensorSetting& setting, CSensorHostData& data,
                 IProgress& progress);
    ~CSensorCheck();
    CSensorCheck(const CSensorCheck&) = delete;
    CSensorCheck& operator=(const CSensorCheck&) = delete;

    /// Pass 1, then pass 2 when pass 1 succeeded. False on cancel (the flag
    /// below tells), a missing output sheet, or a working copy the host could
    /// not save (told to the user; the project itself is never saved). A
    /// model energy ratio that pass 2 needs and the host lacks throws
    /// COleDispatchException naming the pair and the step.
    bool Run();
    bool WasCancelled() const { return m_bCancelled; }
    /// The working copies of the host project pass 2 saved, in step order.
    const std::vector<CString>& GetWorkingCopies() const { return m_workingCopies; }
    /// After a successful Run: this setting's two tables of bootstrap
    /// bounds (Bootstrap.h) and their chart into the workbook's sheet
    /// "Confidence", from `row` on (advanced past them). An empty `sheet`
    /// makes the sheet first (replacing one of an earlier run) and receives
    /// its name. SensorConfidence.cpp.
    void WriteConfidence(CString& sheet, int& row);

    /// The working copy of `projectPath` for `sheetName` and step `step`:
    /// "[TrovChecker][sheet]_step" between file name and extension, in the
    /// project's folder. A "/" in the sheet name becomes "_", so the name
    /// cannot leave that folder.
    static CString WorkingCopyPath(const CString& projectPath, const CString& sheetName, int step);

private:
    bool Pass1();
    bool Pass2();
    bool Poll(unsigned messageId, int step);
    /// IE*ER per band of a point set from the measured ERs; fills the scratch
    /// columns of candidate group `group` of step `step` when `group` >= 0.
    std::vector<double> PredictPass1(const std::vector<int>& set, int step, int group);
    void BeginCalc();
    void EndCalc();
    void Cell(int row, int col, const CString& text);

    CTrovCheckerCore& m_core;
    CTrovSensorSetting& m_setting;
    CSensorHostData& m_data;
    IProgress& m_progress;
    CExcelDriver& m_excel;
    /// The cells go through it, in blocks where the spreadsheet allows;
    /// flushed before a sheet change, a macro and the end of the run.
    std::unique_ptr<CSheetWriter> m_pOut;
    bool m_bCancelled = false;
    int m_nBands = 0;
    std::vector<CString> m_bandLabels;

    std::vector<std::unique_ptr<CFlankER>> m_flankER;
    std::vector<std::unique_ptr<CFlankEnergy>> m_flankEnergy;
    std::unique_ptr<CTargetER> m_target1ER, m_target2ER;
    std::unique_ptr<CTargetEnergy> m_target1Energy, m_target2Energy;
    bool m_bTwoTargets = false;
    bool m_bPairRows = false;
    /// D in docs/checks.md: the measurement points of evaluation target 1
    /// (R of its CTargetER; 30 without data). Every point set and m_codes
    /// have this many entries, point n at index n - 1.
    int m_nTargetPoints = 0;
    /// G in docs/checks.md: the LP rows whose first LP number is > 0, in row
    /// order (their LP numbers in m_lp1, m_lp2); pass 1 takes at most this
    /// many steps.
    int m_nLpRows = 0;
    std::vector<int> m_lp1, m_lp2;
    std::vector<int> m_codes;
    std::vector<double> m_exp;
    int m_lo = 0, m_hi = 0;
    double m_dThreshold = 0;
    std::vector<std::vector<int>> m_stepSets;
    std::vector<CString> m_workingCopies;
};

/// The sensor check's own part of a run, in its order: the host, the
/// workbook and add-in, every sensor input setting of the core's document,
/// and the group's result workbook saved. The run skeleton (RunTrovCheck)
/// does the rest. A cancel or a failure leaves the workbook unsaved.
/// `run` (null: none) gives the start time and the settings' warnings for
/// the "Sensor record" sheet, and gets the sheets and working copies written.
CHECKER_CHECKS_API TrovRunOutcome RunSensorPasses(CTrovCheckerCore& core,
                                                  CTrovRunContext* run = nullptr);

/// The run command of the sensor check: RunTrovCheck with the settings'
/// problems shown in one message box. True when the check ran to its end
/// (the group's step is then 2 and both servers are ended).
CHECKER_CHECKS_API bool RunSensorCheck(CTrovCheckerCore& core);
