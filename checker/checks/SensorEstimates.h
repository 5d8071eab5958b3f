#pragma once
// The estimates of the sensor-placement check: energy ratios from a panel to
// the target cavity or to another panel, and the energy a panel receives from
// its rim excitation, all made from measured transfer values ("Velocity") of
// the host's experiment data.
//
// Undefined values: a mean over no points (no used point pair) or a ratio
// whose denominator is 0 has no value. Such a band holds NaN here; callers
// write it as an empty cell and leave it out of every sum (see
// SensorIsDefined).
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "checker/checks/Export.h"
#include "platform/core/CString.h"

class CSSSetting;
class CTrovSensorSetting;

/// 1/(ρ·c²) of air (1.21 kg/m³, 343 m/s): a cavity's squared pressure times
/// its volume times this is its energy.
inline constexpr double kSensorAirK = 7.024677481251312e-6;

/// True when `value` is a number a workbook may show (neither NaN nor
/// infinite).
CHECKER_CHECKS_API bool SensorIsDefined(double value);

/// Mark code of a local-point row's mark text: "×" or "x" 0 (excluded), "○"
/// or "o" 2 (always kept), anything else 1 (removal candidate).
CHECKER_CHECKS_API int SensorMarkCode(const CString& mark);

/// The experiment numbers of a rim-excitation table: texts whose integer
/// value n satisfies 0 < n < 100, each once, increasing.
CHECKER_CHECKS_API std::vector<int> SensorExperimentNumbers(const CString* texts, int count);

/// The transfer values of one measured pair, [band][row][column]: rows are
/// the excited subsystem's points, columns its points again and then the
/// responding subsystem's.
struct CHECKER_CHECKS_API CPairTransfer {
    int nBands = 0;
    int nRows = 0;
    int nCols = 0;
    std::vector<double> values;

    double At(int band, int row, int col) const {
        return values[(std::size_t(band) * std::size_t(nRows) + std::size_t(row)) *
                          std::size_t(nCols) +
                      std::size_t(col)];
    }
};

/// What the estimates read of the host's model and measured data. The host
/// form (SensorCheck.h) reads each pair once per run; tests give tables.
class CHECKER_CHECKS_API ISensorData {
public:
    virtual ~ISensorData();
    /// Transfer values of the pair (`a` excited, `b` responding, experiment
    /// `n`); null when the pair or its "Velocity" is missing. The object
    /// stays valid as long as this source.
    virtual std::shared_ptr<const CPairTransfer> Velocity(const CString& a, const CString& b,
                                                          int n) = 0;
    /// The responding subsystem's measured energy per band (`Energy` at
    /// subsystem 1); false when the pair or its energies are missing.
    virtual bool ResponseEnergy(const CString& a, const CString& b, int n,
                                std::vector<double>& out) = 0;
    /// Writes `er` (one value per band; undefined bands are skipped) into the
    /// pair's "EnergyRatio"; false, writing nothing, when the pair is missing.
    virtual bool WriteEnergyRatio(const CString& a, const CString& b, int n,
                                  const std::vector<double>& er) = 0;
    virtual double PlateMass(const CString& name) = 0;
    virtual double CavityVolume(const CString& name) = 0;
};

/// Point-use flags of `entry` for `n` points (see the class comment of
/// CSSSetting): mode 0 gives n flags of 1; mode 1 one flag per table row
/// naming a point 1..n, in point order. Stored in the entry's run-time flags
/// (at most 30) and returned.
CHECKER_CHECKS_API std::vector<int> BuildUseFlags(CSSSetting& entry, int n);

/// ER of a processing panel that is no evaluation target to the cavity
/// target, per band; 1.0 in every band without measured pair.
class CHECKER_CHECKS_API CFlankER {
public:
    CFlankER(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data, int bands);
    CString m_strName;
    std::vector<double> m_er;
    CFlankER* m_pNext = nullptr;
};

/// The energy a processing panel receives from its rim excitation, summed
/// over the excitation's experiments.
class CHECKER_CHECKS_API CFlankEnergy {
public:
    CFlankEnergy(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data,
                 int bands);
    CString m_strName;
    std::vector<double> m_energy;
    CFlankEnergy* m_pNext = nullptr;
};

/// An evaluation target's transfer values to itself and to the cavity, kept
/// so that ERs of any point set need no further host calls.
class CHECKER_CHECKS_API CTargetER {
public:
    CTargetER(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data, int bands);
    /// ER to the cavity per band for the points `use[k] > 0` (indices
    /// beyond `use` are unused).
    void ComputeER(const std::vector<int>& use, std::vector<double>& out) const;

    CString m_strName;
    int m_nBands;
    /// R in docs/checks.md: the measurement points on the target panel
    /// (rows of its pair with the cavity).
    int m_nPanelPoints = 30;
    /// Q in docs/checks.md: the measurement points in the cavity (the pair's
    /// columns after the panel's own R).
    int m_nCavityPoints = 30;
    double m_dMass = 0;
    double m_dVolume = 0;
    /// [band][R][R + Q] (m_nPanelPoints, m_nCavityPoints); 1e-20 everywhere
    /// without measured pair.
    CPairTransfer m_transfer;
};

/// An evaluation target's transfer values from its rim excitation, per
/// experiment.
class CHECKER_CHECKS_API CTargetEnergy {
public:
    CTargetEnergy(const CTrovSensorSetting& setting, CSSSetting& entry, ISensorData& data,
                  int bands);
    /// Energy per band, averaging response points with `use[j] == 1` only
    /// (points marked "always kept" do not enter the average).
    void ComputeEnergy(const std::vector<int>& use, std::vector<double>& out) const;

    CString m_strName;
    int m_nBands;
    /// Rx in docs/checks.md: the excitation points (rows of the pair of
    /// experiment 1).
    int m_nExcitationPoints = 0;
    /// Ry in docs/checks.md: the response points on the target (Rx again when
    /// self-excited, else the pair's columns after the Rx excitation points).
    int m_nResponsePoints = 0;
    bool m_bSelfExcited = false;
    std::vector<int> m_excitationFlags;
    double m_dMass = 0;
    /// [experiment][band][Ry][Rx] (m_nResponsePoints, m_nExcitationPoints);
    /// 1e-20 where nothing was measured.
    std::vector<std::vector<double>> m_values;

private:
    double Value(int e, int b, int j, int k) const {
        return m_values[std::size_t(e)]
                       [(std::size_t(b) * std::size_t(m_nResponsePoints) + std::size_t(j)) *
                            std::size_t(m_nExcitationPoints) +
                        std::size_t(k)];
    }
};

/// Writes estimated ERs of `a`'s pair towards the cavity target (`toCavity`)
/// or towards `b` into the host's pair of `a`'s experiment number: ū²·w·K /
/// (v̄²·m_a) to the cavity, ū²·w/(v̄²·m_a) between panels. Computes and
/// returns the values (empty when the pair is missing and nothing was
/// written).
CHECKER_CHECKS_API std::vector<double>
SetPairER(ISensorData& data, const CTrovSensorSetting& setting, CSSSetting& a, CSSSetting* b,
          const std::vector<int>& useA, const std::vector<int>& useB, bool toCavity, int bands);
