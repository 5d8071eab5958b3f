#include "checker/checks/Bootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checker/checks/SensorEstimates.h"

namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

int Weight(const std::vector<int>& weight, int index) {
    return index >= 0 && index < int(weight.size()) ? weight[std::size_t(index)] : 0;
}

bool Used(const std::vector<int>& flags, int index) {
    return index >= 0 && index < int(flags.size()) && flags[std::size_t(index)] > 0;
}

double Defined(double v) {
    return SensorIsDefined(v) ? v : kUndefined;
}

} // namespace

std::vector<int> BootstrapWeights(int points, const std::vector<int>& pool, std::mt19937& rng) {
    std::vector<int> weight(std::size_t(std::max(points, 0)), 0);
    const std::uint64_t size = pool.size();
    for (std::size_t d = 0; d < pool.size(); ++d) {
        const std::uint64_t x = std::uint32_t(rng());
        const int point = pool[std::size_t((x * size) >> 32)];
        if (point >= 0 && point < points)
            ++weight[std::size_t(point)];
    }
    return weight;
}

double Quantile(std::vector<double> values, double p) {
    if (values.empty())
        return kUndefined;
    std::sort(values.begin(), values.end());
    const double h = p * double(values.size() - 1);
    const std::size_t low = std::size_t(std::floor(h));
    if (low + 1 >= values.size())
        return values.back();
    return values[low] + (h - double(low)) * (values[low + 1] - values[low]);
}

void WeightedEnergy(const CTargetEnergy& t, const std::vector<int>& use,
                    const std::vector<int>& weight, std::vector<double>& out) {
    out.assign(std::size_t(t.m_nBands), 0.0);
    std::vector<bool> any(std::size_t(t.m_nBands), false);
    for (std::size_t e = 0; e < t.m_values.size(); ++e)
        for (int b = 0; b < t.m_nBands; ++b) {
            double sum = 0, count = 0;
            for (int j = 0; j < t.m_nResponsePoints; ++j) {
                if (j >= int(use.size()) || use[std::size_t(j)] != 1 || Weight(weight, j) == 0)
                    continue;
                const double w = Weight(weight, j);
                for (int k = 0; k < t.m_nExcitationPoints; ++k)
                    if (t.m_bSelfExcited || Used(t.m_excitationFlags, k)) {
                        sum +=
                            w * t.m_values[e][(std::size_t(b) * std::size_t(t.m_nResponsePoints) +
                                               std::size_t(j)) *
                                                  std::size_t(t.m_nExcitationPoints) +
                                              std::size_t(k)];
                        count += w;
                    }
            }
            const double mean = count > 0 ? sum / count : kUndefined;
            const double energy = Defined(mean * mean * t.m_dMass);
            if (SensorIsDefined(energy)) {
                out[std::size_t(b)] += energy;
                any[std::size_t(b)] = true;
            }
        }
    for (int b = 0; b < t.m_nBands; ++b)
        if (!any[std::size_t(b)])
            out[std::size_t(b)] = kUndefined;
}

void WeightedER(const CTargetER& t, const std::vector<int>& use, const std::vector<int>& weight,
                std::vector<double>& out) {
    out.assign(std::size_t(t.m_nBands), kUndefined);
    const CPairTransfer& v = t.m_transfer;
    const int r = v.nRows;
    const int q = v.nCols - r;
    for (int b = 0; b < t.m_nBands && b < v.nBands; ++b) {
        double self = 0, selfCount = 0, cross = 0, crossCount = 0;
        for (int k = 0; k < r; ++k) {
            if (!Used(use, k) || Weight(weight, k) == 0)
                continue;
            const double wk = Weight(weight, k);
            for (int j = 0; j < r; ++j)
                if (j != k && Used(use, j) && Weight(weight, j) > 0) {
                    const double w = wk * Weight(weight, j);
                    self += w * v.At(b, k, j);
                    selfCount += w;
                }
            for (int p = 0; p < q; ++p) {
                cross += wk * v.At(b, k, r + p);
                crossCount += wk;
            }
        }
        const double vbar = selfCount > 0 ? self / selfCount : kUndefined;
        const double ubar = crossCount > 0 ? cross / crossCount : kUndefined;
        out[std::size_t(b)] =
            Defined(ubar * ubar * t.m_dVolume * kSensorAirK / (vbar * vbar * t.m_dMass));
    }
}
