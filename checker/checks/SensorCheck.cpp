/*
 * Runs the sensor check for every sensor setting of the document, writing one sheet per setting
 * into the output workbook. CSensorHostData wraps the host's experiment data for the whole run and
 * caches velocity transfers, masses and volumes for all settings. CSensorCheck's constructor
 * prepares the sheets and the measured cavity level. Pass1 then takes local-point rows away one
 * per step, choosing by how the predicted level compares with the measured one, and keeps each
 * step's point set. Pass2 replays those sets in working copies of the host project, where the host
 * computes model energy ratios. RunSensorPasses opens host, workbook and add-in, runs the settings
 * in order, adds the record and saves.
 */
#include "checker/checks/SensorCheck.h"
#include "checker/checks/Decibel.h"
#include "checker/checks/ResultSheets.h"
#include "checker/checks/SensorSheetLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>

#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "checker/host/CVibrixDriver.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/spreadsheet/AcquireExcel.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "checker/spreadsheet/SheetWriter.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CStringList.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

using namespace sensor_sheet;

namespace {

// Stands for a band without a value: totals start from it so AddTerm can tell a sum that got no
// term, and Num leaves such a cell unwritten.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kCalc = "Calc";

// Transfer statistics of the latest run for SensorLastRunStats, reset when a run starts and
// overwritten after each setting.
CSensorRunStats g_lastRun;
// Whether runs may read a transfer band as one block; each run copies it into its host data at the
// start.
bool g_allowBandReads = true;

// atoi gives 0 for blank or non-numeric text, so an empty local-point cell reads as 0 and the
// callers' tests for a positive number skip it.
int TextNumber(const CString& text) {
    return std::atoi(text.GetString());
}

/// A cell text of `value`; empty for an undefined value, which is then not
/// written at all.
CString Num(const char* format, double value) {
    CString s;
    if (SensorIsDefined(value))
        s.Format(format, value);
    return s;
}

CString Int(int value) {
    CString s;
    s.Format("%d", value);
    return s;
}

/// " 1 2 5": the 1-based numbers of the points present in `set`.
CString PointList(const std::vector<int>& set) {
    // Example: {1, 0, 2, 1} gives " 1 3 4"; any positive code counts as present, not only 1.
    CString s;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i] > 0)
            s.AppendFormat(" %d", int(i) + 1);
    return s;
}

/// Adds the defined `term` to `sum`; a sum with no defined term stays
/// undefined.
void AddTerm(double& sum, double term) {
    // Example: from undefined, terms 2, undefined and 3 give 2, then still 2, then 5.
    if (!SensorIsDefined(term))
        return;
    sum = SensorIsDefined(sum) ? sum + term : term;
}

/// Index of `label` among the band labels, compared without leading blanks;
/// -1 when absent.
int BandIndex(const std::vector<CString>& labels, CString label) {
    // Both sides are trimmed on copies, so " 500" matches "500" and neither the caller's label nor
    // the list changes; with repeated labels the first match wins.
    label.TrimLeft(' ');
    for (std::size_t i = 0; i < labels.size(); ++i) {
        CString l = labels[i];
        l.TrimLeft(' ');
        if (l == label)
            return int(i);
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// CSensorHostData

CSensorHostData::CSensorHostData(CVibrixDriver& host, int bands) : m_host(host), m_nBands(bands) {}

void CSensorHostData::BindExperimentData() {
    // The proxy is emptied first, so after a failed GetDAQData no data of an earlier binding stays
    // reachable. The failure becomes an OLE dispatch exception that stops the run.
    m_daq = CDAQDataProxy();
    if (!m_host.GetDAQData(m_daq))
        AfxThrowOleDispatchException(0, TrovLoadString(IDS_SENSOR_NO_DAQ).GetString());
}

void CSensorHostData::ReleaseExperimentData() {
    // Pass2 calls this before each reopen of the project and binds again once the step's working
    // copy is saved.
    m_daq = CDAQDataProxy();
}

std::shared_ptr<const CPairTransfer> CSensorHostData::Velocity(const CString& a, const CString& b,
                                                               int n) {
    // Keyed by both names and the experiment number. A lookup that found no pair or no velocity is
    // cached too, as an empty pointer, so the host is asked once per key for the whole run, across
    // every setting sharing this object.
    const Key key{a.str(), b.str(), n};
    if (auto it = m_velocities.find(key); it != m_velocities.end())
        return it->second;
    std::shared_ptr<const CPairTransfer> result;
    CExpPairProxy pair;
    CQoCOM_MatFunc velocity;
    if (m_daq.GetExpPair("ER", a, b, n, pair) && pair.GetVelocity(velocity)) {
        auto t = std::make_shared<CPairTransfer>();
        t->nBands = m_nBands;
        t->nRows = velocity.GetRowSubsystemCount();
        t->nCols = velocity.GetColSubsystemCount();
        // Values are laid out band after band, each band row-major, so value (b, k, j) sits at
        // b*nRows*nCols + k*nCols + j. With 2 rows and 3 columns, band 1 starts at index 6.
        t->values.resize(std::size_t(m_nBands) * std::size_t(t->nRows) * std::size_t(t->nCols));
        const std::size_t bandSize = std::size_t(t->nRows) * std::size_t(t->nCols);
        std::vector<double> band;
        for (int b = 0; b < m_nBands; ++b) {
            // Block reads are tried only while m_bBandReads holds. A read whose size is not
            // nRows*nCols is treated like a failed one.
            if (m_bBandReads && velocity.GetBandValues(b, band) && band.size() == bandSize) {
                ++m_transferCalls;
                m_bUsedBandReads = true;
                std::copy(band.begin(), band.end(),
                          t->values.begin() + std::ptrdiff_t(b * bandSize));
                continue;
            }
            // A host without the band member: value by value from now on.
            m_bBandReads = false;
            std::size_t i = std::size_t(b) * bandSize;
            for (int k = 0; k < t->nRows; ++k)
                for (int j = 0; j < t->nCols; ++j)
                    t->values[i++] = velocity.GetValue(b, k, j);
            // Value-by-value reading counts one call per value: a band of 2 rows and 3 columns
            // adds 6, against 1 for a block read.
            m_transferCalls += (long long)(bandSize);
        }
        result = std::move(t);
    }
    // Stored even when empty, so a missing pair is not looked up again; callers must check for a
    // null result.
    m_velocities.emplace(key, result);
    return result;
}

// Fills `out` with exactly m_nBands energies from subsystem 1 of the pair's energy function.
// Returns false only when the pair or its energy function is missing, and `out` is then left as it
// was.
bool CSensorHostData::ResponseEnergy(const CString& a, const CString& b, int n,
                                     std::vector<double>& out) {
    CExpPairProxy pair;
    CQoCOM_VecFunc energy;
    if (!m_daq.GetExpPair("ER", a, b, n, pair) || !pair.GetEnergy(energy))
        return false;
    // The whole function where the host offers it: the bands this run
    // knows, as band by band (a function of fewer bands fails there too).
    if (m_host.FunctionBlocksAllowed() && energy.GetSubsystemValues(1, out) &&
        int(out.size()) >= m_nBands) {
        // A longer block is cut to the run's bands.
        out.resize(std::size_t(m_nBands));
        return true;
    }
    out.resize(std::size_t(m_nBands));
    for (int band = 0; band < m_nBands; ++band)
        out[std::size_t(band)] = energy.GetValue(band, 1);
    return true;
}

// Writes into subsystem 0 of the pair's energy-ratio function. Returns false only when the pair or
// that function is missing, and true otherwise, even when nothing was written.
bool CSensorHostData::WriteEnergyRatio(const CString& a, const CString& b, int n,
                                       const std::vector<double>& er) {
    CExpPairProxy pair;
    CQoCOM_VecFunc ratio;
    if (!m_daq.GetExpPair("ER", a, b, n, pair) || !pair.GetEnergyRatioFunc(ratio))
        return false;
    // An undefined estimate keeps the measured ratio: the host's solver must
    // never see NaN.
    std::vector<double> whole;
    if (m_host.FunctionBlocksAllowed() && ratio.GetSubsystemValues(0, whole) &&
        whole.size() >= er.size()) {
        bool any = false;
        // Only defined estimates replace the values read, so one block write carries both the
        // estimates and the untouched measured bands.
        for (std::size_t band = 0; band < er.size(); ++band)
            if (SensorIsDefined(er[band])) {
                whole[band] = er[band];
                any = true;
            }
        // With no defined estimate nothing is written at all. A failed block write falls through
        // to writing the defined bands one value at a time.
        if (!any || ratio.SetSubsystemValues(0, whole))
            return true;
    }
    // Also reached when block access is not allowed, or when the read fails or returns fewer
    // values than er has bands.
    for (int band = 0; band < int(er.size()); ++band)
        if (SensorIsDefined(er[std::size_t(band)]))
            ratio.SetValue(band, 0, er[std::size_t(band)]);
    return true;
}

double CSensorHostData::PlateMass(const CString& name) {
    // Asks the host once per name, then answers from the cache for the rest of the run, keeping
    // the value exactly as the host returned it.
    auto it = m_masses.find(name.str());
    if (it == m_masses.end())
        it = m_masses.emplace(name.str(), m_host.GetPlateMass(name)).first;
    return it->second;
}

double CSensorHostData::CavityVolume(const CString& name) {
    // Same caching as PlateMass, keyed by name.
    auto it = m_volumes.find(name.str());
    if (it == m_volumes.end())
        it = m_volumes.emplace(name.str(), m_host.GetCavityVolume(name)).first;
    return it->second;
}

// ---------------------------------------------------------------------------
// CSensorCheck

CString CSensorCheck::WorkingCopyPath(const CString& projectPath, const CString& sheetName,
                                      int step) {
    // Inserts "[TrovChecker][<sheet>]_<step>" before the project's extension: "/p/proj.prj" with
    // sheet "A/B" and step 2 gives "/p/proj[TrovChecker][A_B]_2.prj". A '/' in the sheet name
    // becomes '_' so it cannot add a folder level.
    CString sheet = sheetName;
    sheet.Replace('/', '_');
    const std::string& path = projectPath.str();
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts as the extension only after the last '/', so "/p.d/proj" has none and the
    // insert goes at the end.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    CString insert;
    insert.Format("[TrovChecker][%s]_%d", sheet.GetString(), step);
    return CString((stem + insert.str() + ext).c_str());
}

CSensorCheck::CSensorCheck(CTrovCheckerCore& core, CTrovSensorSetting& setting,
                           CSensorHostData& data, IProgress& progress)
    : m_core(core), m_setting(setting), m_data(data), m_progress(progress), m_excel(core.Excel()),
      m_pOut(std::make_unique<CSheetWriter>(m_excel)) {
    // The band labels come from the document's frequency list, in its order, and their count sets
    // the length of every band vector below.
    const CTrovCheckerDoc& doc = core.GetDocument();
    for (POSITION pos = doc.m_freqList.GetHeadPosition(); pos;)
        m_bandLabels.push_back(doc.m_freqList.GetNext(pos));
    m_nBands = int(m_bandLabels.size());

    // Range first: a refused setting touches neither workbook nor host.
    const int upper = BandIndex(m_bandLabels, setting.m_strUpperFreq);
    const int lower = BandIndex(m_bandLabels, setting.m_strLowerFreq);
    if (upper < 0 || lower < 0) {
        CString text;
        text.Format(TrovLoadString(IDS_SENSOR_NO_BAND).GetString(),
                    (upper < 0 ? setting.m_strUpperFreq : setting.m_strLowerFreq).GetString());
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        AfxThrowUserException();
    }
    // Upper and lower may be given either way round: m_lo and m_hi are the smaller and larger
    // index, both included in every range loop.
    m_lo = std::min(upper, lower);
    m_hi = std::max(upper, lower);
    m_dThreshold = setting.m_dThreshold;

    // Both sheets this setting writes are removed when present and added fresh, so a rerun into an
    // existing workbook starts from empty sheets. FindSheet's result is used as an index only when
    // positive.
    m_core.AcquireExcel();
    if (const int calc = m_excel.FindSheet(kCalc); calc > 0)
        m_excel.DeleteSheet(calc);
    m_excel.AddSheet(kCalc, 1);
    if (const int out = m_excel.FindSheet(setting.m_strSheetName); out > 0)
        m_excel.DeleteSheet(out);
    m_excel.AddSheet(setting.m_strSheetName, 1);
    m_excel.SelectSheet(m_excel.FindSheet(setting.m_strSheetName));

    // Bound here, after the sheets exist, because ResponseEnergy below needs the experiment data.
    m_data.BindExperimentData();
    // Mode 1 has two evaluation targets. Mode 0 reads local points as pairs, with points in
    // columns 0 and 1 and the mark in column 2. Any other mode reads one point from column 0 and
    // the mark from column 1.
    m_bTwoTargets = setting.m_nLocalPointMode == 1;
    m_bPairRows = setting.m_nLocalPointMode == 0;
    // A missing first target leaves both of its objects null; PredictPass1 and Pass2 then sum the
    // flank terms only.
    if (CSSSetting* t1 = setting.FindSubsystem(setting.m_strEvalTarget1)) {
        m_target1ER = std::make_unique<CTargetER>(setting, *t1, data, m_nBands);
        m_target1Energy = std::make_unique<CTargetEnergy>(setting, *t1, data, m_nBands);
    }
    if (m_bTwoTargets)
        if (CSSSetting* t2 = setting.FindSubsystem(setting.m_strEvalTarget2)) {
            m_target2ER = std::make_unique<CTargetER>(setting, *t2, data, m_nBands);
            m_target2Energy = std::make_unique<CTargetEnergy>(setting, *t2, data, m_nBands);
        }
    for (int i = 0; i < setting.GetSubsystemCount(); ++i) {
        CSSSetting* entry = setting.GetSubsystem(i);
        // Flanks are the subsystems being processed that are not evaluation targets.
        if (!entry || !entry->m_bProcessing || entry->m_bEvalTarget)
            continue;
        // Front insertion: the lists run in reverse child order.
        m_flankER.insert(m_flankER.begin(),
                         std::make_unique<CFlankER>(setting, *entry, data, m_nBands));
        m_flankEnergy.insert(m_flankEnergy.begin(),
                             std::make_unique<CFlankEnergy>(setting, *entry, data, m_nBands));
    }
    // Each flank is linked to the one after it in its list; the last one gets no link here.
    for (std::size_t i = 1; i < m_flankER.size(); ++i) {
        m_flankER[i - 1]->m_pNext = m_flankER[i].get();
        m_flankEnergy[i - 1]->m_pNext = m_flankEnergy[i].get();
    }

    // Without a first target, the point count falls back to the table's row count. Every point
    // starts with code 1. A local-point row gives its point, and in pair mode its second point,
    // the row's mark code; points beyond the count stay in the lists but get no code.
    m_nTargetPoints = m_target1ER ? m_target1ER->m_nPanelPoints : kTrovTableRows;
    m_codes.assign(std::size_t(m_nTargetPoints), 1);
    for (int row = 0; row < kTrovTableRows; ++row) {
        const int a = TextNumber(setting.m_localPoints[0][row]);
        // Rows whose first point is not a positive number are skipped, so m_lp1 and m_lp2 hold
        // only used rows and m_nLpRows counts them.
        if (a <= 0)
            continue;
        const int b = m_bPairRows ? TextNumber(setting.m_localPoints[1][row]) : 0;
        m_lp1.push_back(a);
        m_lp2.push_back(b);
        const int code = SensorMarkCode(setting.m_localPoints[m_bPairRows ? 2 : 1][row]);
        if (a <= m_nTargetPoints)
            m_codes[std::size_t(a - 1)] = code;
        if (m_bPairRows && b > 0 && b <= m_nTargetPoints)
            m_codes[std::size_t(b - 1)] = code;
    }
    m_nLpRows = int(m_lp1.size());

    // The measured cavity energy under the default rim excitation.
    m_exp.assign(std::size_t(m_nBands), 0.0);
    const std::vector<int> experiments =
        SensorExperimentNumbers(setting.m_defaultRimTable.data(), kTrovTableRows);
    int e = 0;
    std::vector<double> energy;
    BeginCalc();
    for (int n : experiments) {
        if (!data.ResponseEnergy(setting.m_strDefaultRimSubsystem, setting.m_strTarget, n, energy))
            continue;
        ++e;
        for (int b = 0; b < m_nBands; ++b) {
            m_exp[std::size_t(b)] += energy[std::size_t(b)];
            Cell(b + 1, e, Num("%e", energy[std::size_t(b)]));
        }
    }
    for (int b = 0; b < m_nBands; ++b) {
        Cell(b + 1, e + 1, Num("%e", m_exp[std::size_t(b)]));
        // With no experiment read, every band's sum is still 0 when it is converted to decibels.
        m_exp[std::size_t(b)] = TrovDb(m_exp[std::size_t(b)]);
        Cell(m_nBands + 2 + b, e + 1, Num("%f", m_exp[std::size_t(b)]));
    }
    EndCalc();
}

CSensorCheck::~CSensorCheck() = default;

void CSensorCheck::Cell(int row, int col, const CString& text) {
    // Empty text is never sent, so an undefined value leaves its cell blank on the fresh sheet.
    if (!text.IsEmpty())
        m_pOut->Text(row, col, text);
}

// The scratch writes of one block go to "Calc" together; the output sheet is
// current again before anything else is written or a macro runs.
void CSensorCheck::BeginCalc() {
    // Flushed before switching, so buffered writes of the current sheet are not sent after "Calc"
    // has become current.
    m_pOut->Flush();
    m_excel.SelectSheet(m_excel.FindSheet(kCalc));
}

void CSensorCheck::EndCalc() {
    m_pOut->Flush();
    m_excel.SelectSheet(m_excel.FindSheet(m_setting.m_strSheetName));
}

bool CSensorCheck::Poll(unsigned messageId, int step) {
    // Cancellation is checked before the step is shown; the flag lets the caller tell a cancel
    // from a failure once Run returns false.
    if (m_progress.IsCancelled()) {
        m_bCancelled = true;
        return false;
    }
    CString text;
    text.Format(TrovLoadString(messageId).GetString(), step, m_nLpRows);
    m_progress.SetText(text);
    m_progress.StepIt();
    return true;
}

bool CSensorCheck::Run() {
    // Pass2 replays exactly the sets Pass1 stores, so they are cleared first. When Pass1 fails or
    // is cancelled, Pass2 does not run.
    m_stepSets.clear();
    if (!Pass1() || !Pass2())
        return false;
    m_pOut->Flush();
    return true;
}

std::vector<double> CSensorCheck::PredictPass1(const std::vector<int>& set, int step, int group) {
    const int bands = m_nBands;
    std::vector<double> total(std::size_t(bands), kUndefined);
    // Each step owns a block of 3*bands+2 rows on "Calc": a names row at base+2*bands+2, then
    // energies, ERs and products, bands rows each. With 3 bands, step 0 uses rows 8 to 17 and step
    // 1 starts its names row at 19.
    const int base = (3 * bands + 2) * step;
    // A candidate group takes one column per flank, one or two for the targets and one for the
    // total, starting at column 2. With 2 flanks and one target the width is 4, and group 1 fills
    // columns 6 to 9.
    const int width = int(m_flankER.size()) + (m_target2ER ? 2 : 1) + 1;
    int col = 2 + group * width;
    const auto column = [&](const CString& name, const std::vector<double>& energy,
                            const std::vector<double>& er) {
        if (group >= 0)
            Cell(base + 2 * bands + 2, col, name);
        for (int b = 0; b < bands; ++b) {
            // Energy times ER is summed in linear terms. A NaN in either factor makes the product
            // undefined: it adds nothing to the total and leaves its cell blank.
            const double product = energy[std::size_t(b)] * er[std::size_t(b)];
            AddTerm(total[std::size_t(b)], product);
            if (group >= 0) {
                Cell(base + 2 * bands + 3 + b, col, Num("%e", energy[std::size_t(b)]));
                Cell(base + 3 * bands + 3 + b, col, Num("%f", er[std::size_t(b)]));
                Cell(base + 4 * bands + 3 + b, col, Num("%e", product));
            }
        }
        ++col;
    };
    // Flank terms use each flank's fixed energy and ER, the same for every candidate; only the
    // target terms are recomputed for the candidate's point set.
    for (std::size_t f = 0; f < m_flankER.size(); ++f)
        column(m_flankEnergy[f]->m_strName, m_flankEnergy[f]->m_energy, m_flankER[f]->m_er);
    std::vector<double> energy, er;
    if (m_target1ER && m_target1Energy) {
        m_target1Energy->ComputeEnergy(set, energy);
        m_target1ER->ComputeER(set, er);
        column(m_target1ER->m_strName, energy, er);
    }
    if (m_target2ER && m_target2Energy) {
        m_target2Energy->ComputeEnergy(set, energy);
        m_target2ER->ComputeER(set, er);
        column(m_target2Energy->m_strName, energy, er);
    }
    // The total takes the products' rows, in the column after the last term.
    if (group >= 0)
        for (int b = 0; b < bands; ++b)
            Cell(base + 4 * bands + 3 + b, col, Num("%e", total[std::size_t(b)]));
    return total;
}

bool CSensorCheck::Pass1() {
    m_pOut->Flush();
    // A missing output sheet ends the run as a failure, not as a cancel.
    if (!m_excel.ActivateSheet(m_setting.m_strSheetName))
        return false;
    const int lpRows = m_nLpRows;
    const int bands = m_nBands;
    // current is the point set still in use, starting from the codes. alive marks rows not yet
    // taken away. A row's candidate set is current with that row's points zeroed.
    std::vector<int> current = m_codes;
    std::vector<int> alive(std::size_t(lpRows), 1);
    std::vector<std::vector<int>> candidates(static_cast<std::size_t>(lpRows));
    std::vector<double> positive(std::size_t(lpRows), 0.0), negative(std::size_t(lpRows), 0.0);
    Cell(kInfoRow, kLpCountColumn, Int(lpRows));
    Cell(kInfoRow, kProjectColumn, m_core.GetDocument().m_strProjectPath);
    Cell(kStepSummaryHeaderRow, kNegativeColumn, "Negative");
    Cell(kStepSummaryHeaderRow, kPositiveColumn, "Positive");
    Cell(kStepSummaryHeaderRow, kLpColumn, "LP");
    // In pair mode both points of the row are cleared; a point beyond m_nTargetPoints has no entry
    // to clear.
    const auto removeRow = [&](const std::vector<int>& from, int row) {
        std::vector<int> set = from;
        const int lp1 = m_lp1[std::size_t(row)];
        const int lp2 = m_lp2[std::size_t(row)];
        if (lp1 > 0 && lp1 <= m_nTargetPoints)
            set[std::size_t(lp1 - 1)] = 0;
        if (m_bPairRows && lp2 > 0 && lp2 <= m_nTargetPoints)
            set[std::size_t(lp2 - 1)] = 0;
        return set;
    };
    for (int step = 0;; ++step) {
        if (!Poll(IDS_SENSOR_PASS1, step + 1))
            return false;
        const int col = CandidateColumn(step);
        Cell(kCandidateHeaderRow, col, "Negative");
        Cell(kCandidateHeaderRow, col + 1, "Positive");
        Cell(kCandidateHeaderRow, col + 2, "LP");
        std::vector<int> listed;
        std::vector<bool> computed(std::size_t(lpRows), false);
        const int base = (3 * bands + 2) * step;
        BeginCalc();
        // The band labels go into column 1 of the step's three tables on "Calc", as row titles for
        // the group columns PredictPass1 fills.
        for (int b = 0; b < bands; ++b) {
            Cell(base + 2 * bands + 3 + b, 1, m_bandLabels[std::size_t(b)]);
            Cell(base + 3 * bands + 3 + b, 1, m_bandLabels[std::size_t(b)]);
            Cell(base + 4 * bands + 3 + b, 1, m_bandLabels[std::size_t(b)]);
        }
        // A row is a candidate while it is alive, lies within the point count and has code 1 in
        // m_codes at its index. Its group number is its position among this step's candidates.
        for (int row = 0; row < lpRows; ++row) {
            if (!alive[std::size_t(row)] || row >= m_nTargetPoints ||
                m_codes[std::size_t(row)] != 1)
                continue;
            candidates[std::size_t(row)] = removeRow(current, row);
            computed[std::size_t(row)] = true;
            const std::vector<double> ieer =
                PredictPass1(candidates[std::size_t(row)], step, int(listed.size()));
            double pos = 0, neg = 0;
            // Over the band range, d is how far the predicted level in dB exceeds the measured
            // level plus the threshold. Positive d go to pos and the rest to neg, so neg is never
            // above 0, and neg equal to 0 means no band fell below. Example: d of 1.5, -0.5 and 2
            // give pos 3.5 and neg -0.5; undefined bands are skipped.
            for (int b = m_lo; b <= m_hi; ++b) {
                const double d =
                    TrovDb(ieer[std::size_t(b)]) - m_exp[std::size_t(b)] - m_dThreshold;
                if (!SensorIsDefined(d))
                    continue;
                (d > 0 ? pos : neg) += d;
            }
            positive[std::size_t(row)] = pos;
            negative[std::size_t(row)] = neg;
            listed.push_back(row);
        }
        EndCalc();
        // Candidates are listed in row order, one line each from kFirstCandidateRow, across the
        // step's three columns.
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const int row = listed[i];
            Cell(kFirstCandidateRow + int(i), col, Num("%.6f", negative[std::size_t(row)]));
            Cell(kFirstCandidateRow + int(i), col + 1, Num("%.6f", positive[std::size_t(row)]));
            Cell(kFirstCandidateRow + int(i), col + 2, PointList(candidates[std::size_t(row)]));
        }

        // A single candidate with no band below wins. Among several such candidates, the largest
        // positive sum wins. When every candidate has a band below, the negative sum nearest 0
        // wins. Example: negatives -1.5, 0, 0 with positives 0.4, 2.0, 3.1 pick the third row;
        // negatives -1.5 and -0.2 pick the second.
        int nonNegative = 0;
        int lastNonNegative = -1;
        for (int row : listed)
            if (negative[std::size_t(row)] >= 0) {
                ++nonNegative;
                lastNonNegative = row;
            }
        // chosen starts at row 0 and stays there when no listed row beats the starting best, as
        // when nothing was listed or every positive sum is 0.
        int chosen = 0;
        if (nonNegative == 1) {
            chosen = lastNonNegative;
        } else if (nonNegative > 1) {
            double best = 0;
            for (int row : listed)
                if (positive[std::size_t(row)] > best) {
                    best = positive[std::size_t(row)];
                    chosen = row;
                }
        } else {
            double best = -1000;
            for (int row : listed)
                if (negative[std::size_t(row)] > best) {
                    best = negative[std::size_t(row)];
                    chosen = row;
                }
        }
        // A row that was no candidate this step (only when none was) loses
        // its points all the same.
        if (chosen < lpRows && !computed[std::size_t(chosen)])
            candidates[std::size_t(chosen)] = lpRows > 0 ? removeRow(current, chosen) : current;
        // With no local-point rows the set is left as it was; the loop then writes a single step's
        // count and point list and ends.
        if (lpRows > 0)
            current = candidates[std::size_t(chosen)];
        // Each step's remaining set is stored for Pass2, so the first stored set already lacks the
        // first chosen row.
        m_stepSets.push_back(current);
        // candidatePoints counts points still at code 1, and present counts every point still in
        // the set. The loop ends once at most 2 code-1 points remain or every row has had a step.
        int candidatePoints = 0, present = 0;
        for (int v : current) {
            candidatePoints += v == 1;
            present += v > 0;
        }
        Cell(kFirstStepSummaryRow + step, kLpCountColumn, Int(present));
        if (lpRows > 0) {
            Cell(kFirstStepSummaryRow + step, kNegativeColumn,
                 Num("%.6f", negative[std::size_t(chosen)]));
            Cell(kFirstStepSummaryRow + step, kPositiveColumn,
                 Num("%.6f", positive[std::size_t(chosen)]));
        }
        Cell(kFirstStepSummaryRow + step, kLpColumn, PointList(current));
        // The line to highlight is found by counting the rows before the chosen one that are still
        // alive and have a 1 in the new set; the whole three-column line is coloured.
        int chosenLine = 0;
        for (int j = 0; j < chosen; ++j)
            if (alive[std::size_t(j)] && j < int(current.size()) && current[std::size_t(j)] == 1)
                ++chosenLine;
        m_pOut->Color(kFirstCandidateRow + chosenLine, col, kFirstCandidateRow + chosenLine,
                      col + 2, kHighlightColour);
        if (lpRows > 0)
            alive[std::size_t(chosen)] = 0;
        if (candidatePoints <= 2 || step + 1 >= lpRows)
            break;
    }
    // The macro gets the first summary row and lpRows-2. The writer is flushed first so the macro
    // reads the cells just written.
    COleVariant args[2] = {COleVariant(kFirstStepSummaryRow), COleVariant(lpRows - 2)};
    m_pOut->Flush();
    m_excel.RunMacro("'Trov.xla'!PlotLPTable", args, 2);
    return true;
}

bool CSensorCheck::Pass2() {
    m_pOut->Flush();
    if (!m_excel.ActivateSheet(m_setting.m_strSheetName))
        return false;
    const CString project = m_core.GetDocument().m_strProjectPath;
    const int bands = m_nBands;
    const int lpRows = m_nLpRows;
    Cell(kAbsHeaderRow, kNegativeColumn, "Abs Sum");
    Cell(kAbsHeaderRow, kPositiveColumn, "Abs Ave");
    // The model is asked for every subsystem being processed, targets and flanks alike.
    CStringList names;
    for (int i = 0; i < m_setting.GetSubsystemCount(); ++i)
        if (CSSSetting* entry = m_setting.GetSubsystem(i); entry && entry->m_bProcessing)
            names.AddTail(entry->GetName());
    for (std::size_t k = 0; k < m_stepSets.size(); ++k) {
        if (!Poll(IDS_SENSOR_PASS2, int(k) + 1))
            return false;
        const std::vector<int>& set = m_stepSets[k];
        // The step before left its working copy open in the host; nothing of
        // it stays held, so that the host can open the project again without
        // reading the file.
        m_data.ReleaseExperimentData();
        // Each step's copy is made from the project as reopened, not from the copy of the step
        // before.
        CVibrixDriver& host = m_core.ReopenDocumentProject();
        // The estimated ERs go into the copy only: without it the host would
        // hold them in the project itself, and the step's Save would write
        // them there.
        const CString copy = WorkingCopyPath(project, m_setting.m_strSheetName, int(k));
        // If the host's path is not the copy after SaveAs, the host did not switch to it; the run
        // stops then, so the later Save cannot write into the project.
        if (!host.SaveAs(copy) || host.GetPath() != copy) {
            CString text;
            text.Format(TrovLoadString(IDS_SENSOR_NO_COPY).GetString(), copy.GetString());
            AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // Copies are listed in the order made, for the run's record.
        m_workingCopies.push_back(copy);
        m_data.BindExperimentData();

        // For each evaluation target, its own ER comes from the step's set, then both directions
        // are written with every other processed subsystem. A partner that is itself a target uses
        // the step's set; any other partner uses its first m_nUseFlagCount use flags.
        for (int i = 0; i < m_setting.GetSubsystemCount(); ++i) {
            CSSSetting* e1 = m_setting.GetSubsystem(i);
            if (!e1 || !e1->m_bEvalTarget)
                continue;
            SetPairER(m_data, m_setting, *e1, nullptr, set, {}, true, bands);
            for (int j = 0; j < m_setting.GetSubsystemCount(); ++j) {
                CSSSetting* e2 = m_setting.GetSubsystem(j);
                if (!e2 || e2 == e1 || !e2->m_bProcessing)
                    continue;
                const std::vector<int> use2 =
                    e2->m_bEvalTarget
                        ? set
                        : std::vector<int>(e2->m_useFlags.begin(),
                                           e2->m_useFlags.begin() + e2->m_nUseFlagCount);
                SetPairER(m_data, m_setting, *e1, e2, set, use2, false, bands);
                SetPairER(m_data, m_setting, *e2, e1, use2, set, false, bands);
            }
        }
        CMultiERProxy model;
        // A failed model calculation throws, ending the run with an automation error for the
        // caller to show.
        if (!host.CalcMultiExpERs(names, model))
            AfxThrowOleDispatchException(0, TrovLoadString(IDS_SENSOR_NO_MODEL_DATA).GetString());
        // Leaving out a path the estimate needs would give a believable but
        // wrong sum; the run ends instead.
        const auto modelER = [&](const CString& from) {
            std::vector<double> er(std::size_t(bands), kUndefined);
            CQoCOM_Func func;
            if (!model.GetEnergyRatio(from, m_setting.m_strTarget, func)) {
                CString text;
                text.Format(TrovLoadString(IDS_SENSOR_NO_MODEL_ER).GetString(), int(k) + 1,
                            from.GetString(), m_setting.m_strTarget.GetString(),
                            m_setting.m_strSheetName.GetString());
                AfxThrowOleDispatchException(0, text.GetString());
            }
            std::vector<double> whole;
            // Same block-or-value reading as the host data: the whole function when allowed and
            // long enough, cut to the run's bands.
            if (host.FunctionBlocksAllowed() && func.GetAllValues(whole) &&
                int(whole.size()) >= bands) {
                std::copy(whole.begin(), whole.begin() + bands, er.begin());
                return er;
            }
            for (int b = 0; b < bands; ++b)
                er[std::size_t(b)] = func.GetValue(b);
            return er;
        };
        // Terms are summed linearly from undefined, as in PredictPass1, but with the host's model
        // ERs and the target energies for this step's set.
        std::vector<double> ieer(std::size_t(bands), kUndefined), energy;
        const auto add = [&](const std::vector<double>& en, const std::vector<double>& er) {
            for (int b = 0; b < bands; ++b)
                AddTerm(ieer[std::size_t(b)], en[std::size_t(b)] * er[std::size_t(b)]);
        };
        if (m_target1Energy) {
            m_target1Energy->ComputeEnergy(set, energy);
            add(energy, modelER(m_target1Energy->m_strName));
        }
        if (m_target2Energy) {
            m_target2Energy->ComputeEnergy(set, energy);
            add(energy, modelER(m_target2Energy->m_strName));
        }
        for (const auto& f : m_flankEnergy)
            add(f->m_energy, modelER(f->m_strName));
        // n counts the points present in the step's set. It names the level column "LP<n>", and
        // the pass ends once it drops below 3.
        int n = 0;
        for (int v : set)
            n += v > 0;
        std::vector<double> diff(static_cast<std::size_t>(bands));
        double absSum = 0;
        int counted = 0;
        // Each band's sum becomes dB and is compared with the measured level; only defined bands
        // in the range count. Example: differences 1.0, -2.0 and one undefined band give absSum
        // 3.0 over 2 bands, so absAve is 1.5. With none counted, both cells stay empty.
        for (int b = 0; b < bands; ++b) {
            ieer[std::size_t(b)] = TrovDb(ieer[std::size_t(b)]);
            diff[std::size_t(b)] = ieer[std::size_t(b)] - m_exp[std::size_t(b)];
            if (b >= m_lo && b <= m_hi && SensorIsDefined(diff[std::size_t(b)])) {
                absSum += std::fabs(diff[std::size_t(b)]);
                ++counted;
            }
        }
        const double absAve = counted > 0 ? absSum / counted : kUndefined;
        const int stepColumn = StepColumn(int(k));
        CString lpN;
        lpN.Format("LP%d", n);
        Cell(kLevelHeaderRow, stepColumn, "EXP");
        Cell(kLevelHeaderRow, stepColumn + 1, lpN);
        Cell(kDiffHeaderRow, stepColumn, "Diff");
        for (int b = 0; b < bands; ++b) {
            Cell(kFirstLevelRow + b, stepColumn - 1, m_bandLabels[std::size_t(b)]);
            Cell(kFirstLevelRow + b, stepColumn, Num("%f", m_exp[std::size_t(b)]));
            Cell(kFirstLevelRow + b, stepColumn + 1, Num("%f", ieer[std::size_t(b)]));
        }
        for (int b = 0; b < bands; ++b) {
            Cell(kFirstDiffRow + b, stepColumn - 1, m_bandLabels[std::size_t(b)]);
            Cell(kFirstDiffRow + b, stepColumn, Num("%f", diff[std::size_t(b)]));
        }
        // The macro receives the range ends as the label texts read as numbers, not as the band
        // indexes m_lo and m_hi.
        const int lower = TextNumber(m_setting.m_strLowerFreq);
        const int upper = TextNumber(m_setting.m_strUpperFreq);
        // Two charts per step: call 0 plots the level table and call 1 the difference table, each
        // with its own top row from kChartTopRows. The writer is flushed so each macro sees the
        // step's cells.
        for (int call = 0; call < 2; ++call) {
            COleVariant args[10] = {COleVariant(ChartColumn(int(k))),
                                    COleVariant(kChartTopRows[call]),
                                    COleVariant(call == 0 ? 1 : 0),
                                    COleVariant(call == 0 ? kFirstLevelRow : kFirstDiffRow),
                                    COleVariant(stepColumn),
                                    COleVariant("IE*ER"),
                                    COleVariant(call == 0 ? 0 : 1),
                                    COleVariant(lower),
                                    COleVariant(upper),
                                    COleVariant(bands)};
            m_pOut->Flush();
            m_excel.RunMacro("'Trov.xla'!addGraph", args, 10);
        }
        Cell(kFirstAbsRow + int(k), kLpCountColumn, Int(n));
        Cell(kFirstAbsRow + int(k), kNegativeColumn, Num("%f", counted > 0 ? absSum : kUndefined));
        Cell(kFirstAbsRow + int(k), kPositiveColumn, Num("%f", absAve));
        // Saving writes the estimated ERs into the copy; a failed save stops the run with the same
        // message as a failed copy.
        if (!host.Save()) {
            CString text;
            text.Format(TrovLoadString(IDS_SENSOR_NO_COPY).GetString(), copy.GetString());
            AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // The pass stops once fewer than 3 points remain or every row has had a step, which can
        // come before the stored sets run out.
        if (n < 3 || int(k) + 1 >= lpRows)
            break;
    }
    // The macro gets the first absolute-difference row and lpRows-1.
    COleVariant args[2] = {COleVariant(kFirstAbsRow), COleVariant(lpRows - 1)};
    m_pOut->Flush();
    m_excel.RunMacro("'Trov.xla'!PlotABSTable", args, 2);
    return true;
}

// ---------------------------------------------------------------------------

TrovRunOutcome RunSensorPasses(CTrovCheckerCore& core, CTrovRunContext* run) {
    // Without a caller's context, a local one collects the sheets. A start time already set by
    // RunTrovCheck is kept.
    CTrovRunContext local;
    CTrovRunContext& ctx = run ? *run : local;
    if (ctx.startTime.IsEmpty())
        ctx.startTime = TrovIsoTimeNow();
    CWaitCursor wait;
    CTrovCheckerDoc& doc = core.GetDocument();
    CTrovSensorSettingG& group = doc.GetSensorSettings();
    // A missing output path stops the run before host or spreadsheet is touched.
    if (group.m_strOutputFile.IsEmpty()) {
        AfxMessageBox(IDS_SENSOR_NO_OUTPUT, MB_OK | MB_ICONEXCLAMATION);
        return TrovRunOutcome::kFailed;
    }
    // The host project is acquired first. A spreadsheet still running is quit so the workbook
    // opens in a fresh one.
    CVibrixDriver& host = core.AcquireHost(doc.m_strProjectPath, nullptr, FALSE);
    if (core.Excel().HasApplication())
        core.Excel().QuitAndTerminate();

    std::error_code ec;
    // An existing output file is opened and written into; otherwise a new workbook is cut down to
    // one renamed sheet. The error code keeps a failed file check from throwing, and such a check
    // counts as no file.
    if (std::filesystem::is_regular_file(group.m_strOutputFile.str(), ec)) {
        core.AcquireExcel(group.m_strOutputFile);
    } else {
        CExcelDriver& excel = core.AcquireExcel();
        excel.OpenWorkbook(nullptr);
        while (excel.GetSheetCount() > 1)
            excel.DeleteSheet(1);
        excel.RenameSheet("   ", 1);
    }
    // The passes' macros are called from this add-in, so without it the run fails before any
    // setting is processed.
    if (!core.Excel().OpenAddIn(TrovAddInPath().c_str())) {
        AfxGetUserInterface().MessageBox(TrovLoadString(IDS_SENSOR_NO_ADDIN), "error",
                                         MB_OK | MB_ICONERROR);
        return TrovRunOutcome::kFailed;
    }

    // The progress range allows two steps per used local-point row of every setting, one for each
    // pass.
    int total = 0;
    for (int i = 0; i < group.GetChildCount(); ++i)
        if (CTrovSensorSetting* setting = group.GetSetting(i))
            for (int row = 0; row < kTrovTableRows; ++row)
                total += TextNumber(setting->m_localPoints[0][row]) > 0 ? 2 : 0;
    std::unique_ptr<IProgress> progress =
        AfxGetUserInterface().BeginProgress(TrovLoadString(IDS_SENSOR_TITLE));
    progress->SetRange(0, total);

    // One host-data object serves every setting, so its velocity cache and call counts build up
    // across the settings.
    CSensorHostData data(host, doc.m_freqList.GetCount());
    data.AllowBandReads(g_allowBandReads);
    // Reset here, then set after each setting to the running totals, so a failure still leaves the
    // counts up to that point.
    g_lastRun = {};
    CString confidence;
    int confidenceRow = 1;
    for (int i = 0; i < group.GetChildCount(); ++i) {
        CTrovSensorSetting* setting = group.GetSetting(i);
        if (!setting)
            continue;
        // The constructor may throw a user exception for an unknown band after telling the user;
        // that exception leaves this function.
        CSensorCheck check(core, *setting, data, *progress);
        const bool ok = check.Run();
        g_lastRun = {data.GetTransferCalls(), data.UsedBandReads()};
        if (!ok)
            return check.WasCancelled() ? TrovRunOutcome::kCancelled : TrovRunOutcome::kFailed;
        // A sheet is listed only after its setting ran through; a failing setting returns before
        // its sheet is added.
        ctx.sheets.push_back(setting->m_strSheetName);
        for (const CString& copy : check.GetWorkingCopies())
            ctx.workingCopies.push_back(copy);
        check.WriteConfidence(confidence, confidenceRow);
    }
    CExcelDriver& excel = core.Excel();
    // Only the last setting's "Calc" remains; each setting's sheet starts
    // with its pass-1 tables below the header rows.
    for (const CString& sheet : ctx.sheets)
        TrovMakeSheetReadable(excel, sheet.GetString(), kCandidateHeaderRow);
    // The remaining "Calc" sheet is formatted from row 1 and listed after the setting sheets.
    if (excel.FindSheet(kCalc) > 0) {
        TrovMakeSheetReadable(excel, kCalc);
        ctx.sheets.push_back(kCalc);
    }
    // confidence stays empty unless some setting's WriteConfidence set it. That sheet is formatted
    // with notes allowed to run over from column A.
    if (!confidence.IsEmpty()) {
        TrovMakeSheetReadable(excel, confidence.GetString(), 1, true);
        ctx.sheets.push_back(confidence);
    }
    // The record gets the context after every other sheet is in it, and its own name is appended
    // last.
    ctx.sheets.push_back(WriteSensorRecord(core, ctx));
    // Alerts are off around the save and the close so the spreadsheet shows no prompt. The save's
    // result alone decides kDone.
    excel.SetDisplayAlerts(FALSE);
    const BOOL saved = excel.SaveWorkbookAs(group.m_strOutputFile, 43);
    excel.CloseWorkbook(FALSE);
    excel.SetDisplayAlerts(TRUE);
    return saved ? TrovRunOutcome::kDone : TrovRunOutcome::kFailed;
}

CSensorRunStats SensorLastRunStats() {
    return g_lastRun;
}

// Takes effect at the next RunSensorPasses, which copies the flag into its host data.
void SensorAllowBandReads(bool allowed) {
    g_allowBandReads = allowed;
}
