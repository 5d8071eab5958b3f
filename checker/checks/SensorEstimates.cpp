/*
 * Turns measured transfer values, read through ISensorData, into per-band energy ratios and
 * received energies for the sensor-placement check. PairRatio averages a pair's transfer values
 * over used points and forms ū²·w·scale/(v̄²·m). Energies are summed over experiments as a squared
 * mean times plate mass. CFlankER and CFlankEnergy compute their values once in the constructor,
 * while CTargetER and CTargetEnergy keep the measured values so ComputeER and ComputeEnergy can be
 * rerun for any point set. NaN marks an undefined band throughout. BuildUseFlags also stores its
 * flags in the entry it is given, so every constructor that calls it changes that entry.
 */
#include "checker/checks/SensorEstimates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "checker/document/TrovSettings.h"

namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
// Fills transfer slots that have no measurement; when every slot holds it, PairRatio's ū²/v̄² is
// 1, so a CTargetER without a pair yields volume·K/mass rather than an undefined value.
constexpr double kNoData = 1e-20;

/// Integer value of a table text as the C run time reads it (leading blanks,
/// then digits; 0 for no number).
int TextNumber(const CString& text) {
    // E.g. " 12" and "12a" give 12, while "" or "a" give 0. A 0 never matches a point number 1..n
    // in BuildUseFlags and is dropped by SensorExperimentNumbers.
    return std::atoi(text.GetString());
}

bool Used(const std::vector<int>& flags, int index) {
    // Negative or out-of-range indices count as unused, so a flag vector shorter than the point
    // count leaves the remaining points out; any positive flag, 1 or 2, counts as used.
    return index >= 0 && index < int(flags.size()) && flags[std::size_t(index)] > 0;
}

/// Sum and count of a mean; the mean of no values is undefined.
struct CMean {
    double sum = 0;
    long count = 0;
    void Add(double v) {
        sum += v;
        ++count;
    }
    // E.g. Add(2) then Add(4) gives 3; with no Add the result is NaN, which carries into every
    // product built from it.
    double Value() const { return count > 0 ? sum / double(count) : kUndefined; }
};

/// Drops what a workbook cannot show: a zero denominator's infinity joins the
/// undefined values.
double Defined(double v) {
    // E.g. ū² divided by a zero v̄² gives infinity, which becomes NaN here; a NaN input stays NaN.
    return SensorIsDefined(v) ? v : kUndefined;
}

/// The excitation subsystem and experiments of `entry`: its own when its rim
/// mode is individual, else the setting's default.
void RimExcitation(const CTrovSensorSetting& setting, const CSSSetting& entry, CString& subsystem,
                   std::vector<int>& experiments) {
    // Mode 1 means the entry has its own rim table; any other mode falls back to the setting's
    // default subsystem and table.
    if (entry.m_nRimMode == 1) {
        subsystem = entry.m_strRimSubsystem;
        experiments = SensorExperimentNumbers(entry.m_rimTable.data(), kTrovTableRows);
    } else {
        subsystem = setting.m_strDefaultRimSubsystem;
        experiments = SensorExperimentNumbers(setting.m_defaultRimTable.data(), kTrovTableRows);
    }
}

/// Flags of the excitation subsystem's points: its entry's flags, or every
/// point when the excitation subsystem has no entry in the setting.
std::vector<int> ExcitationFlags(const CTrovSensorSetting& setting, const CString& subsystem,
                                 int n) {
    CSSSetting* entry = setting.FindSubsystem(subsystem);
    if (entry)
        return BuildUseFlags(*entry, n);
    // Without an entry every point is used, but never more than kTrovTableRows flags.
    return std::vector<int>(std::size_t(std::min(n, kTrovTableRows)), 1);
}

/// The first of `experiments` whose pair has transfer values.
std::shared_ptr<const CPairTransfer> FirstPair(ISensorData& data, const CString& a,
                                               const CString& b,
                                               const std::vector<int>& experiments) {
    // Experiment numbers come sorted ascending from SensorExperimentNumbers, so this returns the
    // lowest-numbered experiment with data; an empty list gives null.
    for (int n : experiments)
        if (auto pair = data.Velocity(a, b, n))
            return pair;
    return nullptr;
}

/// ū²·w·scale/(v̄²·m) from a pair: v̄ over the excited subsystem's own used
/// point pairs (j ≠ k), ū from the used points to the responding points
/// `respUse` (null: all of them).
double PairRatio(const CPairTransfer& v, int b, const std::vector<int>& use,
                 const std::vector<int>* respUse, double w, double scale, double m) {
    // Rows are the excited points, and the first r columns repeat them; the q columns after those
    // are the responding points.
    const int r = v.nRows;
    const int q = v.nCols - r;
    CMean self, cross;
    for (int k = 0; k < r; ++k) {
        if (!Used(use, k))
            continue;
        // The diagonal j == k is left out, so with two used points v̄ averages only At(b,0,1) and
        // At(b,1,0).
        for (int j = 0; j < r; ++j)
            if (j != k && Used(use, j))
                self.Add(v.At(b, k, j));
        for (int p = 0; p < q; ++p)
            if (!respUse || Used(*respUse, p))
                cross.Add(v.At(b, k, r + p));
    }
    const double vbar = self.Value();
    const double ubar = cross.Value();
    // Undefined when there is no used off-diagonal pair, no counted responding point, or a zero
    // v̄.
    return Defined(ubar * ubar * w * scale / (vbar * vbar * m));
}

} // namespace

bool SensorIsDefined(double value) {
    return std::isfinite(value);
}

int SensorMarkCode(const CString& mark) {
    const std::string& s = mark.str();
    // Exact comparison: a mark with surrounding blanks or any other text falls through to code 1.
    if (s == "×" || s == "x")
        return 0;
    if (s == "○" || s == "o")
        return 2;
    return 1;
}

std::vector<int> SensorExperimentNumbers(const CString* texts, int count) {
    std::set<int> numbers;
    for (int i = 0; i < count; ++i) {
        const int n = TextNumber(texts[i]);
        // The set drops repeats and sorts, e.g. texts "3", "1", "3", "", "120" give {1, 3}.
        if (n > 0 && n < 100)
            numbers.insert(n);
    }
    return {numbers.begin(), numbers.end()};
}

ISensorData::~ISensorData() = default;

std::vector<int> BuildUseFlags(CSSSetting& entry, int n) {
    std::vector<int> flags;
    const auto append = [&flags](int flag) {
        // Caps the list at kTrovTableRows entries, whatever n or the table holds.
        if (int(flags.size()) < kTrovTableRows)
            flags.push_back(flag);
    };
    const CTrovTable3& t = entry.m_lpTable;
    if (entry.m_nUseMode == 0) {
        for (int j = 0; j < n; ++j)
            append(1);
    } else if (entry.m_nSymmetry == 0) {
        // Point j takes one flag for each row naming it in either of the first two columns, so a
        // point named twice gets two flags and an unnamed one none; an empty third-column mark
        // gives 0, anything else 1.
        for (int j = 1; j <= n; ++j)
            for (int row = 0; row < kTrovTableRows; ++row)
                if (TextNumber(t[0][row]) == j || TextNumber(t[1][row]) == j)
                    append(t[2][row].IsEmpty() ? 0 : 1);
    } else {
        // With symmetry, only the first column names points and the second holds the mark.
        for (int j = 1; j <= n; ++j)
            for (int row = 0; row < kTrovTableRows; ++row)
                if (TextNumber(t[0][row]) == j)
                    append(t[1][row].IsEmpty() ? 0 : 1);
    }
    // Clearing first removes flags left by an earlier, longer call before the new ones are copied
    // in.
    entry.m_useFlags.fill(0);
    std::copy(flags.begin(), flags.end(), entry.m_useFlags.begin());
    entry.m_nUseFlagCount = int(flags.size());
    return flags;
}

CFlankER::CFlankER(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data,
                   int bands)
    : m_strName(entry.GetName()), m_er(std::size_t(bands), 1.0) {
    const auto v = data.Velocity(m_strName, setting.m_strTarget, TextNumber(entry.m_strExpNo));
    if (!v)
        return;
    const std::vector<int> use = BuildUseFlags(entry, v->nRows);
    const double m = data.PlateMass(m_strName);
    const double volume = data.CavityVolume(setting.m_strTarget);
    // Bands without a pair, or beyond the pair's bands, keep the initial 1.0.
    for (int b = 0; b < bands && b < v->nBands; ++b)
        m_er[std::size_t(b)] = PairRatio(*v, b, use, nullptr, volume, kSensorAirK, m);
}

CFlankEnergy::CFlankEnergy(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data,
                           int bands)
    : m_strName(entry.GetName()), m_energy(std::size_t(bands), 0.0) {
    CString rim;
    std::vector<int> experiments;
    RimExcitation(setting, entry, rim, experiments);
    const bool self = rim == m_strName;
    // Self-excited: the panel's own points answer, read from its pair with
    // the cavity.
    const CString& from = self ? m_strName : rim;
    const CString& to = self ? setting.m_strTarget : m_strName;
    const auto first = FirstPair(data, from, to, experiments);
    if (!first)
        return;
    const int r = first->nRows;
    // Self-excited, the response is the panel's own r points in columns 0..r-1 with the
    // excitation's flags; otherwise it is the q columns after the rim's r points, flagged by this
    // entry.
    const int q = self ? r : first->nCols - r;
    const std::vector<int> excitation =
        self ? BuildUseFlags(entry, r) : ExcitationFlags(setting, rim, r);
    const std::vector<int> response = self ? excitation : BuildUseFlags(entry, q);
    const int offset = self ? 0 : r;
    const double m = data.PlateMass(m_strName);
    std::vector<bool> any(std::size_t(bands), false);
    for (int n : experiments) {
        const auto v = data.Velocity(from, to, n);
        // Experiments whose shape differs from the first pair's are skipped, so the flags and
        // offset stay valid for what is read.
        if (!v || v->nRows != r || v->nCols < offset + q)
            continue;
        for (int b = 0; b < bands && b < v->nBands; ++b) {
            CMean t;
            for (int k = 0; k < r; ++k)
                if (Used(excitation, k))
                    for (int j = 0; j < q; ++j)
                        if (Used(response, j))
                            t.Add(v->At(b, k, offset + j));
            // The squared mean times the mass is added per experiment, e.g. means 2 and 3 with m =
            // 0.5 give 0.5·4 + 0.5·9 = 6.5.
            const double e = Defined(t.Value() * t.Value() * m);
            if (SensorIsDefined(e)) {
                m_energy[std::size_t(b)] += e;
                any[std::size_t(b)] = true;
            }
        }
    }
    // Bands with no defined experiment become NaN instead of keeping the starting 0.
    for (int b = 0; b < bands; ++b)
        if (!any[std::size_t(b)])
            m_energy[std::size_t(b)] = kUndefined;
}

CTargetER::CTargetER(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data,
                     int bands)
    : m_strName(entry.GetName()), m_nBands(bands) {
    m_dMass = data.PlateMass(m_strName);
    m_dVolume = data.CavityVolume(setting.m_strTarget);
    const auto v = data.Velocity(m_strName, setting.m_strTarget, TextNumber(entry.m_strExpNo));
    // A pair with fewer bands than requested is not used; the default 30-by-30 table of kNoData
    // takes its place.
    if (v && v->nBands >= bands) {
        m_nPanelPoints = v->nRows;
        m_nCavityPoints = v->nCols - v->nRows;
        m_transfer = *v;
        m_transfer.nBands = bands;
        // Band is the outermost index, so shrinking the vector keeps exactly bands 0..bands-1.
        m_transfer.values.resize(std::size_t(bands) * std::size_t(v->nRows) *
                                 std::size_t(v->nCols));
        return;
    }
    m_transfer.nBands = bands;
    m_transfer.nRows = m_nPanelPoints;
    m_transfer.nCols = m_nPanelPoints + m_nCavityPoints;
    m_transfer.values.assign(
        std::size_t(bands) * std::size_t(m_nPanelPoints) * std::size_t(m_transfer.nCols), kNoData);
}

void CTargetER::ComputeER(const std::vector<int>& use, std::vector<double>& out) const {
    out.assign(std::size_t(m_nBands), kUndefined);
    for (int b = 0; b < m_nBands; ++b)
        out[std::size_t(b)] =
            PairRatio(m_transfer, b, use, nullptr, m_dVolume, kSensorAirK, m_dMass);
}

CTargetEnergy::CTargetEnergy(const CTrovSensorSetting& setting, CSSSetting& entry,
                             ISensorData& data, int bands)
    : m_strName(entry.GetName()), m_nBands(bands) {
    CString rim;
    std::vector<int> experiments;
    RimExcitation(setting, entry, rim, experiments);
    m_bSelfExcited = rim == m_strName;
    const CString& from = m_bSelfExcited ? m_strName : rim;
    const CString& to = m_bSelfExcited ? setting.m_strTarget : m_strName;
    m_dMass = data.PlateMass(m_strName);
    const auto first = FirstPair(data, from, to, experiments);
    // Without any measured pair m_values stays empty, and ComputeEnergy then reports every band as
    // NaN.
    if (!first)
        return;
    m_nExcitationPoints = first->nRows;
    m_nResponsePoints = m_bSelfExcited ? m_nExcitationPoints : first->nCols - first->nRows;
    m_excitationFlags = m_bSelfExcited ? BuildUseFlags(entry, m_nExcitationPoints)
                                       : ExcitationFlags(setting, rim, m_nExcitationPoints);
    // When the flags cover every excitation point, all rows are copied and ComputeEnergy chooses
    // among them; otherwise the rows of unused points keep kNoData.
    const bool allK = int(m_excitationFlags.size()) == m_nExcitationPoints;
    const int offset = m_bSelfExcited ? 0 : m_nExcitationPoints;
    const std::size_t size =
        std::size_t(bands) * std::size_t(m_nResponsePoints) * std::size_t(m_nExcitationPoints);
    // One slot per experiment number; valid experiments fill slots from the front, and slots left
    // over by skipped ones keep kNoData.
    m_values.assign(experiments.size(), std::vector<double>(size, kNoData));
    std::size_t e = 0;
    for (int n : experiments) {
        const auto v = data.Velocity(from, to, n);
        if (!v || v->nRows != m_nExcitationPoints || v->nCols < offset + m_nResponsePoints ||
            v->nBands < bands)
            continue;
        std::vector<double>& dst = m_values[e++];
        for (int b = 0; b < bands; ++b)
            for (int j = 0; j < m_nResponsePoints; ++j)
                for (int k = 0; k < m_nExcitationPoints; ++k)
                    if (allK || Used(m_excitationFlags, k))
                        dst[(std::size_t(b) * std::size_t(m_nResponsePoints) + std::size_t(j)) *
                                std::size_t(m_nExcitationPoints) +
                            std::size_t(k)] = v->At(b, k, offset + j);
    }
}

void CTargetEnergy::ComputeEnergy(const std::vector<int>& use, std::vector<double>& out) const {
    out.assign(std::size_t(m_nBands), 0.0);
    std::vector<bool> any(std::size_t(m_nBands), false);
    for (std::size_t e = 0; e < m_values.size(); ++e)
        for (int b = 0; b < m_nBands; ++b) {
            CMean t;
            for (int j = 0; j < m_nResponsePoints; ++j) {
                // Only code 1 counts; code 2 and indices past the end of `use` are left out of the
                // mean.
                if (j >= int(use.size()) || use[std::size_t(j)] != 1)
                    continue;
                for (int k = 0; k < m_nExcitationPoints; ++k)
                    if (m_bSelfExcited || Used(m_excitationFlags, k))
                        t.Add(Value(int(e), b, j, k));
            }
            const double energy = Defined(t.Value() * t.Value() * m_dMass);
            if (SensorIsDefined(energy)) {
                out[std::size_t(b)] += energy;
                any[std::size_t(b)] = true;
            }
        }
    for (int b = 0; b < m_nBands; ++b)
        if (!any[std::size_t(b)])
            out[std::size_t(b)] = kUndefined;
}

std::vector<double> SetPairER(ISensorData& data, const CTrovSensorSetting& setting, CSSSetting& a,
                              CSSSetting* b, const std::vector<int>& useA,
                              const std::vector<int>& useB, bool toCavity, int bands) {
    const CString nameA = a.GetName();
    // Between panels, a null `b` gives an empty name for the host lookup.
    const CString nameB = toCavity ? setting.m_strTarget : (b ? b->GetName() : CString());
    const int n = TextNumber(a.m_strExpNo);
    const auto v = data.Velocity(nameA, nameB, n);
    if (!v)
        return {};
    const double m = data.PlateMass(nameA);
    // To the cavity, the weight is its volume, scaled by K; between panels, it is b's plate mass
    // with a scale of 1.
    const double w = toCavity ? data.CavityVolume(nameB) : data.PlateMass(nameB);
    std::vector<double> er(std::size_t(bands), kUndefined);
    // Bands beyond the pair's measured ones stay NaN, which the host skips when writing.
    for (int band = 0; band < bands && band < v->nBands; ++band)
        er[std::size_t(band)] = PairRatio(*v, band, useA, toCavity ? nullptr : &useB, w,
                                          toCavity ? kSensorAirK : 1.0, m);
    // A failed write discards the computed values, so an empty result always means nothing was
    // written.
    if (!data.WriteEnergyRatio(nameA, nameB, n, er))
        return {};
    return er;
}
