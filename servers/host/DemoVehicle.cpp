// The demo vehicle: a seeded body-in-white of up to twelve panels around the
// cabin cavity, its SEA parameters, and measurements made from its SEA
// solution.
#include <algorithm>
#include <cmath>
#include <random>

#include <Eigen/Dense>

#include "servers/host/VibrixProject.h"

namespace vibrix {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAirDensity = 1.21;  // kg/m³
constexpr double kSoundSpeed = 343.0; // m/s
// 1 / (ρ c²): squared pressure times volume times this is acoustic energy.
constexpr double kPressureToEnergy = 1.0 / (kAirDensity * kSoundSpeed * kSoundSpeed);

struct PanelKind {
    const char* name;
    double mass;      // kg
    double thickness; // m
    double density;   // kg/m³
    double cL;        // longitudinal wave speed, m/s
};

// Steel sheet of 0.8 mm unless glass.
const PanelKind kPanels[12] = {
    {"FloorFront", 18.5, 0.0008, 7850, 5400}, {"FloorRear", 15.0, 0.0008, 7850, 5400},
    {"Dash", 9.0, 0.0008, 7850, 5400},        {"Roof", 12.0, 0.0007, 7850, 5400},
    {"DoorFL", 7.5, 0.0008, 7850, 5400},      {"DoorFR", 7.5, 0.0008, 7850, 5400},
    {"DoorRL", 6.5, 0.0008, 7850, 5400},      {"DoorRR", 6.5, 0.0008, 7850, 5400},
    {"WheelhouseL", 4.0, 0.001, 7850, 5400},  {"WheelhouseR", 4.0, 0.001, 7850, 5400},
    {"ParcelShelf", 5.0, 0.0007, 7850, 5400}, {"Windshield", 11.0, 0.0045, 2500, 5400},
};

// Structural junctions (panel positions) with their line lengths in m.
struct Line {
    int a, b;
    double length;
};
const Line kLines[] = {
    {0, 1, 1.3}, {0, 2, 1.4}, {2, 11, 1.3}, {11, 3, 1.3}, {3, 4, 1.0},  {3, 5, 1.0},
    {3, 6, 0.8}, {3, 7, 0.8}, {4, 6, 0.9},  {5, 7, 0.9},  {0, 4, 1.0},  {0, 5, 1.0},
    {1, 6, 0.8}, {1, 7, 0.8}, {1, 8, 0.7},  {1, 9, 0.7},  {8, 10, 0.5}, {9, 10, 0.5},
};

double PlateArea(const PanelKind& p) {
    return p.mass / (p.density * p.thickness);
}

// Modes per Hz of a flat plate (independent of frequency).
double PlateModalDensity(const PanelKind& p) {
    return std::sqrt(3.0) * PlateArea(p) / (p.thickness * p.cL);
}

double CavityModalDensity(double volume, double f) {
    return 4.0 * kPi * f * f * volume / (kSoundSpeed * kSoundSpeed * kSoundSpeed);
}

} // namespace

Project MakeDemo(const DemoOptions& o) {
    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    auto between = [&](int lo, int hi) {
        return lo + int(std::min<double>(hi - lo, std::floor(unit(rng) * (hi - lo + 1))));
    };

    Project p;
    p.bands.type = BandType::thirdOctave;
    p.bands.start = o.startHz;
    p.bands.end = o.endHz;
    const std::vector<double> centres = p.BandCentres();
    const std::size_t bands = centres.size();
    if (bands == 0)
        throw ProjectError(
            "bands: start and end must be one-third-octave centres, start not above end");
    const int panels = std::clamp(o.panels, 1, 12);
    for (int i = 0; i < panels; ++i)
        p.subsystems.push_back({kPanels[i].name, false, kPanels[i].mass});
    const int cabin = panels;
    const double volume = 3.2;
    p.subsystems.push_back({"Cabin", true, volume});
    const int n = panels + 1;
    for (const Line& l : kLines)
        if (l.a < panels && l.b < panels)
            p.junctions.emplace_back(l.a, l.b);
    for (int i = 0; i < panels; ++i)
        p.junctions.emplace_back(i, cabin);
    p.targets = {cabin};
    p.mainTarget = cabin;
    const int groups[3][4] = {{2, 0, 4, 5}, {1, 8, 9, 10}, {3, 6, 7, 11}};
    for (int k = 0; k < 3; ++k)
        for (int s : groups[k])
            if (s < panels)
                p.inputs[k].push_back(s);
    for (int i = 0; i < panels; ++i)
        p.inputs[3].push_back(i);

    // SEA parameters: damping of 1 to 5 %, coupling loss factors of line
    // junctions and of radiation, reciprocal through the modal densities.
    SeaModel sea;
    sea.dampingLossFactor.assign(std::size_t(n), std::vector<double>(bands));
    sea.modalDensity.assign(std::size_t(n), std::vector<double>(bands));
    for (int s = 0; s < n; ++s) {
        const double base = 0.01 + 0.03 * unit(rng);
        for (std::size_t b = 0; b < bands; ++b) {
            const double f = centres[b];
            sea.dampingLossFactor[s][b] = std::clamp(base * std::pow(1000.0 / f, 0.15), 0.01, 0.05);
            sea.modalDensity[s][b] =
                s == cabin ? CavityModalDensity(volume, f) : PlateModalDensity(kPanels[s]);
        }
    }
    auto addPair = [&](int i, int j, const std::vector<double>& etaIJ) {
        CouplingLossFactor forward{i, j, etaIJ}, backward{j, i, std::vector<double>(bands)};
        for (std::size_t b = 0; b < bands; ++b)
            backward.values[b] =
                sea.modalDensity[i][b] * etaIJ[b] / sea.modalDensity[j][b]; // n_i η_ij = n_j η_ji
        sea.couplingLossFactor.push_back(std::move(forward));
        sea.couplingLossFactor.push_back(std::move(backward));
    };
    for (const Line& l : kLines) {
        if (l.a >= panels || l.b >= panels)
            continue;
        const PanelKind& a = kPanels[l.a];
        const double transmission = 0.2 + 0.2 * unit(rng);
        std::vector<double> eta(bands);
        for (std::size_t b = 0; b < bands; ++b) {
            const double f = centres[b];
            const double bendingSpeed = std::sqrt(1.8 * a.cL * a.thickness * f);
            eta[b] = bendingSpeed * l.length * transmission / (kPi * 2 * kPi * f * PlateArea(a));
        }
        addPair(l.a, l.b, eta);
    }
    for (int i = 0; i < panels; ++i) {
        const PanelKind& a = kPanels[i];
        const double critical = kSoundSpeed * kSoundSpeed / (1.8 * a.cL * a.thickness);
        std::vector<double> eta(bands);
        for (std::size_t b = 0; b < bands; ++b) {
            const double f = centres[b];
            const double sigma = std::min(1.0, std::sqrt(f / critical));
            eta[b] = kAirDensity * kSoundSpeed * sigma / (2 * kPi * f * a.density * a.thickness);
        }
        addPair(i, cabin, eta);
    }
    p.model = std::move(sea);

    // Measurement grids: local points on panels, microphones in the cabin.
    std::vector<int> points(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s)
        points[s] = s == cabin ? between(o.micsMin, o.micsMax) : between(o.pointsMin, o.pointsMax);
    auto dB = [&](double sigma, double scale) {
        return sigma > 0 ? std::pow(10.0, sigma * gauss(rng) / scale) : 1.0;
    };
    // A transfer value whose square, times the subsystem's mass (or volume
    // over ρc²), is the subsystem's energy.
    auto weight = [&](int s) {
        return p.subsystems[s].cavity ? p.subsystems[s].size * kPressureToEnergy
                                      : p.subsystems[s].size;
    };
    for (int a = 0; a < n; ++a) {
        const auto energies = SolveEnergies(p, a);
        const int experiments = between(1, std::max(1, o.experimentsMax));
        for (int e = 1; e <= experiments; ++e) {
            std::vector<double> excitedEnergy(bands);
            for (std::size_t b = 0; b < bands; ++b)
                excitedEnergy[b] = energies[a][b] * dB(o.noiseDb, 10.0);
            for (int r = 0; r < n; ++r) {
                if (r == a)
                    continue;
                Experiment x;
                x.excited = a;
                x.response = r;
                x.number = e;
                x.pointsExcited = points[a];
                x.pointsResponse = points[r];
                x.energyExcited = excitedEnergy;
                const int R = points[a], Q = points[r];
                x.velocity.assign(bands,
                                  std::vector<std::vector<double>>(
                                      std::size_t(R), std::vector<double>(std::size_t(R + Q))));
                for (std::size_t b = 0; b < bands; ++b) {
                    x.energyResponse.push_back(energies[r][b] * dB(o.noiseDb, 10.0));
                    x.energyRatio.push_back(x.energyResponse[b] / x.energyExcited[b]);
                    const double own = std::sqrt(x.energyExcited[b] / weight(a));
                    const double far = std::sqrt(x.energyResponse[b] / weight(r));
                    std::vector<double> scatter(std::size_t(R + Q));
                    for (auto& s : scatter)
                        s = dB(o.scatterDb, 20.0);
                    for (int row = 0; row < R; ++row)
                        for (int c = 0; c < R + Q; ++c)
                            x.velocity[b][row][c] =
                                (c < R ? own : far) * scatter[c] * dB(o.noiseDb, 20.0);
                }
                p.experiments.push_back(std::move(x));
            }
        }
    }
    return p;
}

std::vector<std::vector<double>> SolveEnergies(const Project& p, int driven) {
    const int n = int(p.subsystems.size());
    const std::size_t bands = p.BandCentres().size();
    const auto centres = p.BandCentres();
    std::vector<std::vector<double>> energy(static_cast<std::size_t>(n),
                                            std::vector<double>(bands));
    for (std::size_t b = 0; b < bands; ++b) {
        Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
        for (int s = 0; s < n; ++s)
            l(s, s) = p.model->dampingLossFactor[s][b];
        for (const auto& c : p.model->couplingLossFactor) {
            l(c.from, c.from) += c.values[b];
            l(c.to, c.from) -= c.values[b];
        }
        l *= 2 * kPi * centres[b];
        Eigen::VectorXd power = Eigen::VectorXd::Zero(n);
        power(driven) = 1.0;
        const Eigen::VectorXd e = l.partialPivLu().solve(power);
        for (int s = 0; s < n; ++s)
            energy[s][b] = e(s);
    }
    return energy;
}

} // namespace vibrix
