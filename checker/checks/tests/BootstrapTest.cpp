// The bootstrap of the sheet "Confidence": its draws recomputed here from the
// generator's raw outputs, its weighted estimates against the check's own
// (all weights 1) and against a direct evaluation over the drawn multiset.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "checker/checks/Bootstrap.h"
#include "checker/checks/SensorEstimates.h"
#include "checker/document/TrovSettings.h"

namespace {

// Bands in every transfer table built here and passed to the estimators, so each estimate has
// three entries.
constexpr int kBands = 3;

/// Pairs and masses in memory, values in [0.5, 2).
class CTableData : public ISensorData {
public:
    // Returns the table added for (a, b, n), or null when none was.
    std::shared_ptr<const CPairTransfer> Velocity(const CString& a, const CString& b,
                                                  int n) override {
        auto it = pairs.find({a.str(), b.str(), n});
        return it == pairs.end() ? nullptr : it->second;
    }
    // Always fails: this data source holds no response energies.
    bool ResponseEnergy(const CString&, const CString&, int, std::vector<double>&) override {
        return false;
    }
    // Accepts no writes; these tests only read estimates.
    bool WriteEnergyRatio(const CString&, const CString&, int,
                          const std::vector<double>&) override {
        return false;
    }
    // Every mass is 2.0 and every volume 3.2; the expected formulas in
    // WeightsCountADrawnPointAsOftenAsItWasDrawn use these same numbers.
    double PlateMass(const CString&) override { return 2.0; }
    double CavityVolume(const CString&) override { return 3.2; }

    // Stores a table with r rows and r + q columns per band, filled with kBands·r·(r + q) uniform
    // values; r = 4, q = 2 gives 3·4·6 = 72. The seed is pairs.size()·131 + 7, so the first table
    // uses 7 and the second 138: tables differ, yet reruns repeat. The returned reference stays
    // valid while the map keeps this entry; a later Add with the same key replaces it.
    const CPairTransfer& Add(const std::string& a, const std::string& b, int n, int r, int q) {
        auto t = std::make_shared<CPairTransfer>();
        t->nBands = kBands;
        t->nRows = r;
        t->nCols = r + q;
        std::mt19937 gen(unsigned(pairs.size() * 131 + 7));
        std::uniform_real_distribution<double> dist(0.5, 2.0);
        for (int i = 0; i < kBands * r * (r + q); ++i)
            t->values.push_back(dist(gen));
        pairs[{a, b, n}] = t;
        return *t;
    }
    // Keyed by (first name, second name, index), as Velocity looks them up.
    std::map<std::tuple<std::string, std::string, int>, std::shared_ptr<CPairTransfer>> pairs;
};

// Fixture with a sensor setting over the subsystems "T" and "X" and the target "Cab"; tests
// evaluate "T" and add the pairs T→Cab and X→T under index 1.
class ABootstrap : public ::testing::Test {
protected:
    ABootstrap() : m_setting(nullptr, " 1", &Names(), "Cab") {
        // "X" is the default rim subsystem with first rim entry "1", the index of the X→T pair the
        // tests add.
        m_setting.m_strDefaultRimSubsystem = "X";
        m_setting.m_defaultRimTable[0] = "1";
    }
    // A function-local static, so the list whose address goes to m_setting outlives every fixture
    // and is filled only on the first call.
    static const CStringList& Names() {
        static CStringList names;
        if (names.IsEmpty())
            for (const char* n : {"T", "X"})
                names.AddTail(n);
        return names;
    }
    CTrovSensorSetting m_setting;
    CTableData m_data;
};

// Equality that also counts two NaNs as equal, since a band without usable points gives NaN.
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Replays BootstrapWeights with a second generator of the same seed: each draw takes one raw
// 32-bit output x and picks pool[(x·size) >> 32], so x = 2^31 with four entries picks index 2,
// point 3. Fifty replicates in a row also check that no extra outputs are consumed.
TEST(BootstrapDraws, AreTheGeneratorsOutputsScaledToThePool) {
    const std::vector<int> pool = {0, 2, 3, 6};
    std::mt19937 rng(kBootstrapSeed), again(kBootstrapSeed);
    for (int r = 0; r < 50; ++r) {
        const std::vector<int> w = BootstrapWeights(8, pool, rng);
        std::vector<int> expected(8, 0);
        for (std::size_t d = 0; d < pool.size(); ++d) {
            const unsigned long long x = again();
            ++expected[pool[std::size_t((x * pool.size()) >> 32)]];
        }
        ASSERT_EQ(w, expected) << "replicate " << r;
    }
    std::mt19937 none(1);
    // An empty pool draws nothing: one zero weight per point.
    EXPECT_EQ(BootstrapWeights(3, {}, none), std::vector<int>(3, 0));
}

// Interpolates at position p·(n − 1) of the sorted values: for {1, 2, 3, 4}, p = 0.05 gives 0.15,
// so 1.15, and p = 0.95 gives 2.85, so 3.85. Empty input gives NaN; one value is every quantile.
TEST(BootstrapQuantiles, InterpolateBetweenOrderStatistics) {
    EXPECT_TRUE(std::isnan(Quantile({}, 0.5)));
    EXPECT_DOUBLE_EQ(Quantile({7}, 0.05), 7);
    EXPECT_DOUBLE_EQ(Quantile({4, 1, 3, 2}, 0.05), 1.15);
    EXPECT_DOUBLE_EQ(Quantile({4, 1, 3, 2}, 0.95), 3.85);
    EXPECT_DOUBLE_EQ(Quantile({4, 1, 3, 2}, 1.0), 4);
}

// With every weight 1 the weighted estimates must equal ComputeER and ComputeEnergy, for use
// vectors with all points, with 0 and 2 entries, and with one point.
TEST_F(ABootstrap, UnitWeightsGiveTheChecksOwnEstimates) {
    CSSSetting& t = *m_setting.FindSubsystem("T");
    // T has 4 points and 2 cavity columns; X→T has 2 rows and T's 4 points in the columns after
    // them.
    m_data.Add("T", "Cab", 1, 4, 2);
    m_data.Add("X", "T", 1, 2, 4);
    const CTargetER er(m_setting, t, m_data, kBands);
    const CTargetEnergy energy(m_setting, t, m_data, kBands);
    for (const std::vector<int>& set : {std::vector<int>{1, 1, 1, 1}, std::vector<int>{0, 1, 2, 1},
                                        std::vector<int>{0, 0, 1, 0}}) {
        std::vector<double> own, weighted;
        er.ComputeER(set, own);
        WeightedER(er, set, std::vector<int>(4, 1), weighted);
        for (int b = 0; b < kBands; ++b)
            EXPECT_TRUE(Same(own[std::size_t(b)], weighted[std::size_t(b)])) << b;
        energy.ComputeEnergy(set, own);
        WeightedEnergy(energy, set, std::vector<int>(4, 1), weighted);
        for (int b = 0; b < kBands; ++b)
            EXPECT_TRUE(Same(own[std::size_t(b)], weighted[std::size_t(b)])) << b;
    }
}

TEST_F(ABootstrap, WeightsCountADrawnPointAsOftenAsItWasDrawn) {
    CSSSetting& t = *m_setting.FindSubsystem("T");
    // T has 3 points and cavity columns 3 and 4; X→T has 2 rows and T's points in columns 2 to 4.
    const CPairTransfer& toCavity = m_data.Add("T", "Cab", 1, 3, 2);
    const CPairTransfer& rim = m_data.Add("X", "T", 1, 2, 3);
    const CTargetER er(m_setting, t, m_data, kBands);
    const CTargetEnergy energy(m_setting, t, m_data, kBands);
    // The resample {0, 0, 2}: point 0 twice, point 1 not at all.
    const std::vector<int> drawn = {0, 0, 2}, weight = {2, 0, 1}, use = {1, 1, 1};
    std::vector<double> outER, outE;
    WeightedER(er, use, weight, outER);
    WeightedEnergy(energy, use, weight, outE);
    for (int b = 0; b < kBands; ++b) {
        // Over the drawn multiset: pairs of draws of different points, and
        // every draw to every cavity point.
        double self = 0, cross = 0, tsum = 0;
        int nSelf = 0, nCross = 0, nT = 0;
        for (int k : drawn) {
            for (int j : drawn)
                if (j != k) {
                    self += toCavity.At(b, k, j);
                    ++nSelf;
                }
            for (int q = 0; q < 2; ++q) {
                cross += toCavity.At(b, k, 3 + q);
                ++nCross;
            }
            for (int x = 0; x < 2; ++x) {
                tsum += rim.At(b, x, 2 + k);
                ++nT;
            }
        }
        // ER is ū²·3.2·kSensorAirK / (v̄²·2.0) and energy t̄²·2.0, each to a relative 1e-12.
        const double v = self / nSelf, u = cross / nCross, tbar = tsum / nT;
        EXPECT_NEAR(outER[std::size_t(b)], u * u * 3.2 * kSensorAirK / (v * v * 2.0),
                    1e-12 * outER[std::size_t(b)]);
        EXPECT_NEAR(outE[std::size_t(b)], tbar * tbar * 2.0, 1e-12 * outE[std::size_t(b)]);
    }
}

} // namespace

namespace {

// The weighted estimates as first written, band by band outermost: the
// sums of the check must be taken in this order to give the same bits.
void PlainWeightedEnergy(const CTargetEnergy& t, const std::vector<int>& use,
                         const std::vector<int>& weight, std::vector<double>& out) {
    // A point past the end of the weight vector weighs 0 and drops out.
    const auto w = [&](int j) { return j < int(weight.size()) ? weight[std::size_t(j)] : 0; };
    // any records whether a band got a finite term from some entry of m_values; bands with none
    // become NaN after the loop.
    out.assign(std::size_t(t.m_nBands), 0.0);
    std::vector<bool> any(std::size_t(t.m_nBands), false);
    for (std::size_t e = 0; e < t.m_values.size(); ++e)
        for (int b = 0; b < t.m_nBands; ++b) {
            double sum = 0, count = 0;
            // A response point counts only when its use entry is exactly 1 and its weight is not
            // 0; an excitation point only when self-excited or its flag is positive.
            for (int j = 0; j < t.m_nResponsePoints; ++j) {
                if (j >= int(use.size()) || use[std::size_t(j)] != 1 || w(j) == 0)
                    continue;
                for (int k = 0; k < t.m_nExcitationPoints; ++k)
                    if (t.m_bSelfExcited || (k < int(t.m_excitationFlags.size()) &&
                                             t.m_excitationFlags[std::size_t(k)] > 0)) {
                        // Values are band-major: ((b·response points + j)·excitation points + k);
                        // with 4 and 3 points, b = 1, j = 2, k = 0 gives 18. Term and count are
                        // both scaled by the weight, so a point drawn twice counts twice in the
                        // mean.
                        sum += double(w(j)) *
                               t.m_values[e][(std::size_t(b) * std::size_t(t.m_nResponsePoints) +
                                              std::size_t(j)) *
                                                 std::size_t(t.m_nExcitationPoints) +
                                             std::size_t(k)];
                        count += double(w(j));
                    }
            }
            // No weighted term leaves the mean NaN, and a non-finite energy is skipped rather than
            // added to the band's sum.
            const double mean = count > 0 ? sum / count : std::nan("");
            const double energy = mean * mean * t.m_dMass;
            if (std::isfinite(energy)) {
                out[std::size_t(b)] += energy;
                any[std::size_t(b)] = true;
            }
        }
    for (int b = 0; b < t.m_nBands; ++b)
        if (!any[std::size_t(b)])
            out[std::size_t(b)] = std::nan("");
}

// Unlike the energy, any positive use entry counts here, so the 2 in {0, 1, 2, 1} is used.
void PlainWeightedER(const CTargetER& t, const std::vector<int>& use,
                     const std::vector<int>& weight, std::vector<double>& out) {
    const auto w = [&](int j) { return j < int(weight.size()) ? weight[std::size_t(j)] : 0; };
    const auto used = [&](int j) { return j < int(use.size()) && use[std::size_t(j)] > 0; };
    out.assign(std::size_t(t.m_nBands), std::nan(""));
    const CPairTransfer& v = t.m_transfer;
    const int r = v.nRows, q = v.nCols - r;
    // Bands past either the requested count or the table's stay NaN.
    for (int b = 0; b < t.m_nBands && b < v.nBands; ++b) {
        double self = 0, selfCount = 0, cross = 0, crossCount = 0;
        for (int k = 0; k < r; ++k) {
            if (!used(k) || w(k) == 0)
                continue;
            const double wk = w(k);
            // Self terms weigh each ordered pair of distinct points by wk·wj; cavity terms by wk
            // alone, once per cavity column.
            for (int j = 0; j < r; ++j)
                if (j != k && used(j) && w(j) > 0) {
                    self += wk * w(j) * v.At(b, k, j);
                    selfCount += wk * w(j);
                }
            for (int p = 0; p < q; ++p) {
                cross += wk * v.At(b, k, r + p);
                crossCount += wk;
            }
        }
        // Empty sums give NaN means; any non-finite ER, e.g. from v̄ = 0, is stored as NaN.
        const double vbar = selfCount > 0 ? self / selfCount : std::nan("");
        const double ubar = crossCount > 0 ? cross / crossCount : std::nan("");
        const double er = ubar * ubar * t.m_dVolume * kSensorAirK / (vbar * vbar * t.m_dMass);
        out[std::size_t(b)] = std::isfinite(er) ? er : std::nan("");
    }
}

} // namespace

// Compares the check's sums with the band-outermost ones over 40 resamples per use vector; the
// generator runs on across use vectors, so each sees different resamples, and {1, 0, 1} leaves
// point 3 unused.
TEST_F(ABootstrap, ResamplesGiveTheBitsOfTheEstimatesTakenBandByBand) {
    CSSSetting& t = *m_setting.FindSubsystem("T");
    m_data.Add("T", "Cab", 1, 4, 3);
    m_data.Add("X", "T", 1, 3, 4);
    const CTargetER er(m_setting, t, m_data, kBands);
    const CTargetEnergy energy(m_setting, t, m_data, kBands);
    std::mt19937 rng(kBootstrapSeed);
    for (const std::vector<int>& use :
         {std::vector<int>{1, 1, 1, 1}, std::vector<int>{0, 1, 2, 1}, std::vector<int>{1, 0, 1}}) {
        for (int r = 0; r < 40; ++r) {
            const std::vector<int> weight = BootstrapWeights(4, {0, 1, 2, 3}, rng);
            std::vector<double> got, expected;
            WeightedER(er, use, weight, got);
            PlainWeightedER(er, use, weight, expected);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t b = 0; b < got.size(); ++b)
                EXPECT_TRUE(Same(got[b], expected[b])) << "ER, replicate " << r << ", band " << b;
            WeightedEnergy(energy, use, weight, got);
            PlainWeightedEnergy(energy, use, weight, expected);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t b = 0; b < got.size(); ++b)
                EXPECT_TRUE(Same(got[b], expected[b]))
                    << "energy, replicate " << r << ", band " << b;
        }
    }
}
