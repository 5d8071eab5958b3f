// Plain dense algebra for tests that check computed energy ratios: written
// row by row without Eigen, so that it shares no code with what it checks.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

using DenseMatrix = std::vector<std::vector<double>>;

/// The inverse of a square matrix by Gauss-Jordan elimination with partial
/// pivoting. The matrix must be regular; a singular one gives infinities.
inline DenseMatrix Invert(DenseMatrix a) {
    const std::size_t n = a.size();
    DenseMatrix inv(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        inv[i][i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        std::swap(inv[c], inv[pivot]);
        const double d = a[c][c];
        for (std::size_t j = 0; j < n; ++j) {
            a[c][j] /= d;
            inv[c][j] /= d;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c];
            for (std::size_t j = 0; j < n; ++j) {
                a[r][j] -= f * a[c][j];
                inv[r][j] -= f * inv[c][j];
            }
        }
    }
    return inv;
}

/// Model energy ratios by experimental SEA for one band. `measured[i][k]` is
/// the ratio of subsystem i's energy to k's when k is driven (1 on the
/// diagonal). Its inverse holds the loss factors row by row up to a scale
/// per row; couplings of pairs `joined` refuses and couplings of the wrong
/// sign (positive off-diagonal entries) are removed before inverting back.
/// Returns ER[i][k] = G[i][k] / G[k][k] with G the inverse of the pruned
/// matrix.
inline DenseMatrix PrunedEnergyRatios(const DenseMatrix& measured,
                                      const std::function<bool(std::size_t, std::size_t)>& joined) {
    const std::size_t n = measured.size();
    DenseMatrix m = Invert(measured);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
            if (k != j && (m[k][j] > 0 || !joined(k, j)))
                m[k][j] = 0;
    const DenseMatrix g = Invert(m);
    DenseMatrix er(n, std::vector<double>(n));
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
            er[i][k] = g[i][k] / g[k][k];
    return er;
}

} // namespace testsupport
