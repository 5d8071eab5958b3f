#pragma once
// Experimental SEA: model energy ratios from measured ones.
#include <functional>
#include <vector>

#include <Eigen/Dense>

namespace vibrix {

/// Model energy ratios of a system of n subsystems, band by band.
///
/// `measured[b](i, k)` is R_ik = ER(k -> i), the energy of i over the energy
/// of k when k is driven (R_kk = 1, 0 where no pair was measured). M = R^-1
/// holds the loss-factor matrix row by row, each row up to the unknown
/// input power of its experiment; entries M_kj (k != j) of pairs that
/// `joined` denies, and those of the wrong sign (M_kj > 0, a negative
/// coupling loss factor), are set to 0. The result's (i, k) entry is
/// ER'(k -> i) = [M'^-1]_ik / [M'^-1]_kk, which does not depend on the
/// unknown powers and includes every flanking path through the kept
/// junctions. ER'(k -> i) is exactly 0 when no walk i -> k runs along the
/// non-zero entries of M' (no path in the model). With noise-free ratios measured between all n,
/// ER' = R.
///
/// Throws ProjectError naming the band ("band 125 Hz: ...") when R or M'
/// is singular there; `centres` gives the bands' centres for that text.
std::vector<Eigen::MatrixXd> ModelEnergyRatios(const std::vector<Eigen::MatrixXd>& measured,
                                               const std::function<bool(int, int)>& joined,
                                               const std::vector<double>& centres);

} // namespace vibrix
