// The calibration estimate on SEA systems built here: loss factors chosen
// reciprocal, energies solved from the power balance, and a planted gain on
// some subsystems' energies that the estimate must find.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "checker/checks/Calibration.h"
#include "checker/checks/ConsistencySheet.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

/// A system of n subsystems over `bands` one-third-octave bands from
/// 125 Hz: modal densities, damping and coupling loss factors (those of
/// unjoined pairs 0), reciprocal through the densities.
struct System {
    int n = 0;
    std::vector<double> centres;
    std::vector<std::vector<double>> density;          // [i][b]
    std::vector<std::vector<std::vector<double>>> eta; // [b][i][j], i -> j
    std::vector<std::vector<double>> damping;          // [i][b]
};

System MakeSystem(int n, int bands, const std::vector<std::pair<int, int>>& joints, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    System s;
    s.n = n;
    for (int b = 0; b < bands; ++b)
        s.centres.push_back(125.0 * std::pow(2.0, b / 3.0));
    s.density.assign(std::size_t(n), std::vector<double>(std::size_t(bands)));
    s.damping.assign(std::size_t(n), std::vector<double>(std::size_t(bands)));
    for (int i = 0; i < n; ++i) {
        const double base = 0.05 + unit(rng);
        const double loss = 0.01 + 0.03 * unit(rng);
        for (int b = 0; b < bands; ++b) {
            s.density[std::size_t(i)][std::size_t(b)] =
                base * (i % 2 ? 1.0 : s.centres[std::size_t(b)] / 125.0); // plates and rooms
            s.damping[std::size_t(i)][std::size_t(b)] = loss;
        }
    }
    s.eta.assign(std::size_t(bands), std::vector<std::vector<double>>(
                                         std::size_t(n), std::vector<double>(std::size_t(n))));
    for (const auto& [i, j] : joints) {
        const double level = 0.002 + 0.01 * unit(rng);
        for (int b = 0; b < bands; ++b) {
            const double forward = level * std::pow(1000.0 / s.centres[std::size_t(b)], 0.5);
            s.eta[std::size_t(b)][std::size_t(i)][std::size_t(j)] = forward;
            s.eta[std::size_t(b)][std::size_t(j)][std::size_t(i)] =
                s.density[std::size_t(i)][std::size_t(b)] * forward /
                s.density[std::size_t(j)][std::size_t(b)];
        }
    }
    return s;
}

/// Energies per unit input power, each subsystem's scaled by its gain in
/// dB, with log-normal noise of `noiseDb` (one sigma).
CCalibrationInput Measure(const System& s, const std::vector<double>& gainDb, double noiseDb,
                          unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    CCalibrationInput in;
    for (int i = 0; i < s.n; ++i)
        in.names.push_back("S" + std::to_string(i));
    in.centres = s.centres;
    in.modalDensity = s.density;
    for (std::size_t b = 0; b < s.centres.size(); ++b) {
        Eigen::MatrixXd l = Eigen::MatrixXd::Zero(s.n, s.n);
        for (int i = 0; i < s.n; ++i) {
            l(i, i) += s.damping[std::size_t(i)][b];
            for (int j = 0; j < s.n; ++j) {
                l(i, i) += s.eta[b][std::size_t(i)][std::size_t(j)];
                if (j != i)
                    l(j, i) -= s.eta[b][std::size_t(i)][std::size_t(j)];
            }
        }
        l *= 2 * kPi * s.centres[b];
        Eigen::MatrixXd e = l.inverse();
        for (int i = 0; i < s.n; ++i)
            for (int k = 0; k < s.n; ++k)
                e(i, k) *= std::pow(10.0, (gainDb[std::size_t(i)] + noiseDb * gauss(rng)) / 10);
        in.energy.push_back(e);
    }
    return in;
}

const std::vector<std::pair<int, int>> kChain = {{0, 1}, {1, 2}, {2, 3}, {3, 4},
                                                 {0, 2}, {1, 3}, {2, 4}, {0, 4}};

TEST(AbsoluteCouplingLossFactors, AreTheModelsOwnWithoutNoise) {
    const System s = MakeSystem(5, 4, kChain, 1);
    const CCalibrationInput in = Measure(s, std::vector<double>(5, 0.0), 0.0, 1);
    for (std::size_t b = 0; b < s.centres.size(); ++b) {
        const Eigen::MatrixXd eta = AbsoluteCouplingLossFactors(in.energy[b], s.centres[b]);
        ASSERT_EQ(eta.rows(), 5);
        for (int i = 0; i < 5; ++i) {
            double total = s.damping[std::size_t(i)][b];
            for (int j = 0; j < 5; ++j)
                if (i != j) {
                    EXPECT_NEAR(eta(i, j), s.eta[b][std::size_t(i)][std::size_t(j)], 1e-12)
                        << i << "->" << j;
                    total += s.eta[b][std::size_t(i)][std::size_t(j)];
                }
            EXPECT_NEAR(eta(i, i), total, 1e-12) << i;
        }
    }
    // A singular or broken matrix gives nothing, never garbage.
    EXPECT_EQ(AbsoluteCouplingLossFactors(Eigen::MatrixXd::Ones(3, 3), 100).size(), 0);
    Eigen::MatrixXd nan = Eigen::MatrixXd::Identity(2, 2);
    nan(0, 1) = std::nan("");
    EXPECT_EQ(AbsoluteCouplingLossFactors(nan, 100).size(), 0);
}

TEST(Calibration, FindsPlantedOffsetsAgainstTheMedianSubsystem) {
    const System s = MakeSystem(5, 8, kChain, 2);
    struct Case {
        std::vector<double> planted; // dB; their median is 0
        double noiseDb;
        double tolerance;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0.0, 1e-9},
        {{0, 0, 6, 0, -4}, 0.0, 1e-9},
        {{2, 0, 6, -1, -4}, 0.0, 1e-9},
        {{0, 0, 6, 0, 0}, 0.3, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "noise " << c.noiseDb << ", S2 " << c.planted[2]);
        const CCalibrationResult r = EstimateCalibration(Measure(s, c.planted, c.noiseDb, 3));
        EXPECT_EQ(r.bandsUsed, 8);
        EXPECT_EQ(r.groups, 1);
        EXPECT_EQ(r.pairs.size(), kChain.size());
        ASSERT_EQ(r.offsetDb.size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(r.offsetDb[std::size_t(i)], c.planted[std::size_t(i)], c.tolerance) << i;
    }
}

TEST(Calibration, LeavesOutWhatCannotBeLinked) {
    // S0-S1-S2 joined, S3-S4 joined, no path between the two sets; S4 has
    // no modal density, so S3 is in no pair either.
    const System s = MakeSystem(5, 6, {{0, 1}, {1, 2}, {3, 4}}, 4);
    CCalibrationInput in = Measure(s, {0, 3, 0, 0, 2}, 0.0, 5);
    in.modalDensity[4].clear();
    const CCalibrationResult r = EstimateCalibration(in);
    EXPECT_EQ(r.groups, 1);
    EXPECT_NEAR(r.offsetDb[1], 3.0, 1e-9);
    EXPECT_NEAR(r.offsetDb[0], 0.0, 1e-9);
    EXPECT_TRUE(std::isnan(r.offsetDb[3]));
    EXPECT_TRUE(std::isnan(r.offsetDb[4]));

    // With densities, the two sets are fitted each about its own median.
    in.modalDensity[4] = s.density[4];
    const CCalibrationResult two = EstimateCalibration(in);
    EXPECT_EQ(two.groups, 2);
    EXPECT_NEAR(two.offsetDb[1], 3.0, 1e-9);
    EXPECT_NEAR(two.offsetDb[3], -1.0, 1e-9); // S4 2 dB above S3, about their mean
    EXPECT_NEAR(two.offsetDb[4], 1.0, 1e-9);

    // A band whose matrix is singular is skipped, not fatal.
    in.energy[2] = Eigen::MatrixXd::Ones(5, 5);
    EXPECT_EQ(EstimateCalibration(in).bandsUsed, 5);
}

TEST(Calibration, MedianAndBandWidths) {
    EXPECT_TRUE(std::isnan(Median({})));
    EXPECT_DOUBLE_EQ(Median({3, -1, 2}), 2);
    EXPECT_DOUBLE_EQ(Median({4, 1, 3, 2}), 2.5);

    // Exact one-third octaves: Δf = f·(2^(1/6) − 2^(−1/6)), the ends too;
    // octaves likewise with 2^(±1/2).
    const double third = std::pow(2.0, 1.0 / 6) - std::pow(2.0, -1.0 / 6);
    std::vector<double> centres;
    for (int k = -2; k <= 2; ++k)
        centres.push_back(1000 * std::pow(2.0, k / 3.0));
    const std::vector<double> widths = BandWidths(centres);
    for (std::size_t b = 0; b < centres.size(); ++b)
        EXPECT_NEAR(widths[b], centres[b] * third, 1e-9);
    // Nominal centres count as the exact fractions they stand for.
    EXPECT_NEAR(BandWidths({100, 125, 160})[1], 125 * third, 1e-9);
    EXPECT_NEAR(BandWidths({500, 1000})[1], 1000 * (std::sqrt(2.0) - std::sqrt(0.5)), 1e-9);
    EXPECT_NEAR(BandWidths({100})[0], 100 * third, 1e-12);
    // A user's list: edges at the geometric means, the ends mirrored.
    const std::vector<double> user = BandWidths({100, 150, 300});
    EXPECT_NEAR(user[1], std::sqrt(150.0 * 300) - std::sqrt(100.0 * 150), 1e-9);
    EXPECT_NEAR(user[0], std::sqrt(100.0 * 150) - 100 * 100 / std::sqrt(100.0 * 150), 1e-9);
}

} // namespace
