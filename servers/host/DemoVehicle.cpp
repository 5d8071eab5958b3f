// The demo vehicle: a seeded body-in-white of up to twelve panels around the
// cabin cavity, its SEA parameters from textbook formulas (docs/host.md),
// and measurements made from its SEA solution, with three planted faults
// unless asked for a clean one.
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

// Steel sheet of 0.7 to 1 mm unless glass; the floors are beaded.
const std::vector<DemoPanel> kPanels = {
    {"FloorFront", 18.5, 0.0008, 7850, 5400, 1.3, 1.5},
    {"FloorRear", 15.0, 0.0008, 7850, 5400, 1.3, 1.5},
    {"Dash", 9.0, 0.0008, 7850, 5400, 1.0, 1.0},
    {"Roof", 12.0, 0.0007, 7850, 5400, 1.2, 1.0},
    {"DoorFL", 7.5, 0.0008, 7850, 5400, 0.9, 1.0},
    {"DoorFR", 7.5, 0.0008, 7850, 5400, 0.9, 1.0},
    {"DoorRL", 6.5, 0.0008, 7850, 5400, 0.8, 1.0},
    {"DoorRR", 6.5, 0.0008, 7850, 5400, 0.8, 1.0},
    {"WheelhouseL", 4.0, 0.001, 7850, 5400, 0.5, 1.0},
    {"WheelhouseR", 4.0, 0.001, 7850, 5400, 0.5, 1.0},
    {"ParcelShelf", 5.0, 0.0007, 7850, 5400, 0.6, 1.0},
    {"Windshield", 11.0, 0.0045, 2500, 5400, 0.7, 1.0},
};

// Structural junctions (panel positions) with their line lengths in m; a
// transmission coefficient of 0 is drawn at random (0.2 to 0.4, a corner
// or a T), others are fixed.
struct Line {
    int a, b;
    double length;
    double transmission;
};
// FloorFront-FloorRear is an in-line split of the floor pan, nearly a
// continuous plate.
constexpr int kFloorFront = 0, kFloorRear = 1, kDash = 2;
constexpr double kFloorDamping = 0.003;
const Line kLines[] = {
    {0, 1, 1.5, 0.9}, {0, 2, 1.4, 0},  {2, 11, 1.3, 0}, {11, 3, 1.3, 0}, {3, 4, 1.0, 0},
    {3, 5, 1.0, 0},   {3, 6, 0.8, 0},  {3, 7, 0.8, 0},  {4, 6, 0.9, 0},  {5, 7, 0.9, 0},
    {0, 4, 1.0, 0},   {0, 5, 1.0, 0},  {1, 6, 0.8, 0},  {1, 7, 0.8, 0},  {1, 8, 0.7, 0},
    {1, 9, 0.7, 0},   {8, 10, 0.5, 0}, {9, 10, 0.5, 0},
};

// The cabin as a box of 2.0 m by 1.4 m and the height its volume gives.
constexpr double kCabinLength = 2.0, kCabinWidth = 1.4;

// Planted faults (docs/host.md).
constexpr int kLoosePoint = 5;            // FloorFront's local point 6
constexpr double kLooseFactor = 0.1;      // reads 20 dB low
constexpr double kMicrophoneFactor = 2.0; // calibrated 6 dB high

double PlateArea(const DemoPanel& p) {
    return p.mass / (p.density * p.thickness);
}

double CriticalFrequency(const DemoPanel& p) {
    return kSoundSpeed * kSoundSpeed / (1.8 * p.cL * p.thickness);
}

// Modes per Hz of a flat plate (independent of frequency).
double PlateModalDensity(const DemoPanel& p) {
    return std::sqrt(3.0) * PlateArea(p) / (p.thickness * p.cL);
}

// Modes per Hz of a rectangular room: volume, surface and edge terms.
double CavityModalDensity(double volume, double f) {
    const double height = volume / (kCabinLength * kCabinWidth);
    const double surface =
        2 * (kCabinLength * kCabinWidth + kCabinLength * height + kCabinWidth * height);
    const double edges = 4 * (kCabinLength + kCabinWidth + height);
    const double c = kSoundSpeed;
    return 4 * kPi * f * f * volume / (c * c * c) + kPi * f * surface / (2 * c * c) +
           edges / (8 * c);
}

// A trimmed cabin's reverberation time: 0.25 s at 100 Hz down to 0.12 s at
// 5 kHz, log-linear in frequency.
double CabinReverberationTime(double f) {
    const double x = std::clamp(std::log(f / 100.0) / std::log(50.0), 0.0, 1.0);
    return 0.25 * std::pow(0.12 / 0.25, x);
}

// One sigma of the spatial scatter at f for `lowDb` at 200 Hz and below:
// few modes per band at low frequencies make the field patchy.
double ScatterDb(double lowDb, double f) {
    const double x = std::clamp(std::log(f / 200.0) / std::log(25.0), 0.0, 1.0);
    return lowDb * std::pow(0.3, x);
}

} // namespace

const std::vector<DemoPanel>& DemoPanels() {
    return kPanels;
}

double PanelRadiationEfficiency(const DemoPanel& p, double f) {
    const double area = PlateArea(p);
    const double a = std::min(p.width, area / p.width), b = std::max(p.width, area / p.width);
    const double k = 2 * kPi * f / kSoundSpeed;
    const double fc = CriticalFrequency(p);
    // Leppington's estimate at coincidence bounds both branches.
    const double peak = std::max(1.0, std::sqrt(k * a) * (0.5 - 0.15 * a / b));
    if (f >= fc)
        return std::min(peak, 1.0 / std::sqrt(1.0 - fc / f));
    const double mu = std::sqrt(fc / f);
    const double below = p.beading * 2 * (a + b) /
                         (2 * kPi * mu * k * area * std::sqrt(mu * mu - 1)) *
                         (std::log((mu + 1) / (mu - 1)) + 2 * mu / (mu * mu - 1));
    return std::min(peak, below);
}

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

    // SEA parameters: panel damping of 1 to 5 %, the cabin's from its
    // reverberation time; coupling loss factors of line junctions and of
    // radiation, reciprocal through the modal densities.
    SeaModel sea;
    sea.dampingLossFactor.assign(std::size_t(n), std::vector<double>(bands));
    sea.modalDensity.assign(std::size_t(n), std::vector<double>(bands));
    for (int s = 0; s < n; ++s) {
        // The floors are bare spot-welded sheet without damping pads.
        const bool floor = s == kFloorFront || s == kFloorRear;
        const double drawn = 0.01 + 0.03 * unit(rng);
        const double base = floor ? kFloorDamping : drawn;
        const double least = floor ? kFloorDamping : 0.01;
        for (std::size_t b = 0; b < bands; ++b) {
            const double f = centres[b];
            sea.dampingLossFactor[s][b] =
                s == cabin ? 2.2 / (f * CabinReverberationTime(f))
                           : std::clamp(base * std::pow(1000.0 / f, 0.15), least, 0.05);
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
        const DemoPanel& a = kPanels[l.a];
        const double transmission = l.transmission > 0 ? l.transmission : 0.2 + 0.2 * unit(rng);
        std::vector<double> eta(bands);
        for (std::size_t b = 0; b < bands; ++b) {
            const double f = centres[b];
            const double omega = 2 * kPi * f;
            // Energy crosses a line at the bending group speed, twice the
            // phase speed.
            const double groupSpeed = 2 * std::sqrt(1.8 * a.cL * a.thickness * f);
            eta[b] = groupSpeed * l.length * transmission / (kPi * omega * PlateArea(a));
        }
        addPair(l.a, l.b, eta);
    }
    for (int i = 0; i < panels; ++i) {
        const DemoPanel& a = kPanels[i];
        std::vector<double> eta(bands);
        for (std::size_t b = 0; b < bands; ++b) {
            const double f = centres[b];
            eta[b] = kAirDensity * kSoundSpeed * PanelRadiationEfficiency(a, f) /
                     (2 * kPi * f * a.density * a.thickness);
        }
        addPair(i, cabin, eta);
    }
    p.model = std::move(sea);

    const bool missingJunction = !o.clean && panels > kFloorRear;
    const bool looseAccelerometer = !o.clean && panels > kDash;
    const bool hotMicrophones = !o.clean;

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
        const int experiments =
            between(std::max(1, o.experimentsMin), std::max(1, o.experimentsMax));
        for (int e = 1; e <= experiments; ++e) {
            std::vector<double> excitedEnergy(bands);
            for (std::size_t b = 0; b < bands; ++b)
                excitedEnergy[b] = energies[a][b] * dB(o.noiseDb, 10.0);
            // Where each point of each subsystem sits in this experiment's
            // field, per band (amplitude factors): one draw serves every
            // pair recorded in the experiment.
            std::vector<std::vector<std::vector<double>>> field(static_cast<std::size_t>(n));
            for (int s = 0; s < n; ++s) {
                field[s].assign(bands, std::vector<double>(std::size_t(points[s])));
                for (std::size_t b = 0; b < bands; ++b)
                    for (double& v : field[s][b])
                        v = dB(ScatterDb(o.scatterDb, centres[b]), 20.0);
            }
            // Microphones read 6 dB high in whatever they record.
            const double excitedGain = hotMicrophones && a == cabin ? kMicrophoneFactor : 1.0;
            for (int r = 0; r < n; ++r) {
                if (r == a)
                    continue;
                Experiment x;
                x.excited = a;
                x.response = r;
                x.number = e;
                x.pointsExcited = points[a];
                x.pointsResponse = points[r];
                const int R = points[a], Q = points[r];
                const double responseGain = hotMicrophones && r == cabin ? kMicrophoneFactor : 1.0;
                const bool loose =
                    looseAccelerometer && a == kDash && r == kFloorFront && Q > kLoosePoint;
                x.velocity.assign(bands,
                                  std::vector<std::vector<double>>(
                                      std::size_t(R), std::vector<double>(std::size_t(R + Q))));
                for (std::size_t b = 0; b < bands; ++b) {
                    const double f = centres[b];
                    double response = energies[r][b] * dB(o.noiseDb, 10.0);
                    const double own = std::sqrt(excitedEnergy[b] / weight(a));
                    const double far = std::sqrt(response / weight(r));
                    // The driving point, in the direct field of the shaker,
                    // reads one sigma above the reverberant points.
                    const double drive = std::pow(10.0, ScatterDb(o.scatterDb, f) / 20.0);
                    for (int row = 0; row < R; ++row)
                        for (int c = 0; c < R + Q; ++c) {
                            double v = c < R ? own * excitedGain * field[a][b][c] *
                                                   (c == row ? drive : 1.0)
                                             : far * responseGain * field[r][b][c - R];
                            if (loose && c == R + kLoosePoint)
                                v *= kLooseFactor;
                            x.velocity[b][row][c] = v * dB(o.noiseDb, 20.0);
                        }
                    // The energy is the mean square over the response's
                    // points, so the loose one pulls it down a little.
                    if (loose)
                        response *= (Q - 1 + kLooseFactor * kLooseFactor) / Q;
                    x.energyExcited.push_back(excitedEnergy[b] * excitedGain * excitedGain);
                    x.energyResponse.push_back(response * responseGain * responseGain);
                    x.energyRatio.push_back(x.energyResponse[b] / x.energyExcited[b]);
                }
                p.experiments.push_back(std::move(x));
            }
        }
    }

    // The model as its engineer built it: without the floor split's junction
    // and its coupling, which the measurements above still carry.
    if (missingJunction) {
        auto floors = [](int x, int y) {
            return (x == kFloorFront && y == kFloorRear) || (x == kFloorRear && y == kFloorFront);
        };
        std::erase_if(p.junctions, [&](const auto& j) { return floors(j.first, j.second); });
        std::erase_if(p.model->couplingLossFactor,
                      [&](const CouplingLossFactor& c) { return floors(c.from, c.to); });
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
