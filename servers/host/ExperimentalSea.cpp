#include "servers/host/ExperimentalSea.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "servers/host/VibrixProject.h"

namespace vibrix {

namespace {

// Below this reciprocal condition number the inverse carries no digit worth
// reading; engineers get a refusal instead of garbage.
constexpr double kSingular = 1e-13;

[[noreturn]] void Singular(double centre, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "band %g Hz: the %s is singular", centre, what);
    throw ProjectError(text);
}

Eigen::MatrixXd Inverse(const Eigen::MatrixXd& m, double centre, const char* what) {
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
    if (!(lu.rcond() > kSingular))
        Singular(centre, what);
    Eigen::MatrixXd inverse = lu.inverse();
    if (!inverse.allFinite())
        Singular(centre, what);
    return inverse;
}

/// Sets to exactly 0 every entry (i, k) of `g` = M'^-1 with no walk i -> k
/// along the non-zero entries of M'. The inverse is a polynomial in M', so
/// those entries are 0 in exact arithmetic; elimination leaves rounding
/// noise there, which a reader would take for a (tiny) path.
void ZeroUnreachable(const Eigen::MatrixXd& m, Eigen::MatrixXd& g) {
    const Eigen::Index n = m.rows();
    std::vector<char> reach(std::size_t(n * n), 0);
    for (Eigen::Index i = 0; i < n; ++i) {
        std::vector<Eigen::Index> stack{i};
        reach[std::size_t(i * n + i)] = 1;
        while (!stack.empty()) {
            const Eigen::Index a = stack.back();
            stack.pop_back();
            for (Eigen::Index b = 0; b < n; ++b)
                if (m(a, b) != 0.0 && !reach[std::size_t(i * n + b)]) {
                    reach[std::size_t(i * n + b)] = 1;
                    stack.push_back(b);
                }
        }
    }
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index k = 0; k < n; ++k)
            if (!reach[std::size_t(i * n + k)])
                g(i, k) = 0.0;
}

} // namespace

std::vector<Eigen::MatrixXd> ModelEnergyRatios(const std::vector<Eigen::MatrixXd>& measured,
                                               const std::function<bool(int, int)>& joined,
                                               const std::vector<double>& centres) {
    std::vector<Eigen::MatrixXd> out;
    out.reserve(measured.size());
    for (std::size_t b = 0; b < measured.size(); ++b) {
        const Eigen::MatrixXd& r = measured[b];
        const Eigen::Index n = r.rows();
        Eigen::MatrixXd m = Inverse(r, centres[b], "matrix of measured energy ratios");
        for (Eigen::Index k = 0; k < n; ++k)
            for (Eigen::Index j = 0; j < n; ++j)
                if (k != j && (m(k, j) > 0 || !joined(int(k), int(j))))
                    m(k, j) = 0;
        Eigen::MatrixXd g = Inverse(m, centres[b], "loss-factor matrix of the kept junctions");
        ZeroUnreachable(m, g);
        Eigen::MatrixXd er(n, n);
        for (Eigen::Index k = 0; k < n; ++k)
            for (Eigen::Index i = 0; i < n; ++i)
                er(i, k) = g(i, k) / g(k, k);
        if (!er.allFinite())
            Singular(centres[b], "loss-factor matrix of the kept junctions");
        out.push_back(std::move(er));
    }
    return out;
}

} // namespace vibrix
