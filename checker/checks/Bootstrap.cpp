/*
 * Computes the bootstrap material for the sensor check: per-replicate point weights drawn from a
 * pool, type-7 quantiles of replicate results, and weighted forms of the target energy and
 * energy-ratio estimates. A caller draws weights with BootstrapWeights and passes them to
 * WeightedEnergy or WeightedER once per replicate. It then reduces the collected replicate values
 * with Quantile. The anonymous helpers make an index outside a vector weigh 0 or count as unused,
 * and they turn values that SensorIsDefined rejects into NaN.
 */
#include "checker/checks/Bootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checker/checks/SensorEstimates.h"

namespace {

// Marks a band or result that has no value.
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

// Each of the pool.size() draws maps a 32-bit output to a pool slot by (x·size)>>32, which always
// stays below size: with size 10 and x = 2^31 the slot is 5. Pool entries outside [0, points) are
// drawn but add no weight. A negative points gives an empty vector, and an empty pool leaves every
// weight at 0.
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

// Takes values by copy and sorts them. With {1, 2, 3, 4} and p = 0.5: h = 1.5, low = 1, and the
// result is 2 + 0.5·(3 − 2) = 2.5. At p = 1 the position is the last element, which is returned as
// it is.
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

// Both estimates below take several bands' sums side by side: each band's
// sum is still taken in the order of the plain estimates (point, then
// excitation or partner point), so the results are the same to the last bit,
// but the bands' sums no longer wait for one another. A run makes a thousand
// replicates per step.

void WeightedEnergy(const CTargetEnergy& t, const std::vector<int>& use,
                    const std::vector<int>& weight, std::vector<double>& out) {
    // Bands at or below zero leave out empty.
    const std::size_t bands = std::size_t(std::max(t.m_nBands, 0));
    out.assign(bands, 0.0);
    std::vector<bool> any(bands, false);
    std::vector<std::pair<std::size_t, double>> points; // (j, weight)
    // A response point enters only with use[j] == 1 and a nonzero weight.
    for (int j = 0; j < t.m_nResponsePoints; ++j)
        if (j < int(use.size()) && use[std::size_t(j)] == 1 && Weight(weight, j) != 0)
            points.emplace_back(std::size_t(j), double(Weight(weight, j)));
    // Every excitation point counts when the target is self-excited; otherwise only the flagged
    // ones count.
    std::vector<std::size_t> excitation;
    for (int k = 0; k < t.m_nExcitationPoints; ++k)
        if (t.m_bSelfExcited || Used(t.m_excitationFlags, k))
            excitation.push_back(std::size_t(k));
    // The divisor is the sum of weights times the number of excitations: weights 2 and 1 over 3
    // excitations give 9.
    double count = 0;
    for (const auto& [j, w] : points)
        for (std::size_t n = 0; n < excitation.size(); ++n)
            count += w;
    // In each experiment's vector, band b, response point j and excitation k sit at b·stride +
    // j·nExcitation + k.
    const std::size_t stride =
        std::size_t(t.m_nResponsePoints) * std::size_t(t.m_nExcitationPoints);
    std::vector<double> sum(bands);
    for (std::size_t e = 0; e < t.m_values.size(); ++e) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const double* values = t.m_values[e].data();
        for (const auto& [j, w] : points) {
            const double* v = values + j * std::size_t(t.m_nExcitationPoints);
            // Four bands at a time, each over its contiguous excitation
            // values: four sums that do not wait for one another.
            std::size_t b = 0;
            for (; b + 4 <= bands; b += 4) {
                const double* v0 = v + b * stride;
                const double* v1 = v0 + stride;
                const double* v2 = v1 + stride;
                const double* v3 = v2 + stride;
                double s0 = sum[b], s1 = sum[b + 1], s2 = sum[b + 2], s3 = sum[b + 3];
                for (std::size_t k : excitation) {
                    s0 += w * v0[k];
                    s1 += w * v1[k];
                    s2 += w * v2[k];
                    s3 += w * v3[k];
                }
                sum[b] = s0;
                sum[b + 1] = s1;
                sum[b + 2] = s2;
                sum[b + 3] = s3;
            }
            for (; b < bands; ++b) {
                const double* vb = v + b * stride;
                double sb = sum[b];
                for (std::size_t k : excitation)
                    sb += w * vb[k];
                sum[b] = sb;
            }
        }
        // Each experiment adds mean² · mass to its band. An experiment whose value is undefined is
        // skipped for that band only.
        for (std::size_t b = 0; b < bands; ++b) {
            const double mean = count > 0 ? sum[b] / count : kUndefined;
            const double energy = Defined(mean * mean * t.m_dMass);
            if (SensorIsDefined(energy)) {
                out[b] += energy;
                any[b] = true;
            }
        }
    }
    // A band that no experiment could fill becomes NaN, not 0.
    for (std::size_t b = 0; b < bands; ++b)
        if (!any[b])
            out[b] = kUndefined;
}

void WeightedER(const CTargetER& t, const std::vector<int>& use, const std::vector<int>& weight,
                std::vector<double>& out) {
    // Starts every band at NaN, so bands beyond the transfer's own band count keep NaN.
    out.assign(std::size_t(std::max(t.m_nBands, 0)), kUndefined);
    const CPairTransfer& v = t.m_transfer;
    // The first r columns of each row are the panel's points and the remaining q are cavity
    // points. Row k starts at k·nCols, and band b adds b·stride.
    const int r = v.nRows;
    const int q = v.nCols - r;
    const std::size_t bands = std::size_t(std::max(std::min(t.m_nBands, v.nBands), 0));
    const std::size_t stride = std::size_t(v.nRows) * std::size_t(v.nCols);
    std::vector<double> self(bands, 0.0), cross(bands, 0.0);
    double selfCount = 0, crossCount = 0;
    for (int k = 0; k < r; ++k) {
        if (!Used(use, k) || Weight(weight, k) == 0)
            continue;
        const double wk = Weight(weight, k);
        const double* row = v.values.data() + std::size_t(k) * std::size_t(v.nCols);
        // The ordered pair (k, j) weighs wk·wj, so weights 2 and 3 give 6. Because j ≠ k, a point
        // drawn twice is never paired with itself.
        for (int j = 0; j < r; ++j)
            if (j != k && Used(use, j) && Weight(weight, j) > 0) {
                const double w = wk * Weight(weight, j);
                for (std::size_t b = 0; b < bands; ++b)
                    self[b] += w * row[b * stride + std::size_t(j)];
                selfCount += w;
            }
        // Every cavity column counts for point k with weight wk; use flags are not consulted for
        // cavity columns.
        for (int p = 0; p < q; ++p) {
            for (std::size_t b = 0; b < bands; ++b)
                cross[b] += wk * row[b * stride + std::size_t(r + p)];
            crossCount += wk;
        }
    }
    for (std::size_t b = 0; b < bands; ++b) {
        const double vbar = selfCount > 0 ? self[b] / selfCount : kUndefined;
        const double ubar = crossCount > 0 ? cross[b] / crossCount : kUndefined;
        // A zero count leaves a mean at NaN, which carries into the ratio. Defined turns a
        // rejected result into NaN.
        out[b] = Defined(ubar * ubar * t.m_dVolume * kSensorAirK / (vbar * vbar * t.m_dMass));
    }
}
