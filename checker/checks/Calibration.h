#pragma once
// Calibration offsets of whole subsystems from the reciprocity of coupling
// loss factors found by experimental SEA (docs/checks.md, "Calibration").
//
// A channel calibrated k dB high scales every energy measured on its
// subsystem; the energy ratios of the validity check see such a factor only
// as a ratio of two subsystems, and it cancels in both of the check's
// tables. Absolute coupling loss factors do not cancel it: with unit input
// power, E = L⁻¹ and η̂_ij = −[E⁻¹]_ji / ω, and a gain g_i on subsystem i's
// energies divides η̂_ij by g_i. Reciprocity n_i·η_ij = n_j·η_ji makes
// n_i·η̂_ij / (n_j·η̂_ji) = g_j / g_i, so the log of that ratio, per pair,
// is the difference of the two subsystems' offsets in dB.
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "checker/checks/Export.h"

/// What the estimate needs, for n subsystems over the bands it is to use.
struct CCalibrationInput {
    std::vector<std::string> names; ///< n names, for the caller's tables
    std::vector<double> centres;    ///< band centres in Hz, one per band used
    /// energy[b](i, k): energy of subsystem i in band b per unit input power
    /// into subsystem k (J/W; the driven subsystem's own on the diagonal).
    /// A band with a value that is not finite is left out.
    std::vector<Eigen::MatrixXd> energy;
    /// modalDensity[i][b] in modes per Hz; an empty row for a subsystem
    /// whose density is not known (its pairs are left out).
    std::vector<std::vector<double>> modalDensity;
};

/// One pair that entered the fit: i < j, the median over its bands of
/// 10·log10(n_i·η̂_ij / (n_j·η̂_ji)), which estimates o_j − o_i.
struct CCalibrationPair {
    int i = 0;
    int j = 0;
    double ratioDb = 0;
    int bands = 0; ///< bands where both directions were positive
};

struct CCalibrationResult {
    /// Offset of each subsystem in dB (energy level, 10·log10), NaN for one
    /// in no pair. The median over the subsystems of each connected set of
    /// pairs is 0 dB.
    std::vector<double> offsetDb;
    std::vector<CCalibrationPair> pairs;
    int bandsUsed = 0; ///< bands whose energy matrix could be inverted
    int groups = 0;    ///< connected sets of pairs (1 when all are linked)
    int rejected = 0;  ///< pairs left out of the refit as outliers
};

/// Absolute loss factors of one band: η̂(i, j) = −[E⁻¹](j, i) / ω for
/// i ≠ j, and on the diagonal η̂(i, i) = [E⁻¹](i, i) / ω, the total loss
/// factor of i (damping and every coupling out of it). Empty when `energy`
/// is singular (reciprocal condition number below 1e-13) or not finite.
CHECKER_CHECKS_API Eigen::MatrixXd AbsoluteCouplingLossFactors(const Eigen::MatrixXd& energy,
                                                               double centreHz);

/// The offsets by least squares over the pairs. A pair enters when both
/// subsystems have modal densities and η̂_ij and η̂_ji are both positive
/// (above 1e-9 of the total loss, below which they are rounding noise) in
/// at least half of the usable bands: a coupling the data carry is
/// positive throughout, one the noise makes flips sign from band to band.
/// Pairs departing from the fit by more than three times the median
/// departure (and by more than 1 dB) are left out and the fit repeated
/// once. Each connected set of pairs has its median offset at 0 dB.
CHECKER_CHECKS_API CCalibrationResult EstimateCalibration(const CCalibrationInput& input);

/// The median of the values (the mean of the middle two for an even
/// count); NaN for none.
CHECKER_CHECKS_API double Median(std::vector<double> values);
