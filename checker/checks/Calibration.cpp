#include "checker/checks/Calibration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this reciprocal condition number the inverse carries no digit
// worth reading (the host's experimental SEA uses the same bound).
constexpr double kSingular = 1e-13;

constexpr double kNegligible = 1e-9;
// A pair departing from the fit by more than this many times the median
// departure, and by more than kMinOutlierDb, is left out of the refit.
constexpr double kOutlierFactor = 3.0;
constexpr double kMinOutlierDb = 1.0;

int Root(std::vector<int>& parent, int x) {
    while (parent[std::size_t(x)] != x)
        x = parent[std::size_t(x)] = parent[std::size_t(parent[std::size_t(x)])];
    return x;
}

struct Fit {
    std::vector<double> offset;
    int groups = 0;
};

/// Least squares for o_j − o_i = d_ij over `pairs`, each connected set of
/// pairs on its own (nothing links the offsets of two sets) with its
/// median at 0; NaN for a subsystem in no pair.
Fit FitOffsets(int n, const std::vector<CCalibrationPair>& pairs) {
    Fit fit;
    fit.offset.assign(std::size_t(n), std::numeric_limits<double>::quiet_NaN());
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& p : pairs)
        parent[std::size_t(Root(parent, p.i))] = Root(parent, p.j);
    std::vector<int> members;
    for (int root = 0; root < n; ++root) {
        members.clear();
        for (int s = 0; s < n; ++s)
            if (Root(parent, s) == root)
                members.push_back(s);
        std::vector<const CCalibrationPair*> equations;
        for (const auto& p : pairs)
            if (Root(parent, p.i) == root)
                equations.push_back(&p);
        if (equations.empty())
            continue;
        ++fit.groups;
        // Unknowns: the offsets of the members but the first, which is held
        // at 0 while solving; the median shift sets the reference.
        const int m = int(members.size());
        const auto column = [&](int s) {
            return int(std::find(members.begin(), members.end(), s) - members.begin()) - 1;
        };
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(Eigen::Index(equations.size()), m - 1);
        Eigen::VectorXd d(Eigen::Index(equations.size()));
        for (std::size_t e = 0; e < equations.size(); ++e) {
            if (const int c = column(equations[e]->j); c >= 0)
                a(Eigen::Index(e), c) += 1;
            if (const int c = column(equations[e]->i); c >= 0)
                a(Eigen::Index(e), c) -= 1;
            d(Eigen::Index(e)) = equations[e]->ratioDb;
        }
        const Eigen::VectorXd solved = a.colPivHouseholderQr().solve(d);
        std::vector<double> offsets(std::size_t(m), 0.0);
        for (int k = 1; k < m; ++k)
            offsets[std::size_t(k)] = solved(k - 1);
        const double shift = Median(offsets);
        for (int k = 0; k < m; ++k)
            fit.offset[std::size_t(members[std::size_t(k)])] = offsets[std::size_t(k)] - shift;
    }
    return fit;
}

} // namespace

double Median(std::vector<double> values) {
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid));
    return (lower + upper) / 2;
}

Eigen::MatrixXd AbsoluteCouplingLossFactors(const Eigen::MatrixXd& energy, double centreHz) {
    if (energy.rows() == 0 || energy.rows() != energy.cols() || !energy.allFinite())
        return {};
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(energy);
    if (!(lu.rcond() > kSingular))
        return {};
    const Eigen::MatrixXd inverse = lu.inverse();
    if (!inverse.allFinite())
        return {};
    const double omega = 2 * kPi * centreHz;
    Eigen::MatrixXd eta = -inverse.transpose() / omega;
    eta.diagonal() = inverse.diagonal() / omega;
    return eta;
}

CCalibrationResult EstimateCalibration(const CCalibrationInput& input) {
    const int n = int(input.names.size());
    CCalibrationResult result;

    // Per pair, the log ratio of every band where both directions are
    // positive.
    std::vector<std::vector<std::vector<double>>> ratios(
        static_cast<std::size_t>(n), std::vector<std::vector<double>>(static_cast<std::size_t>(n)));
    const auto known = [&](int s, std::size_t b) {
        return std::size_t(s) < input.modalDensity.size() &&
               b < input.modalDensity[std::size_t(s)].size() &&
               input.modalDensity[std::size_t(s)][b] > 0;
    };
    for (std::size_t b = 0; b < input.energy.size() && b < input.centres.size(); ++b) {
        if (input.energy[b].rows() != n)
            continue;
        const Eigen::MatrixXd eta = AbsoluteCouplingLossFactors(input.energy[b], input.centres[b]);
        if (eta.size() == 0)
            continue;
        ++result.bandsUsed;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                // Couplings below a billionth of the total loss are rounding
                // noise of the inverse, not data.
                if (!known(i, b) || !known(j, b) || !(eta(i, j) > kNegligible * eta(i, i)) ||
                    !(eta(j, i) > kNegligible * eta(j, j)))
                    continue;
                const double ni = input.modalDensity[std::size_t(i)][b];
                const double nj = input.modalDensity[std::size_t(j)][b];
                ratios[std::size_t(i)][std::size_t(j)].push_back(
                    10 * std::log10(ni * eta(i, j) / (nj * eta(j, i))));
            }
    }

    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const auto& r = ratios[std::size_t(i)][std::size_t(j)];
            if (!r.empty() && 2 * int(r.size()) >= result.bandsUsed)
                result.pairs.push_back({i, j, Median(r), int(r.size())});
        }
    Fit fit = FitOffsets(n, result.pairs);
    // A pair joined only through noise can pass the sign test and give a
    // ratio of any size; it stands out from the fit of the others.
    std::vector<double> residuals;
    for (const auto& p : result.pairs)
        residuals.push_back(
            std::fabs(fit.offset[std::size_t(p.j)] - fit.offset[std::size_t(p.i)] - p.ratioDb));
    const double limit = std::max(kMinOutlierDb, kOutlierFactor * Median(residuals));
    std::vector<CCalibrationPair> kept;
    for (std::size_t e = 0; e < result.pairs.size(); ++e)
        if (residuals[e] <= limit)
            kept.push_back(result.pairs[e]);
    if (kept.size() < result.pairs.size()) {
        result.rejected = int(result.pairs.size() - kept.size());
        result.pairs = kept;
        fit = FitOffsets(n, result.pairs);
    }
    result.offsetDb = fit.offset;
    result.groups = fit.groups;
    return result;
}
