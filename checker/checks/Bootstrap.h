#pragma once
// Confidence bounds of the sensor check's estimates by a bootstrap over an
// evaluation target's local points (docs/checks.md, "Confidence").
//
// A replicate draws as many points as the pool holds, with replacement;
// each point then counts as often as it was drawn (its weight) in every
// mean the estimate takes over points. With every weight 1 the weighted
// estimates are exactly those of CTargetEnergy and CTargetER.
#include <cstdint>
#include <random>
#include <vector>

#include "checker/checks/Export.h"

class CTargetEnergy;
class CTargetER;

/// The seed of every bootstrap of a run, so that a rerun gives the same
/// bounds.
inline constexpr std::uint32_t kBootstrapSeed = 20261217;
/// Replicates per bootstrap.
inline constexpr int kBootstrapReplicates = 1000;

/// One replicate's weights over `points` points: `pool.size()` draws from
/// the point indices of `pool`, each index pool[(x · size) >> 32] for the
/// next 32-bit output x of `rng` (portable, unlike the standard
/// distributions); points outside the pool weigh 0.
CHECKER_CHECKS_API std::vector<int> BootstrapWeights(int points, const std::vector<int>& pool,
                                                     std::mt19937& rng);

/// The p-quantile (0 ≤ p ≤ 1) of `values` by linear interpolation between
/// order statistics (position p·(N − 1), the common "type 7"); NaN for
/// none.
CHECKER_CHECKS_API double Quantile(std::vector<double> values, double p);

/// CTargetEnergy::ComputeEnergy with response point j counted weight[j]
/// times (points beyond `weight` weigh 0). NaN where no weighted point is
/// used.
CHECKER_CHECKS_API void WeightedEnergy(const CTargetEnergy& target, const std::vector<int>& use,
                                       const std::vector<int>& weight, std::vector<double>& out);

/// CTargetER::ComputeER with point k counted weight[k] times: the mean over
/// the panel's own point pairs weighs the pair (k, j), k ≠ j as points, by
/// weight[k]·weight[j] (two draws of one point are no pair); the mean to
/// the cavity weighs point k by weight[k].
CHECKER_CHECKS_API void WeightedER(const CTargetER& target, const std::vector<int>& use,
                                   const std::vector<int>& weight, std::vector<double>& out);
