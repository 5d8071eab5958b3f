#pragma once
// The robust power-law fit of the loss-factor kinds (inside the library only).
#include <vector>

namespace elemcore_detail {

/// Fits y = exp(a)·f^b to the `n` points (`frequencies[i]`, `values[i]`) by
/// least absolute deviation of ln y over ln f, and puts the fitted value of
/// every point into `fitted` (n values).
///
/// Returns false, with `fitted` untouched, when the points cannot be fitted
/// (fewer than two distinct frequencies, a frequency or value that is not a
/// finite positive number, a fit that is not finite) or when memory for the
/// work arrays cannot be had. Never throws.
bool RobustPowerLawFit(const double* frequencies, const double* values, unsigned n,
                       std::vector<double>& fitted) noexcept;

} // namespace elemcore_detail
