#pragma once
// The stand-in host's project in plain form: the SEA model and its measured
// data as the engineer describes them (the JSON form of docs/host.md), and
// the conversions to and from the element tree of a project file (".rvp").
//
// Units: masses in kg, volumes in m³, frequencies in Hz, energies in J (per
// unit input power when generated), loss factors and energy ratios plain.
// Arrays "per band" follow the order of the project's bands.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class CMElement;
class CQoData;

namespace vibrix {

/// A refusal of input, with the one line that names the place
/// ("junctions[1]: unknown subsystem \"Flor\"").
class ProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BandType { thirdOctave = 0, octave = 1, user = 3 };

struct Bands {
    BandType type = BandType::thirdOctave;
    double start = 100.0;        ///< nominal centre of the first band (built-in tables)
    double end = 5000.0;         ///< nominal centre of the last band (built-in tables)
    std::vector<double> centres; ///< user-defined list only, ascending
};

struct Subsystem {
    std::string name;
    bool cavity = false;
    double size = 0.0; ///< plate mass (kg) of a structure, volume (m³) of a cavity
};

struct CouplingLossFactor {
    int from = 0;
    int to = 0;
    std::vector<double> values;
};

/// SEA parameters the measured data came from (optional as a whole and per
/// entry): per-subsystem vectors are empty when not given.
struct SeaModel {
    std::vector<std::vector<double>> dampingLossFactor; ///< [subsystem][band]
    std::vector<std::vector<double>> modalDensity;      ///< [subsystem][band], modes per Hz
    std::vector<CouplingLossFactor> couplingLossFactor;
};

/// One measured pair: subsystem `excited` (A) driven in experiment `number`,
/// the response of subsystem `response` (B).
struct Experiment {
    int excited = 0;
    int response = 0;
    int number = 1;
    int pointsExcited = 0;              ///< R
    int pointsResponse = 0;             ///< Q
    std::vector<double> energyExcited;  ///< per band
    std::vector<double> energyResponse; ///< per band
    std::vector<double> energyRatio;    ///< per band, E_B / E_A
    /// [band][row r < R][column c < R + Q]: transfer values from A's point r
    /// to A's points (c < R), then to B's points.
    std::vector<std::vector<std::vector<double>>> velocity;
};

struct Project {
    Bands bands;
    std::vector<Subsystem> subsystems;
    std::vector<std::pair<int, int>> junctions; ///< unordered, as given
    std::vector<int> targets;
    int mainTarget = -1;
    std::vector<int> inputs[4]; ///< 0 front, 1 rear, 2 center, 3 sensor candidates
    std::optional<SeaModel> model;
    std::vector<Experiment> experiments;

    /// Centre frequencies of the bands (built-in table or the user list).
    std::vector<double> BandCentres() const;
    /// Position of `name` (exact), or -1.
    int IndexOf(const std::string& name) const;
    bool IsJunction(int a, int b) const;
};

/// The JSON form. ReadJson throws ProjectError naming the place of the
/// first fault; WriteJson writes every key (an energy ratio always).
Project ReadJson(const std::string& text);
std::string WriteJson(const Project& project);

/// The element tree of a project file (layout in docs/host.md). The tree is
/// made of elemcore's own classes only, so that elemcore-tool reads it;
/// serial numbers and creation times are fixed, so the same project always
/// gives the same bytes. The caller owns the root.
std::unique_ptr<CMElement> BuildTree(const Project& project);
/// Reads a tree as BuildTree makes it (and as the host keeps it, energy
/// ratios written by clients included). Throws ProjectError for a tree of
/// another layout. Without `transferValues` the pairs' velocity values are
/// checked for their sizes but not copied (a check before opening).
Project ReadTree(const CMElement& root, bool transferValues = true);

/// The junctions of a model data set as BuildTree writes them (a list) or
/// as older project files hold them (a matrix), each pair once, as subsystem
/// positions. Throws ProjectError for another layout.
std::vector<std::pair<int, int>> TreeJunctions(const CQoData& model);

/// Archive files: LoadTree throws ProjectError with the reason (file
/// missing, unreadable, not a project); SaveTree writes through a
/// temporary file beside `path` and throws ProjectError on failure.
std::unique_ptr<CMElement> LoadTree(const std::string& path);
void SaveTree(const CMElement& root, const std::string& path);

/// Ids and names of the tree (docs/host.md).
namespace tree {
constexpr int kRoot = 1;
constexpr int kModel = 10;
constexpr int kDaqData = 100;
constexpr int kKind = 20;        ///< vector, one band: 1 cavity, 0 structure
constexpr int kMass = 21;        ///< vector, one band: plate mass (kg)
constexpr int kVolume = 22;      ///< vector, one band: cavity volume (m³)
constexpr int kJunctions = 23;   ///< children [a] with children [b]: a joined to b
constexpr int kModalDensity = 4; ///< the data set's modal densities
constexpr int kLossFactors = 31; ///< diagonal damping, off-diagonal coupling [from][to]
constexpr int kTargets = 40;
constexpr int kMainTarget = 41;
constexpr int kInputs = 42; ///< children 0 front, 1 rear, 2 center, 3 sensor
constexpr int kEnergy = 1;
constexpr int kEnergyRatio = 2;
constexpr int kVelocity = 3;
} // namespace tree

/// Options of the demo vehicle (vibrix-host make-demo --help).
struct DemoOptions {
    unsigned seed = 1;
    int panels = 12;    ///< body panels, at most 12
    int pointsMin = 10; ///< local points per panel
    int pointsMax = 30;
    int micsMin = 4; ///< microphone points in the cavity
    int micsMax = 8;
    int experimentsMin = 1; ///< experiments per excited subsystem: this many
    int experimentsMax = 3; ///< to this many
    /// Spatial scatter of the transfer values (dB, one sigma) at 200 Hz and
    /// below; it falls to 0.3 times this at 5 kHz, and the driving point
    /// stands one sigma above the others.
    double scatterDb = 5.0;
    double noiseDb = 0.5; ///< measurement noise on energies and values (dB, one sigma)
    double startHz = 100.0;
    double endHz = 5000.0;
    /// Leave out the planted measurement faults (docs/host.md): the missing
    /// FloorFront-FloorRear junction, the loose accelerometer and the
    /// mis-calibrated microphones.
    bool clean = false;
};
Project MakeDemo(const DemoOptions& options);

/// A body panel of the demo vehicle, in the order of its subsystems.
struct DemoPanel {
    const char* name;
    double mass;      ///< kg
    double thickness; ///< m
    double density;   ///< kg/m³
    double cL;        ///< longitudinal wave speed, m/s
    double width;     ///< shorter edge, m (the longer one is area / width)
    double beading;   ///< factor on the radiation efficiency below coincidence (1: flat)
};
/// The twelve panels, FloorFront first.
const std::vector<DemoPanel>& DemoPanels();

/// Radiation efficiency of a baffled flat panel into one side (docs/host.md).
double PanelRadiationEfficiency(const DemoPanel& panel, double frequencyHz);

/// Energy of every subsystem per band for unit input power into subsystem
/// `driven`, from the SEA power balance of `model` (which must be complete).
std::vector<std::vector<double>> SolveEnergies(const Project& project, int driven);

/// A short human summary: bands, subsystems, pairs.
std::string Summary(const Project& project);

} // namespace vibrix
