// The physics of the stand-in host: the demo vehicle's SEA solution and the
// experimental SEA behind "CalcMultiExpERs", checked against physical laws
// and an independent dense computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calcbase/testsupport/EnergyRatioOracle.h"
#include "servers/host/ExperimentalSea.h"
#include "servers/host/VibrixProject.h"

namespace {

using vibrix::Project;

constexpr double kPi = 3.14159265358979323846;

/// The noise-free demo vehicle without planted faults, with few points (the
/// ratios do not depend on them).
const Project& CleanDemo() {
    static const Project demo = [] {
        vibrix::DemoOptions o;
        o.clean = true;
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

/// The demo as `make-demo` makes it by default, faults included, and the
/// same without them: the seed is the same, so only the faults differ.
const Project& DefaultDemo() {
    static const Project demo = vibrix::MakeDemo(vibrix::DemoOptions{});
    return demo;
}
const Project& DefaultCleanDemo() {
    static const Project demo = [] {
        vibrix::DemoOptions o;
        o.clean = true;
        return vibrix::MakeDemo(o);
    }();
    return demo;
}

/// Loss factor of coupling from -> to per band; empty when the model has none.
std::vector<double> Coupling(const Project& p, int from, int to) {
    for (const auto& c : p.model->couplingLossFactor)
        if (c.from == from && c.to == to)
            return c.values;
    return {};
}

/// ER(k -> i) = E_i / E_k per band when k is driven, from the model's loss
/// factors by plain Gauss-Jordan (no Eigen): [k][i][band].
std::vector<std::vector<std::vector<double>>> ModelRatios(const Project& p) {
    const std::size_t n = p.subsystems.size(), bands = p.BandCentres().size();
    std::vector<std::vector<std::vector<double>>> er(
        n, std::vector<std::vector<double>>(n, std::vector<double>(bands)));
    for (std::size_t b = 0; b < bands; ++b) {
        testsupport::DenseMatrix l(n, std::vector<double>(n, 0.0));
        for (std::size_t s = 0; s < n; ++s)
            l[s][s] = p.model->dampingLossFactor[s][b];
        for (const auto& c : p.model->couplingLossFactor) {
            l[std::size_t(c.from)][std::size_t(c.from)] += c.values[b];
            l[std::size_t(c.to)][std::size_t(c.from)] -= c.values[b];
        }
        const auto g = testsupport::Invert(l); // energies per unit power, up to ω
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t i = 0; i < n; ++i)
                er[k][i][b] = g[i][k] / g[k][k];
    }
    return er;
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

TEST(TheDemoVehicle, HasReciprocalCouplingAndPlausibleDamping) {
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
    // Panels: bare sheet of 0.3 % up to treated panels of 5 %. The cabin: a
    // reverberation time 2.2 / (f η) of a trimmed car, 0.1 to 0.3 s, so a
    // loss factor falling roughly as 1/f.
    const auto centres = p.BandCentres();
    const int cabin = p.IndexOf("Cabin");
    for (std::size_t s = 0; s < m.dampingLossFactor.size(); ++s)
        for (std::size_t b = 0; b < centres.size(); ++b) {
            const double eta = m.dampingLossFactor[s][b];
            if (int(s) == cabin) {
                EXPECT_GE(2.2 / (centres[b] * eta), 0.1) << centres[b];
                EXPECT_LE(2.2 / (centres[b] * eta), 0.3) << centres[b];
            } else {
                EXPECT_GE(eta, 0.003) << p.subsystems[s].name;
                EXPECT_LE(eta, 0.05) << p.subsystems[s].name;
            }
        }
    const auto& cabinEta = m.dampingLossFactor[std::size_t(cabin)];
    // Over the 50:1 range of the bands 1/f would fall 50 times; flat
    // damping would not fall at all.
    EXPECT_GT(cabinEta.front() / cabinEta.back(), 0.4 * centres.back() / centres.front());
}

// The bounds a car body keeps (docs/host.md), on the default demo.

TEST(TheDefaultDemo, HasTheCabinsCouplingToThePanelsSumBelowHalfInEveryBand) {
    const Project& p = DefaultDemo();
    const int cabin = p.IndexOf("Cabin");
    const auto centres = p.BandCentres();
    for (std::size_t b = 0; b < centres.size(); ++b) {
        double sum = 0;
        for (const auto& c : p.model->couplingLossFactor)
            if (c.from == cabin)
                sum += c.values[b];
        EXPECT_GT(sum, 0.0);
        EXPECT_LT(sum, 0.5) << "band " << centres[b];
    }
}

TEST(TheDefaultDemo, HasSteelPanelsRadiatingWithAnEfficiencyBelowTwoPercentAt100Hz) {
    // σ from the radiation loss factor η = ρc·σ / (ω·ρ_s·h) of each panel.
    const Project& p = DefaultDemo();
    const auto centres = p.BandCentres();
    ASSERT_EQ(centres.front(), 100.0);
    const int cabin = p.IndexOf("Cabin");
    int steel = 0;
    for (const auto& panel : vibrix::DemoPanels()) {
        if (panel.density != 7850)
            continue;
        ++steel;
        const auto eta = Coupling(p, p.IndexOf(panel.name), cabin);
        ASSERT_FALSE(eta.empty()) << panel.name;
        const double sigma =
            eta[0] * 2 * kPi * 100.0 * panel.density * panel.thickness / (1.21 * 343.0);
        EXPECT_LT(sigma, 0.02) << panel.name;
        EXPECT_GT(sigma, 1e-5) << panel.name;
    }
    EXPECT_EQ(steel, 11);
}

TEST(TheDefaultDemo, ChangesPanelToPanelRatiosByAMedianBelowTwoDbWhenTheCabinPathIsCut) {
    // The panels reach each other through the structure: without the cabin's
    // couplings their energy ratios hardly move.
    const Project& p = DefaultDemo();
    Project cut = p;
    const int cabin = p.IndexOf("Cabin");
    std::erase_if(cut.model->couplingLossFactor,
                  [&](const auto& c) { return c.from == cabin || c.to == cabin; });
    const auto with = ModelRatios(p), without = ModelRatios(cut);
    std::vector<double> change;
    for (int k = 0; k < int(p.subsystems.size()); ++k)
        for (int i = 0; i < int(p.subsystems.size()); ++i)
            if (i != k && i != cabin && k != cabin)
                change.push_back(std::fabs(10 * std::log10(with[k][i][0] / without[k][i][0])));
    ASSERT_EQ(change.size(), 12u * 11u);
    std::nth_element(change.begin(), change.begin() + long(change.size() / 2), change.end());
    EXPECT_LT(change[change.size() / 2], 2.0);
}

TEST(PanelRadiation, FollowsTheEdgeModeLimitBelowAndTendsToOneFarAboveCoincidence) {
    // Far below coincidence the edge modes give σ → 2·P / (π·S·k_c·μ), μ =
    // √(f_c / f) (Maidanik's small-μ⁻¹ limit); far above, σ → 1.
    const vibrix::DemoPanel plate{"Plate", 6.28, 0.001, 7850, 5400, 1.0, 1.0};
    const double fc = 343.0 * 343.0 / (1.8 * 5400 * 0.001), area = 0.8, perimeter = 2 * 1.8;
    const double f = 20.0, mu = std::sqrt(fc / f), kc = 2 * kPi * fc / 343.0;
    EXPECT_NEAR(vibrix::PanelRadiationEfficiency(plate, f), 2 * perimeter / (kPi * area * kc * mu),
                0.01 * 2 * perimeter / (kPi * area * kc * mu));
    EXPECT_NEAR(vibrix::PanelRadiationEfficiency(plate, 100 * fc), 1.0, 0.01);
    // A beaded panel radiates more below coincidence, the same above.
    vibrix::DemoPanel beaded = plate;
    beaded.beading = 2;
    EXPECT_NEAR(vibrix::PanelRadiationEfficiency(beaded, f),
                2 * vibrix::PanelRadiationEfficiency(plate, f), 1e-12);
    EXPECT_EQ(vibrix::PanelRadiationEfficiency(beaded, 100 * fc),
              vibrix::PanelRadiationEfficiency(plate, 100 * fc));
}

// The planted faults: the default demo differs from the clean one (same
// seed) in them and nowhere else.

TEST(TheDefaultDemo, LeavesTheFloorSplitOutOfTheModelWhileItsMeasurementsCarryIt) {
    const Project& faulty = DefaultDemo();
    const Project& clean = DefaultCleanDemo();
    const int front = faulty.IndexOf("FloorFront"), rear = faulty.IndexOf("FloorRear");
    EXPECT_FALSE(faulty.IsJunction(front, rear));
    EXPECT_TRUE(clean.IsJunction(front, rear));
    EXPECT_EQ(faulty.junctions.size() + 1, clean.junctions.size());
    EXPECT_TRUE(Coupling(faulty, front, rear).empty());
    EXPECT_TRUE(Coupling(faulty, rear, front).empty());
    EXPECT_EQ(faulty.model->couplingLossFactor.size() + 2, clean.model->couplingLossFactor.size());
    // A strongly coupled split: the ratio measured across it, noise-free
    // from the clean model, is about -2 to -5 dB from 100 Hz to 1 kHz.
    const auto er = ModelRatios(clean);
    for (std::size_t b = 0; b <= 10; ++b)
        for (const auto& [k, i] : {std::pair{front, rear}, {rear, front}}) {
            const double db = 10 * std::log10(er[std::size_t(k)][std::size_t(i)][b]);
            EXPECT_GT(db, -5.5) << "band " << b;
            EXPECT_LT(db, -1.5) << "band " << b;
        }
}

TEST(TheDefaultDemo, DiffersFromTheCleanOneOnlyByTheLooseAccelerometerAndTheHotMicrophones) {
    const Project& faulty = DefaultDemo();
    const Project& clean = DefaultCleanDemo();
    const int dash = faulty.IndexOf("Dash"), front = faulty.IndexOf("FloorFront");
    const int cabin = faulty.IndexOf("Cabin");
    ASSERT_EQ(faulty.experiments.size(), clean.experiments.size());
    int loose = 0;
    for (std::size_t e = 0; e < clean.experiments.size(); ++e) {
        const auto& x = faulty.experiments[e];
        const auto& y = clean.experiments[e];
        ASSERT_EQ(x.excited, y.excited);
        ASSERT_EQ(x.response, y.response);
        const int r = x.pointsExcited, q = x.pointsResponse;
        const bool rim = x.excited == dash && x.response == front;
        loose += rim;
        // Amplitudes of the cabin's microphones 2 (6 dB) high, and point 6
        // of FloorFront 0.1 (20 dB) low in the rim experiments from the Dash.
        auto factor = [&](int c) {
            if (c < r)
                return x.excited == cabin ? 2.0 : 1.0;
            if (rim && c == r + 5)
                return 0.1;
            return x.response == cabin ? 2.0 : 1.0;
        };
        for (std::size_t b = 0; b < x.velocity.size(); ++b) {
            for (int row = 0; row < r; ++row)
                for (int c = 0; c < r + q; ++c)
                    ExpectNear(factor(c) * y.velocity[b][std::size_t(row)][std::size_t(c)],
                               x.velocity[b][std::size_t(row)][std::size_t(c)], "velocity");
            // Energies are mean squares over the points: 4 times the
            // cabin's, and the loose point's 0.01 in one of q for FloorFront.
            const double excited = x.excited == cabin ? 4.0 : 1.0;
            const double response = x.response == cabin ? 4.0 : rim ? (q - 1 + 0.01) / q : 1.0;
            ExpectNear(excited * y.energyExcited[b], x.energyExcited[b], "excited energy");
            ExpectNear(response * y.energyResponse[b], x.energyResponse[b], "response energy");
            ExpectNear(x.energyResponse[b] / x.energyExcited[b], x.energyRatio[b], "ratio");
        }
    }
    EXPECT_GT(loose, 0);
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

TEST(ExperimentalSea, ReproducesTheCleanDemosModelRatiosWrittenAsMeasuredData) {
    // The default demo without faults holds every junction: ratios built from
    // its loss factors, written over the noisy measured ones, come back.
    Project p = DefaultCleanDemo();
    const auto model = ModelRatios(p);
    for (auto& x : p.experiments)
        x.energyRatio = model[std::size_t(x.excited)][std::size_t(x.response)];
    std::vector<int> all;
    for (std::size_t s = 0; s < p.subsystems.size(); ++s)
        all.push_back(int(s));
    const auto er = vibrix::ModelEnergyRatios(
        MeasuredMatrices(p, all), [&](int a, int b) { return p.IsJunction(a, b); },
        p.BandCentres());
    for (std::size_t b = 0; b < er.size(); ++b)
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t k = 0; k < all.size(); ++k)
                if (i != k)
                    ExpectNear(model[k][i][b], er[b](Eigen::Index(i), Eigen::Index(k)),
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
