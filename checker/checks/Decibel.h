#pragma once
// The checks' one conversion of a linear value to dB.
#include <cmath>
#include <limits>

/// 10·log10(x): the level in dB re 1 of a linear energy ratio or energy.
/// Exactly 0 gives 0 dB, the workbooks' convention for a ratio of 0. Every
/// value without a dB form (negative, NaN, infinite) gives NaN, which the
/// sheets write as an empty cell and every sum and statistic leaves out:
/// one rule for both checks and all their sheets, so that a value without
/// a level never reaches a workbook as a number (neither -inf nor the
/// logarithm of a negative ratio).
inline double TrovDb(double x) {
    if (x == 0.0)
        return 0.0;
    if (!(x > 0.0) || !std::isfinite(x))
        return std::numeric_limits<double>::quiet_NaN();
    return 10.0 * std::log10(x);
}
