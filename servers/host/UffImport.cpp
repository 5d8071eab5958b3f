/*
 * Builds a Project from a JSON map and the universal-file records it names. The map gives the
 * project, the nodes of each subsystem, the experiments and the files. MapReader checks the whole
 * map before any file is opened. ImportUff then streams each file's records and keeps those whose
 * nodes both fit an experiment. Each kept record is converted to SI mobility or to pressure over
 * volume velocity, and its band means of |Y|² and of the driving point's real part go into that
 * experiment's Cells. After the last file, every cell must be filled, and band energies and
 * transfer values come from the cells.
 */
#include "servers/host/UffImport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <set>
#include <tuple>
#include <unordered_map>

#include "servers/host/JsonInput.h"
#include "servers/host/uff/Uff58.h"

namespace vibrix {

using json = nlohmann::ordered_json;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAirDensity = 1.21;  // kg/m³
constexpr double kSoundSpeed = 343.0; // m/s

/// A point of the map: a node, in one direction or in any.
struct MapPoint {
    // Node numbers are 1 or more; direction, from -6 to 6, counts only when anyDirection is false.
    int node = 0;
    int direction = 0;
    bool anyDirection = true;
};

// One experiment of the map: subsystem indices into the project, and a load case only when the map
// gives one.
struct MapExperiment {
    int excited = 0;
    int response = 0;
    int number = 1;
    bool hasLoadCase = false;
    int loadCase = 0;
    std::string place; ///< "experiments[2] (Floor -> Cabin, 1)"
};

/// Where a cell's response came from, for messages.
struct Source {
    // Index into the files list; -1 marks a cell that no record has filled yet.
    int file = -1;
    int dataset = 0;
    long line = 0;
    int referenceDirection = 0;
    int responseDirection = 0;
};

/// Band means of one experiment's responses: [r][c][band] of |Y|², and of
/// Re Y at the driving points [r][band].
struct Cells {
    int rows = 0, cols = 0;
    std::vector<double> squared;
    std::vector<double> real;
    std::vector<Source> source;
};

// A map point found by node, with its subsystem and its position in that subsystem's point list.
struct PointRef {
    int subsystem = 0;
    int index = 0;
    MapPoint point;
};

std::string Arrow(const Project& p, const MapExperiment& x) {
    return p.subsystems[x.excited].name + " -> " + p.subsystems[x.response].name + ", " +
           std::to_string(x.number);
}

// Five significant digits: 177.8279 shows as 177.83, 1000 as 1000.
std::string Hz(double f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", f);
    return text;
}

class MapReader {
public:
    MapReader(const std::string& path) : m_path(path) {}

    [[noreturn]] void Fail(const std::string& place, const std::string& problem) const {
        throw ProjectError(m_path + ": " + place + ": " + problem);
    }

    // Unsigned values are compared to hi before the cast, so a value beyond the signed range never
    // reaches the conversion.
    static bool IsInt(const json& v, long long lo, long long hi) {
        if (!v.is_number_integer())
            return false;
        if (v.is_number_unsigned()) {
            const unsigned long long u = v.get<unsigned long long>();
            return u <= static_cast<unsigned long long>(hi) && static_cast<long long>(u) >= lo;
        }
        const long long s = v.get<long long>();
        return s >= lo && s <= hi;
    }

    // Fills the outputs in map order and throws ProjectError naming the map and the path within
    // it; outputs may be partly filled when it throws.
    void Read(Project& project, std::vector<std::vector<MapPoint>>& points,
              std::vector<MapExperiment>& experiments, std::vector<std::string>& files) {
        const json doc = ReadJsonFile(m_path);
        if (!doc.is_object())
            Fail("(document)", "expected an object");
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "format" && it.key() != "version" && it.key() != "project" &&
                it.key() != "points" && it.key() != "experiments" && it.key() != "files")
                Fail("(document)", "unknown key \"" + it.key() + "\"");
        if (!doc.contains("format") || doc["format"] != "vibrix-uff-map")
            Fail("format", "expected \"vibrix-uff-map\"");
        if (!doc.contains("version") || !IsInt(doc["version"], 1, 1))
            Fail("version", "expected 1");
        if (!doc.contains("project"))
            Fail("project", "missing");
        // Read first, because points and experiments refer to its subsystem names.
        project = ReadProjectWithoutExperiments(doc["project"], m_path + ": project");

        // One point list per subsystem, indexed like project.subsystems.
        points.assign(project.subsystems.size(), {});
        if (!doc.contains("points") || !doc["points"].is_object())
            Fail("points", "expected an object of subsystem names");
        // Shared by all subsystems, so a node can belong to only one of them.
        std::set<std::pair<int, int>> seen; // (node, direction), direction 99: any
        const json& pts = doc["points"];
        for (auto it = pts.begin(); it != pts.end(); ++it) {
            const std::string at = "points." + it.key();
            const int s = project.IndexOf(it.key());
            if (s < 0)
                Fail("points", "unknown subsystem \"" + it.key() + "\"");
            if (!it->is_array() || it->empty())
                Fail(at, "expected an array of node numbers or [node, direction]");
            for (std::size_t i = 0; i < it->size(); ++i) {
                const json& v = (*it)[i];
                const std::string pat = at + "[" + std::to_string(i) + "]";
                MapPoint p;
                if (v.is_array()) {
                    if (v.size() != 2 || !IsInt(v[0], 1, 2147483647) || !IsInt(v[1], -6, 6))
                        Fail(pat, "expected [node, direction]: a node number from 1 and a "
                                  "direction from -6 to 6");
                    p.node = v[0].get<int>();
                    p.direction = v[1].get<int>();
                    p.anyDirection = false;
                } else if (IsInt(v, 1, 2147483647)) {
                    p.node = v.get<int>();
                } else {
                    Fail(pat, "expected a node number from 1 or [node, direction]");
                }
                // A fixed direction clashes with the same direction or with an any-direction
                // entry. An any-direction point clashes with any entry at its node, which
                // lower_bound from -99 finds. Example: [7, 3] then [7, -3] are kept, and a later 7
                // is refused.
                const bool clash =
                    seen.count({p.node, 99}) ||
                    (p.anyDirection ? seen.lower_bound({p.node, -99}) != seen.end() &&
                                          seen.lower_bound({p.node, -99})->first == p.node
                                    : seen.count({p.node, p.direction}));
                if (clash)
                    Fail(pat, "node " + std::to_string(p.node) +
                                  " is given twice (a point belongs to one subsystem, once)");
                seen.insert({p.node, p.anyDirection ? 99 : p.direction});
                points[std::size_t(s)].push_back(p);
            }
        }

        if (!doc.contains("experiments") || !doc["experiments"].is_array() ||
            doc["experiments"].empty())
            Fail("experiments", "expected an array of at least one experiment");
        const json& xs = doc["experiments"];
        std::set<std::tuple<int, int, int>> pairs;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const std::string at = "experiments[" + std::to_string(i) + "]";
            const json& e = xs[i];
            if (!e.is_object())
                Fail(at, "expected an object");
            for (auto it = e.begin(); it != e.end(); ++it)
                if (it.key() != "excited" && it.key() != "response" && it.key() != "number" &&
                    it.key() != "loadCase")
                    Fail(at, "unknown key \"" + it.key() + "\"");
            MapExperiment x;
            // Both names are read the same way, and each named subsystem must have points, since
            // records are matched by node.
            for (auto [key, target] :
                 {std::pair{"excited", &x.excited}, std::pair{"response", &x.response}}) {
                if (!e.contains(key) || !e[key].is_string())
                    Fail(at + "." + key, "expected a subsystem name");
                *target = project.IndexOf(e[key].get<std::string>());
                if (*target < 0)
                    Fail(at + "." + key, "unknown subsystem \"" + e[key].get<std::string>() + "\"");
                if (points[std::size_t(*target)].empty())
                    Fail(at + "." + key, "subsystem \"" + e[key].get<std::string>() +
                                             "\" has no points in \"points\"");
            }
            if (x.excited == x.response)
                Fail(at, "excited and response must differ");
            if (!e.contains("number") || !IsInt(e["number"], 1, 1000000))
                Fail(at + ".number", "expected a whole number from 1");
            x.number = e["number"].get<int>();
            if (e.contains("loadCase")) {
                if (!IsInt(e["loadCase"], 0, 2147483647))
                    Fail(at + ".loadCase", "expected a whole number from 0");
                x.hasLoadCase = true;
                x.loadCase = e["loadCase"].get<int>();
            }
            // An experiment is identified by (excited, response, number); the same pair may recur
            // with another number.
            if (!pairs.emplace(x.excited, x.response, x.number).second)
                Fail(at, "experiment " + std::to_string(x.number) + " of \"" +
                             project.subsystems[std::size_t(x.excited)].name + "\" to \"" +
                             project.subsystems[std::size_t(x.response)].name +
                             "\" is given twice");
            // Example: 3 excited points give 3·2 = 6 off-diagonal cells for the energy mean; 1
            // point would give none.
            if (points[std::size_t(x.excited)].size() < 2)
                Fail(at, "\"" + project.subsystems[std::size_t(x.excited)].name +
                             "\" has 1 point; an excited subsystem needs 2 or more (the "
                             "driving point's own response is left out of its energy)");
            // One excitation of a subsystem reads one set of records: the same
            // experiment number, the same load case; another number, another
            // load case.
            for (std::size_t j = 0; j < experiments.size(); ++j) {
                const MapExperiment& y = experiments[j];
                if (y.excited != x.excited)
                    continue;
                // Example: numbers 1 and 2 both with loadCase 3 are refused, and so are number 1
                // without a load case and number 2 with loadCase 5.
                const bool sameCase =
                    x.hasLoadCase == y.hasLoadCase && (!x.hasLoadCase || x.loadCase == y.loadCase);
                if (y.number == x.number && !sameCase)
                    Fail(at, "experiment " + std::to_string(x.number) + " of \"" +
                                 project.subsystems[std::size_t(x.excited)].name +
                                 "\" has another load case than experiments[" + std::to_string(j) +
                                 "]");
                if (y.number != x.number && (!x.hasLoadCase || !y.hasLoadCase || sameCase))
                    Fail(at, "experiments " + std::to_string(y.number) + " and " +
                                 std::to_string(x.number) + " of \"" +
                                 project.subsystems[std::size_t(x.excited)].name +
                                 "\" would read the same records: give each its own loadCase");
            }
            x.place = at + " (" + Arrow(project, x) + ")";
            experiments.push_back(x);
        }

        if (!doc.contains("files") || !doc["files"].is_array() || doc["files"].empty())
            Fail("files", "expected an array of at least one file name");
        // Relative file names are resolved against the map's folder, not the working directory.
        const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
        for (std::size_t i = 0; i < doc["files"].size(); ++i) {
            const json& f = doc["files"][i];
            if (!f.is_string() || f.get<std::string>().empty())
                Fail("files[" + std::to_string(i) + "]", "expected a file name");
            const std::filesystem::path p(f.get<std::string>());
            files.push_back(p.is_absolute() ? p.string() : (folder / p).string());
        }
    }

private:
    std::string m_path;
};

// Zero counts as positive.
int Sign(int direction) {
    return direction < 0 ? -1 : 1;
}

bool Matches(const MapPoint& p, int node, int direction) {
    return p.node == node && (p.anyDirection || p.direction == direction);
}

std::string Nodes(const uff::Function& f) {
    return "reference node " + std::to_string(f.referenceNode) + " direction " +
           std::to_string(f.referenceDirection) + ", response node " +
           std::to_string(f.responseNode) + " direction " + std::to_string(f.responseDirection);
}

std::string PointText(const MapPoint& p) {
    return "node " + std::to_string(p.node) +
           (p.anyDirection ? std::string() : " direction " + std::to_string(p.direction));
}

/// SI over file units for a quantity of these exponents.
double ToSi(const uff::UnitSystem& u, int lengthExponent, int forceExponent) {
    // Example: u.length = 0.001 with exponents (1, 0) gives 1000; with (-2, 1) and u.force = 1 it
    // gives 1e-6.
    return 1.0 / (std::pow(u.length, lengthExponent) * std::pow(u.force, forceExponent));
}

} // namespace

// Gives the band edges used for binning. User bands span the centre times 2^(∓1/6). Octave and
// third-octave centres are first snapped to the base-ten series, so neighbouring bands share an
// edge.
std::vector<std::pair<double, double>> ImportBandEdges(const Project& project) {
    std::vector<std::pair<double, double>> edges;
    for (double c : project.BandCentres()) {
        if (project.bands.type == BandType::user) {
            const double k = std::pow(2.0, 1.0 / 6.0);
            edges.emplace_back(c / k, c * k);
        } else if (project.bands.type == BandType::octave) {
            // Example: c = 125 gives n = round(-3.01) = -3, m ≈ 125.89 and edges ≈ 89.1 to 177.8
            // Hz.
            const double n = std::round(10.0 / 3.0 * std::log10(c / 1000.0));
            const double m = 1000.0 * std::pow(10.0, 3.0 * n / 10.0);
            edges.emplace_back(m * std::pow(10.0, -3.0 / 20.0), m * std::pow(10.0, 3.0 / 20.0));
        } else {
            // Example: c = 100 gives n = -10, m = 100 and edges ≈ 89.1 to 112.2 Hz.
            const double n = std::round(10.0 * std::log10(c / 1000.0));
            const double m = 1000.0 * std::pow(10.0, n / 10.0);
            edges.emplace_back(m * std::pow(10.0, -1.0 / 20.0), m * std::pow(10.0, 1.0 / 20.0));
        }
    }
    return edges;
}

Project ImportUff(const std::string& mapPath, UffImportFigures* figures) {
    Project project;
    std::vector<std::vector<MapPoint>> points;
    std::vector<MapExperiment> experiments;
    std::vector<std::string> files;
    MapReader(mapPath).Read(project, points, experiments, files);

    const std::vector<double> centres = project.BandCentres();
    const auto edges = ImportBandEdges(project);
    const std::size_t nb = centres.size();
    // Only octave and third-octave edges are known to be contiguous and rising; user bands are
    // scanned one by one.
    const bool ordered = project.bands.type != BandType::user;

    // The responses held while the files are read: bounded before anything
    // is allocated.
    std::uint64_t held = 0;
    // Sums rows·(rows + response points)·bands, the length of each Cells.squared; 10 excited and
    // 20 response points over 6 bands hold 1800. The limit is 2^26.
    for (const MapExperiment& x : experiments) {
        const std::uint64_t r = points[std::size_t(x.excited)].size();
        held += r * (r + points[std::size_t(x.response)].size()) * std::max<std::size_t>(nb, 1);
    }
    if (held > (std::uint64_t(1) << 26))
        throw ProjectError(mapPath + ": experiments: more than 67108864 transfer values in all");

    // Lists each map point under its node; a node has several entries only with distinct
    // directions.
    std::unordered_map<int, std::vector<PointRef>> byNode;
    for (std::size_t s = 0; s < points.size(); ++s)
        for (std::size_t i = 0; i < points[s].size(); ++i)
            byNode[points[s][i].node].push_back({int(s), int(i), points[s][i]});
    // experimentsOf maps a subsystem to the experiments exciting it, so a record's reference node
    // leads straight to its candidates.
    std::vector<std::vector<int>> experimentsOf(project.subsystems.size());
    std::vector<Cells> cells(experiments.size());
    for (std::size_t e = 0; e < experiments.size(); ++e) {
        const MapExperiment& x = experiments[e];
        experimentsOf[std::size_t(x.excited)].push_back(int(e));
        Cells& c = cells[e];
        c.rows = int(points[std::size_t(x.excited)].size());
        c.cols = c.rows + int(points[std::size_t(x.response)].size());
        c.squared.assign(std::size_t(c.rows) * std::size_t(c.cols) * nb, 0.0);
        c.real.assign(std::size_t(c.rows) * nb, 0.0);
        c.source.assign(std::size_t(c.rows) * std::size_t(c.cols), Source());
    }
    // Returns the first point at the node that accepts the direction, or null when the node is not
    // on the map.
    auto find = [&](int node, int direction) -> const PointRef* {
        const auto it = byNode.find(node);
        if (it == byNode.end())
            return nullptr;
        for (const PointRef& p : it->second)
            if (Matches(p.point, node, direction))
                return &p;
        return nullptr;
    };

    // Counts stay local and reach the caller only after a complete import; x, y, sq, re and lines
    // are reused for each record.
    UffImportFigures seen;
    std::vector<double> x;
    std::vector<std::complex<double>> y;
    std::vector<double> sq(nb), re(nb);
    std::vector<std::size_t> lines(nb);
    struct Target {
        int experiment, row, col;
    };
    std::vector<Target> targets;
    try {
        for (std::size_t fi = 0; fi < files.size(); ++fi) {
            uff::Reader reader(files[fi]);
            ++seen.files;
            seen.bytes += reader.Size();
            uff::Function f;
            while (reader.Next(f)) {
                ++seen.functions;
                const PointRef* ref = find(f.referenceNode, f.referenceDirection);
                const PointRef* resp = find(f.responseNode, f.responseDirection);
                // Records with either node off the map are skipped without any check.
                if (!ref || !resp)
                    continue;
                targets.clear();
                // A record serves each experiment that excites the reference's subsystem and
                // accepts its load case. A response in the excited subsystem fills column index,
                // and one in the response subsystem fills column rows + index.
                for (int e : experimentsOf[std::size_t(ref->subsystem)]) {
                    const MapExperiment& ex = experiments[std::size_t(e)];
                    if (ex.hasLoadCase && ex.loadCase != f.loadCase)
                        continue;
                    if (resp->subsystem == ex.excited)
                        targets.push_back({e, ref->index, resp->index});
                    else if (resp->subsystem == ex.response)
                        targets.push_back(
                            {e, ref->index, cells[std::size_t(e)].rows + resp->index});
                }
                // A record that fits no experiment is skipped unchecked; a used one must pass
                // every test below, or the whole import stops.
                if (targets.empty())
                    continue;
                ++seen.used;
                const std::string where = reader.Where(f) + ", " + Nodes(f) + ": ";
                auto refuse = [&](const std::string& what) { throw ProjectError(where + what); };
                if (f.functionType != 4)
                    refuse("function type " + std::to_string(f.functionType) +
                           ", a frequency response function (4) expected");
                if (!f.IsComplex())
                    refuse("real values; a frequency response function must be complex (a "
                           "magnitude cannot give the driving point's real part)");
                // Unknown and general abscissa types are accepted alongside frequency.
                if (f.abscissa.type != uff::kFrequency && f.abscissa.type != uff::kUnknown &&
                    f.abscissa.type != uff::kGeneral)
                    refuse("the abscissa is not frequency (data type " +
                           std::to_string(f.abscissa.type) + ")");
                const bool cavityResponse = project.subsystems[std::size_t(resp->subsystem)].cavity;
                const bool cavityExcited = project.subsystems[std::size_t(ref->subsystem)].cavity;
                // The ordinate's type gives the power of jω that makes it a mobility
                // (velocity over force) or pressure over volume velocity.
                int power = 0;
                double scale = 1.0;
                const int num = f.numerator.type;
                if (cavityResponse) {
                    if (num != uff::kPressure)
                        refuse("a response of type " + std::to_string(num) +
                               " at a microphone; pressure (15) expected");
                    scale = ToSi(f.units, -2, 1);
                } else {
                    if (num == uff::kDisplacement)
                        power = 1;
                    else if (num == uff::kAcceleration)
                        power = -1;
                    else if (num != uff::kVelocity)
                        refuse("a response of type " + std::to_string(num) +
                               " on a structure; displacement (8), velocity (11) or acceleration "
                               "(12) expected");
                    scale = ToSi(f.units, 1, 0);
                }
                const uff::Axis& den = f.denominator;
                // Volume-velocity excitation is recognised by the denominator's exponents as well
                // as its type.
                if (cavityExcited) {
                    if ((den.type != uff::kUnknown && den.type != uff::kGeneral) ||
                        den.lengthExponent != 3 || den.forceExponent != 0)
                        refuse(
                            "a cavity is excited by volume velocity: a denominator of type 0 or 1 "
                            "with length exponent 3 and force exponent 0 expected");
                    scale /= ToSi(f.units, 3, 0);
                } else {
                    if (den.type != uff::kExcitationForce && den.type != uff::kReactionForce)
                        refuse("a denominator of type " + std::to_string(den.type) +
                               "; a structure is excited by force (13 or 9)");
                    scale /= ToSi(f.units, 0, 1);
                }
                // Example: reference direction -3 and response direction 2 flip the sign once; two
                // negative directions leave it unchanged.
                scale *= Sign(f.referenceDirection) * Sign(f.responseDirection);

                reader.Values(x, y);
                std::fill(sq.begin(), sq.end(), 0.0);
                std::fill(re.begin(), re.end(), 0.0);
                std::fill(lines.begin(), lines.end(), 0);
                for (std::size_t i = 0; i < x.size(); ++i) {
                    const double fr = x[i];
                    if (!std::isfinite(fr) || !std::isfinite(y[i].real()) ||
                        !std::isfinite(y[i].imag()))
                        refuse("a value that is not a finite number (value " +
                               std::to_string(i + 1) + ")");
                    std::size_t b = 0;
                    if (ordered) {
                        // Bands follow each other without gaps: the last band whose
                        // lower edge is at or below the line.
                        std::size_t lo = 0, hi = nb;
                        // Finds the first band whose lower edge lies above fr; the band before it
                        // is the only candidate. With octave bands from 89.1 Hz, fr = 150 ends at
                        // lo = 1 and lands in band 0, since 150 < 177.8; fr = 80 ends at lo = 0
                        // and is skipped.
                        while (lo < hi) {
                            const std::size_t mid = (lo + hi) / 2;
                            if (edges[mid].first <= fr)
                                lo = mid + 1;
                            else
                                hi = mid;
                        }
                        if (lo == 0 || !(fr < edges[lo - 1].second))
                            continue;
                        b = lo - 1;
                    }
                    // Ordered bands stop after the candidate; user bands may overlap, so one line
                    // can add to several of them.
                    for (; b < nb; ++b) {
                        if (!(edges[b].first <= fr && fr < edges[b].second)) {
                            if (ordered)
                                break;
                            continue;
                        }
                        std::complex<double> v = y[i] * scale;
                        const std::complex<double> jw(0.0, 2.0 * kPi * fr);
                        // Displacement is multiplied by jω and acceleration divided by it, turning
                        // both into velocity; at 100 Hz, jω = 628.3j.
                        if (power == 1)
                            v *= jw;
                        else if (power == -1)
                            v /= jw;
                        sq[b] += std::norm(v);
                        re[b] += v.real();
                        ++lines[b];
                        if (ordered)
                            break;
                    }
                }
                // Every used record must put a line into every band, so each band mean is defined.
                for (std::size_t b = 0; b < nb; ++b)
                    if (lines[b] == 0)
                        refuse("no line in the band " + Hz(centres[b]) + " Hz (" +
                               Hz(edges[b].first) + " to " + Hz(edges[b].second) + " Hz)");
                for (const Target& t : targets) {
                    Cells& c = cells[std::size_t(t.experiment)];
                    const std::size_t cell =
                        std::size_t(t.row) * std::size_t(c.cols) + std::size_t(t.col);
                    Source& src = c.source[cell];
                    // A cell takes one record; a second is refused, naming the first one's file,
                    // dataset and line.
                    if (src.file >= 0)
                        refuse("a second record for " +
                               experiments[std::size_t(t.experiment)].place + " row " +
                               std::to_string(t.row + 1) + " column " + std::to_string(t.col + 1) +
                               "; the first is " + files[std::size_t(src.file)] + ": dataset " +
                               std::to_string(src.dataset) + " (line " + std::to_string(src.line) +
                               ")");
                    // The directions are kept for the driving-point message below, which otherwise
                    // has only the map point.
                    src = {int(fi), f.dataset, f.line, f.referenceDirection, f.responseDirection};
                    for (std::size_t b = 0; b < nb; ++b)
                        c.squared[cell * nb + b] = sq[b] / double(lines[b]);
                    // Only a driving point, where the column is the row's own point, keeps its
                    // mean real part.
                    if (t.col == t.row)
                        for (std::size_t b = 0; b < nb; ++b)
                            c.real[std::size_t(t.row) * nb + b] = re[b] / double(lines[b]);
                }
            }
        }
    } catch (const uff::UffError& e) {
        // Errors from the universal-file reader become ProjectError with their text unchanged.
        throw ProjectError(e.what());
    }

    for (std::size_t e = 0; e < experiments.size(); ++e) {
        const MapExperiment& ex = experiments[e];
        const Cells& c = cells[e];
        const auto& rowPoints = points[std::size_t(ex.excited)];
        const auto& colPoints = points[std::size_t(ex.response)];
        Experiment out;
        out.excited = ex.excited;
        out.response = ex.response;
        out.number = ex.number;
        out.pointsExcited = c.rows;
        out.pointsResponse = c.cols - c.rows;
        out.velocity.assign(nb, std::vector<std::vector<double>>(
                                    std::size_t(c.rows), std::vector<double>(std::size_t(c.cols))));
        // Every cell must be filled; the first empty one is reported with both its points.
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) {
                const Source& src =
                    c.source[std::size_t(r) * std::size_t(c.cols) + std::size_t(col)];
                if (src.file >= 0)
                    continue;
                const MapPoint& to = col < c.rows ? rowPoints[std::size_t(col)]
                                                  : colPoints[std::size_t(col - c.rows)];
                throw ProjectError(mapPath + ": " + ex.place + ": no record with reference " +
                                   PointText(rowPoints[std::size_t(r)]) + " and response " +
                                   PointText(to) + " in the files");
            }
        const Subsystem& a = project.subsystems[std::size_t(ex.excited)];
        const Subsystem& bsub = project.subsystems[std::size_t(ex.response)];
        // Energy per squared transfer value: a structure's size, or a cavity's size over ρc²
        // (1.21·343² ≈ 142355 Pa).
        const double rhoC2 = kAirDensity * kSoundSpeed * kSoundSpeed;
        const double factorA = a.cavity ? a.size / rhoC2 : a.size;
        const double factorB = bsub.cavity ? bsub.size / rhoC2 : bsub.size;
        for (std::size_t b = 0; b < nb; ++b) {
            double sumA = 0.0, sumB = 0.0;
            for (int r = 0; r < c.rows; ++r) {
                const double drive = c.real[std::size_t(r) * nb + b];
                // !(drive > 0) refuses zero, negative and NaN; the diagonal's source exists
                // because every cell was checked above.
                if (!(drive > 0)) {
                    const Source& src =
                        c.source[std::size_t(r) * std::size_t(c.cols) + std::size_t(r)];
                    const MapPoint& p = rowPoints[std::size_t(r)];
                    throw ProjectError(
                        files[std::size_t(src.file)] + ": dataset " + std::to_string(src.dataset) +
                        " (line " + std::to_string(src.line) + "), reference node " +
                        std::to_string(p.node) + " direction " +
                        std::to_string(src.referenceDirection) + ", response node " +
                        std::to_string(p.node) + " direction " +
                        std::to_string(src.responseDirection) + ": the driving point's real part " +
                        "is not above 0 in the band " + Hz(centres[b]) + " Hz (" + ex.place + ")");
                }
                for (int col = 0; col < c.cols; ++col) {
                    // t2 is the band mean of |Y|² over the driving point's mean real part, and
                    // velocity keeps its square root.
                    const double t2 =
                        c.squared[(std::size_t(r) * std::size_t(c.cols) + std::size_t(col)) * nb +
                                  b] /
                        drive;
                    out.velocity[b][std::size_t(r)][std::size_t(col)] = std::sqrt(t2);
                    if (col < c.rows) {
                        if (col != r)
                            sumA += t2;
                    } else {
                        sumB += t2;
                    }
                }
            }
            // eA averages t2 over the rows·(rows-1) off-diagonal excited cells, leaving out
            // driving points, and eB averages over all rows·(response points) cells. Example: 2
            // rows with t2 = 0.04 off the diagonal and size 6 give eA = 6·0.08/2 = 0.24.
            const double eA = factorA * sumA / (double(c.rows) * double(c.rows - 1));
            const double eB = factorB * sumB / (double(c.rows) * double(c.cols - c.rows));
            // A zero excited energy would make the ratio infinite, so it is refused along with
            // non-finite values.
            if (!(eA > 0) || !std::isfinite(eA) || !std::isfinite(eB))
                throw ProjectError(mapPath + ": " + ex.place + ": band " + Hz(centres[b]) +
                                   " Hz: the excited subsystem's energy is " +
                                   (std::isfinite(eA) && std::isfinite(eB) ? "0" : "not finite"));
            out.energyExcited.push_back(eA);
            out.energyResponse.push_back(eB);
            out.energyRatio.push_back(eB / eA);
        }
        project.experiments.push_back(std::move(out));
    }
    if (figures)
        *figures = seen;
    return project;
}

} // namespace vibrix
