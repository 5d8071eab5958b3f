// The physics of the stand-in host: the demo vehicle's SEA solution and the
// experimental SEA behind "CalcMultiExpERs", checked against physical laws
// and an independent dense computation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calcbase/testsupport/EnergyRatioOracle.h"
#include "servers/host/ExperimentalSea.h"
#include "servers/host/VibrixProject.h"

namespace {

using vibrix::Project;

/// The noise-free demo vehicle with few points (the ratios do not depend
/// on them).
const Project& CleanDemo() {
    static const Project demo = [] {
        vibrix::DemoOptions o;
        o.pointsMin = 2;
        o.pointsMax = 3;
        o.micsMin = 2;
        o.micsMax = 2;
        o.scatterDb = 0;
        o.noiseDb = 0;
        return vibrix::MakeDemo(o);
    }();
    return demo;
}

/// Mean measured ER(k -> i) per band; empty when not measured.
std::vector<double> Measured(const Project& p, int k, int i) {
    std::vector<double> sum;
    int count = 0;
    for (const auto& x : p.experiments) {
        if (x.excited != k || x.response != i)
            continue;
        sum.resize(x.energyRatio.size());
        for (std::size_t b = 0; b < sum.size(); ++b)
            sum[b] += x.energyRatio[b];
        ++count;
    }
    for (double& v : sum)
        v /= count;
    return sum;
}

std::vector<Eigen::MatrixXd> MeasuredMatrices(const Project& p, const std::vector<int>& system) {
    const std::size_t bands = p.BandCentres().size();
    const Eigen::Index n = Eigen::Index(system.size());
    std::vector<Eigen::MatrixXd> r(bands, Eigen::MatrixXd::Identity(n, n));
    for (Eigen::Index k = 0; k < n; ++k)
        for (Eigen::Index i = 0; i < n; ++i) {
            if (i == k)
                continue;
            const auto m = Measured(p, system[k], system[i]);
            for (std::size_t b = 0; b < m.size(); ++b)
                r[b](i, k) = m[b];
        }
    return r;
}

void ExpectNear(double expected, double actual, const std::string& where) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1e-300, std::fabs(expected))) << where;
}

} // namespace

TEST(TheDemoVehicle, BalancesInputPowerWithDissipatedPowerInEveryBand) {
    const Project& p = CleanDemo();
    const auto centres = p.BandCentres();
    for (int driven : {0, int(p.subsystems.size()) - 1}) {
        const auto e = vibrix::SolveEnergies(p, driven);
        for (std::size_t b = 0; b < centres.size(); ++b) {
            double dissipated = 0;
            for (std::size_t s = 0; s < p.subsystems.size(); ++s) {
                EXPECT_GT(e[s][b], 0.0);
                dissipated += 2 * M_PI * centres[b] * p.model->dampingLossFactor[s][b] * e[s][b];
            }
            EXPECT_NEAR(dissipated, 1.0, 1e-9) << "band " << centres[b];
        }
    }
}

TEST(TheDemoVehicle, HasReciprocalCouplingAndDampingOfOneToFivePercent) {
    const Project& p = CleanDemo();
    const auto& m = *p.model;
    for (const auto& c : m.couplingLossFactor) {
        for (const auto& back : m.couplingLossFactor) {
            if (back.from != c.to || back.to != c.from)
                continue;
            for (std::size_t b = 0; b < c.values.size(); ++b) {
                EXPECT_NEAR(m.modalDensity[c.from][b] * c.values[b],
                            m.modalDensity[c.to][b] * back.values[b],
                            1e-12 * m.modalDensity[c.from][b] * c.values[b]);
            }
        }
    }
    for (const auto& dlf : m.dampingLossFactor)
        for (double eta : dlf) {
            EXPECT_GE(eta, 0.01);
            EXPECT_LE(eta, 0.05);
        }
}

TEST(NoiseFreeMeasurements, HaveEveryReciprocityProductBelowOne) {
    const Project& p = CleanDemo();
    int products = 0;
    for (const auto& x : p.experiments) {
        const auto forward = Measured(p, x.excited, x.response);
        const auto backward = Measured(p, x.response, x.excited);
        ASSERT_FALSE(backward.empty());
        for (std::size_t b = 0; b < forward.size(); ++b, ++products)
            EXPECT_LT(forward[b] * backward[b], 1.0);
    }
    EXPECT_GT(products, 0);
}

TEST(NoiseFreeMeasurements, GiveTheStoredRatioFromTheTransferValues) {
    // Energy of a structure is mass times mean-square velocity, of a cavity
    // volume over ρc² times mean-square pressure.
    const Project& p = CleanDemo();
    const double k = 1.0 / (1.21 * 343.0 * 343.0);
    for (const auto& x : p.experiments) {
        const auto& a = p.subsystems[x.excited];
        const auto& b = p.subsystems[x.response];
        for (std::size_t band = 0; band < x.velocity.size(); ++band) {
            const double own = x.velocity[band][0][0], far = x.velocity[band][0][x.pointsExcited];
            const double wa = a.cavity ? a.size * k : a.size, wb = b.cavity ? b.size * k : b.size;
            ExpectNear(x.energyRatio[band], far * far * wb / (own * own * wa), "transfer values");
        }
    }
}

TEST(ExperimentalSea, OverTheWholeModelReturnsTheMeasuredRatios) {
    const Project& p = CleanDemo();
    std::vector<int> all;
    for (std::size_t s = 0; s < p.subsystems.size(); ++s)
        all.push_back(int(s));
    const auto r = MeasuredMatrices(p, all);
    const auto er = vibrix::ModelEnergyRatios(
        r, [&](int a, int b) { return p.IsJunction(a, b); }, p.BandCentres());
    ASSERT_EQ(er.size(), r.size());
    for (std::size_t b = 0; b < r.size(); ++b)
        for (Eigen::Index i = 0; i < r[b].rows(); ++i)
            for (Eigen::Index k = 0; k < r[b].cols(); ++k)
                ExpectNear(r[b](i, k), er[b](i, k),
                           "band " + std::to_string(b) + " " + std::to_string(k) + "->" +
                               std::to_string(i));
}

TEST(ExperimentalSea, OverASubsetMatchesAnIndependentDenseComputation) {
    const Project& p = CleanDemo();
    const std::vector<int> subset = {p.IndexOf("Dash"), p.IndexOf("FloorFront"), p.IndexOf("Roof"),
                                     p.IndexOf("Cabin")};
    const auto r = MeasuredMatrices(p, subset);
    auto joined = [&](int a, int b) { return p.IsJunction(subset[a], subset[b]); };
    const auto er = vibrix::ModelEnergyRatios(r, joined, p.BandCentres());
    const std::size_t n = subset.size();
    for (std::size_t b = 0; b < r.size(); ++b) {
        testsupport::DenseMatrix rr(n, std::vector<double>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < n; ++k)
                rr[i][k] = r[b](Eigen::Index(i), Eigen::Index(k));
        const auto oracle = testsupport::PrunedEnergyRatios(
            rr, [&](std::size_t k, std::size_t j) { return joined(int(k), int(j)); });
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t i = 0; i < n; ++i)
                ExpectNear(oracle[i][k], er[b](Eigen::Index(i), Eigen::Index(k)),
                           "band " + std::to_string(b));
    }
}

TEST(ExperimentalSea, ShowsNoDirectPathBetweenSubsystemsWithoutAJunction) {
    const Project& p = CleanDemo();
    const int dash = p.IndexOf("Dash"), roof = p.IndexOf("Roof");
    ASSERT_FALSE(p.IsJunction(dash, roof));
    ASSERT_FALSE(Measured(p, dash, roof).empty());
    const auto er = vibrix::ModelEnergyRatios(
        MeasuredMatrices(p, {dash, roof}), [](int, int) { return false; }, p.BandCentres());
    for (const auto& band : er) {
        EXPECT_EQ(band(1, 0), 0.0);
        EXPECT_EQ(band(0, 1), 0.0);
        EXPECT_EQ(band(0, 0), 1.0);
    }
}

TEST(ExperimentalSea, GivesExactZerosBetweenPartsTheKeptJunctionsDoNotJoin) {
    // Six subsystems, all measured with each other (noisy ratios), but the
    // kept junctions join {0, 1, 2} and {3, 4, 5} only, plus one way from 2
    // into the second part: walks from the second part never reach the
    // first. Elimination alone leaves rounding noise in those entries.
    const int n = 6;
    const auto part = [](int s) { return s < 3 ? 0 : 1; };
    const auto joined = [&](int k, int j) { return part(k) == part(j) || (k == 2 && j == 3); };
    std::vector<Eigen::MatrixXd> r;
    std::vector<double> centres;
    for (int b = 0; b < 5; ++b) {
        Eigen::MatrixXd m(n, n);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                m(i, k) = i == k ? 1.0 : 0.01 + 0.07 * std::fabs(std::sin(1.3 * i + 2.9 * k + b));
        r.push_back(m);
        centres.push_back(100.0 * (b + 1));
    }
    const auto er = vibrix::ModelEnergyRatios(r, joined, centres);
    for (std::size_t b = 0; b < er.size(); ++b)
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) {
                // ER(k -> i) needs a walk i -> k along M''s entries.
                const bool reachable = part(i) == part(k) || part(i) == 0;
                SCOPED_TRACE("band " + std::to_string(b) + " " + std::to_string(k) + "->" +
                             std::to_string(i));
                if (!reachable) {
                    EXPECT_EQ(er[b](i, k), 0.0);
                }
                if (i == k) {
                    EXPECT_EQ(er[b](i, k), 1.0);
                }
            }
}

TEST(ExperimentalSea, RefusesASingularBandNamingIt) {
    Eigen::MatrixXd good(2, 2), bad(2, 2);
    good << 1, 0.1, 0.2, 1;
    bad << 1, 1, 1, 1;
    try {
        vibrix::ModelEnergyRatios({good, bad}, [](int, int) { return true; }, {100.0, 125.0});
        FAIL() << "a singular band was accepted";
    } catch (const vibrix::ProjectError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "band 125 Hz: the matrix of measured energy ratios is singular");
    }
}
