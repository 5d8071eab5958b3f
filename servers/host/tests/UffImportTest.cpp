// UFF 58 import: small files written from known analytic responses, every
// band value, energy and ratio compared with the band rule computed here on
// its own, and every refusal naming the file, the dataset and the nodes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elemcore/testsupport/ProgramRun.h"
#include "servers/host/UffImport.h"
#include "servers/testsupport/UffWriter.h"

using testing::HasSubstr;
using testsupport::InScratchFolder;
using testsupport::UffFunction;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
// kJ is the imaginary unit, used for jω and for the phase terms.
const Complex kJ(0.0, 1.0);

// The little vehicle: a floor excited by a shaker at its two points, a dash
// and a cabin responding; the cabin excited by a loudspeaker at its two
// microphones, the floor responding.
struct Point {
    // direction keeps its sign: a negative one turns the recorded response over, as Record shows.
    int node, direction;
};
// Node numbers place each subsystem in its own range: floor 11–12, dash 21–23 and cabin
// microphones 31–32, which the ref >= 31 test in Response relies on.
const std::vector<Point> kFloor = {{11, 3}, {12, -3}};
const std::vector<Point> kDash = {{21, 3}, {22, 3}, {23, 1}};
const std::vector<Point> kCabin = {{31, 0}, {32, 0}};
// The sizes Compute scales energies by: the masses of the two structures and the cabin's volume.
constexpr double kFloorMass = 10.0, kDashMass = 5.0, kCabinVolume = 2.0;

/// The analytic response of node `resp` to unit excitation at `ref`, in SI
/// and in the direction of the map's points: mobility (m/s)/N on
/// structures, Pa/N at microphones, and per m³/s for the loudspeaker.
Complex Response(int ref, int resp, double f) {
    // Driving points get amplitude 1e-3, and transfers 1e-4 × (1 + 0.3 × ((7·ref + 3·resp) mod
    // 5)). For ref 11 and resp 12: 77 + 36 = 113, mod 5 is 3, so the amplitude is 1.9e-4. The real
    // part of a / (1 + jf/800) is a / (1 + (f/800)²), always above 0, which the driving-point
    // check needs.
    const double a = ref == resp ? 1e-3 : 1e-4 * (1.0 + 0.3 * ((ref * 7 + resp * 3) % 5));
    Complex y = a / (1.0 + kJ * f / 800.0);
    // Only transfers get the phase lag, so driving points keep a positive real part.
    if (ref != resp)
        y *= std::exp(-kJ * f / 300.0);
    if (ref >= 31)
        y *= 400.0; // pressure per volume velocity is large
    return y;
}

enum class Quantity { displacement, velocity, acceleration };

// One form the files take; the flags combine format, byte order, precision, line spacing, response
// quantity, band kind and units.
struct Case {
    const char* name;
    bool binary;
    bool bigEndian;
    bool doublePrecision;
    bool even;
    Quantity quantity; ///< of the structures' responses
    bool octave;
    bool inchUnits; ///< a dataset 164 of inches and pound-force
};

const Case kCases[] = {
    {"ascii double even velocity", false, false, true, true, Quantity::velocity, false, false},
    {"ascii single uneven acceleration", false, false, false, false, Quantity::acceleration, false,
     false},
    {"binary double uneven displacement, big endian", true, true, true, false,
     Quantity::displacement, false, false},
    {"binary single even velocity", true, false, false, true, Quantity::velocity, false, false},
    {"ascii double even acceleration in inches, octaves", false, false, true, true,
     Quantity::acceleration, true, true},
    {"binary double even velocity in inches", true, false, true, true, Quantity::velocity, false,
     true},
};

constexpr double kInch = 39.37007874015748; // inches per metre
constexpr double kPound = 0.2248089431;     // pound-force per newton

class TheUffImport : public InScratchFolder {
protected:
    // Where a record landed: its file and its 1-based dataset number within that file, counted as
    // written, so refusal messages can be checked against it.
    struct Written {
        std::string file;
        int dataset;
        int refNode, respNode;
    };

    /// Lines of a case: even from 50 Hz, or uneven in geometric steps.
    static std::vector<double> Lines(const Case& c) {
        // Even lines run 50, 52.5, ... up to just below the top: 40 lines under 150 Hz and 140
        // under 400 Hz. Uneven lines run 60 × 1.013^k, 71 lines under 150 Hz.
        const double top = c.octave ? 400.0 : 150.0;
        std::vector<double> x;
        if (c.even) {
            for (double f = 50.0; f < top; f += 2.5)
                x.push_back(f);
        } else {
            for (double f = 60.0; f < top; f *= 1.013)
                x.push_back(f);
        }
        return x;
    }

    // Builds the record of one reference point and one response point as the writer takes it. Even
    // records are described by start and step alone, while uneven ones carry each abscissa in x.
    UffFunction Record(const Case& c, Point ref, Point resp, bool cavityExcited,
                       bool cavityResponse, int loadCase) const {
        UffFunction f;
        f.loadCase = loadCase;
        f.referenceNode = ref.node;
        f.referenceDirection = ref.direction;
        f.responseNode = resp.node;
        f.responseDirection = resp.direction;
        f.doublePrecision = c.doublePrecision;
        f.even = c.even;
        const std::vector<double> lines = Lines(c);
        f.start = lines.front();
        f.step = 2.5;
        if (!c.even)
            f.x = lines;
        // Pressure responses take type 15 whatever the case's quantity; structures take 8, 12 or
        // 11 for displacement, acceleration or velocity.
        if (cavityResponse) {
            f.numeratorType = 15;
            f.numeratorLength = -2;
            f.numeratorForce = 1;
        } else {
            f.numeratorType = c.quantity == Quantity::displacement   ? 8
                              : c.quantity == Quantity::acceleration ? 12
                                                                     : 11;
        }
        // Only loudspeaker references set the denominator fields; force references leave the
        // writer's values.
        if (cavityExcited) {
            f.denominatorType = 1;
            f.denominatorLength = 3;
            f.denominatorForce = 0;
        }
        // The sign of a direction turns the measured response: the record
        // holds what a sensor pointing that way reads.
        const double sign = (ref.direction < 0 ? -1.0 : 1.0) * (resp.direction < 0 ? -1.0 : 1.0);
        double units = 1.0;
        // Converts the SI response into the file's units, lengths in inches, forces in pound-force
        // and volume velocity in cubic inches, so the importer must scale it back through dataset
        // 164.
        if (c.inchUnits) {
            units = cavityResponse ? kPound / (kInch * kInch) : kInch;
            units /= cavityExcited ? kInch * kInch * kInch : kPound;
        }
        for (double fr : lines) {
            // Uneven lines use the abscissa as stored in the file's precision, so the analytic
            // value is taken at the frequency the importer will read; even lines use the exact
            // frequency.
            const double xf = testsupport::WrittenAbscissa(fr, c.doublePrecision, c.binary);
            const Complex jw = kJ * 2.0 * kPi * (c.even ? fr : xf);
            Complex y = Response(ref.node, resp.node, c.even ? fr : xf) * sign * units;
            // Acceleration multiplies the mobility by jω and displacement divides it by jω, so the
            // importer must convert both back to velocity.
            if (!cavityResponse && c.quantity == Quantity::acceleration)
                y *= jw;
            if (!cavityResponse && c.quantity == Quantity::displacement)
                y /= jw;
            f.y.push_back(y);
        }
        return f;
    }

    /// Writes the scene of `c` into a.uff (floor excited, load case 1) and
    /// b.uff (cabin excited, load case 2; and a record of load case 9 that
    /// no experiment selects), `change` applied to each record first (false:
    /// leave it out).
    void WriteScene(const Case& c, const std::function<bool(UffFunction&)>& change = nullptr) {
        m_written.clear();
        auto write = [&](const std::string& name, Point ref, const std::vector<Point>& own,
                         const std::vector<const std::vector<Point>*>& others, bool cavity,
                         int loadCase) {
            std::ofstream out(m_dir / name, std::ios::binary | std::ios::app);
            std::vector<std::pair<Point, bool>> responses;
            responses.reserve(own.size());
            // Own points come first, then the other subsystems' points in the order given; a
            // response counts as pressure when it lies on the cabin.
            for (Point p : own)
                responses.emplace_back(p, cavity);
            for (const auto* list : others)
                for (Point p : *list)
                    responses.emplace_back(p, list == &kCabin);
            for (const auto& [resp, cavityResponse] : responses) {
                UffFunction f = Record(c, ref, resp, cavity, cavityResponse, loadCase);
                // change may edit the record in place, or return false to leave it out of both the
                // file and m_written.
                if (change && !change(f))
                    continue;
                out << (c.binary ? testsupport::UffBinary(f, c.bigEndian)
                                 : testsupport::UffAscii(f));
                // The pre-increment numbers datasets from 1, after the units dataset when there is
                // one.
                m_written.push_back({name, ++m_datasets[name], f.referenceNode, f.responseNode});
            }
        };
        for (const char* name : {"a.uff", "b.uff"}) {
            fs::remove(m_dir / name);
            m_datasets[name] = 0;
            // In the inch cases the units dataset goes first in each file and counts as dataset 1.
            if (c.inchUnits) {
                std::ofstream(m_dir / name, std::ios::binary)
                    << testsupport::UffUnits(7, kInch, kPound, 1.8);
                m_datasets[name] = 1;
            }
        }
        // a.uff gets 2 floor references × 7 responses = 14 records, and b.uff gets 2 microphone
        // references × 4 = 8 plus 2 of load case 9. This gives the 24 functions and 22 used that
        // the first test expects.
        for (Point r : kFloor)
            write("a.uff", r, kFloor, {&kDash, &kCabin}, false, 1);
        for (Point r : kCabin)
            write("b.uff", r, kCabin, {&kFloor}, true, 2);
        write("b.uff", kFloor[0], kFloor, {}, false, 9);
    }

    // The map the importer reads: an embedded project, the points of each subsystem in row and
    // column order, three experiments with their load cases, and the files.
    json Map(const Case& c) const {
        auto points = [](const std::vector<Point>& list, bool withDirection) {
            json a = json::array();
            for (Point p : list)
                a.push_back(withDirection ? json::array({p.node, p.direction}) : json(p.node));
            return a;
        };
        return json{
            {"format", "vibrix-uff-map"},
            {"version", 1},
            {"project",
             {{"format", "vibrix-project"},
              {"version", 1},
              {"bands",
               {{"type", c.octave ? "octave" : "one-third-octave"},
                {"start", c.octave ? 125 : 100},
                {"end", c.octave ? 250 : 125}}},
              {"subsystems",
               json::array({{{"name", "Floor"}, {"kind", "structure"}, {"mass", kFloorMass}},
                            {{"name", "Dash"}, {"kind", "structure"}, {"mass", kDashMass}},
                            {{"name", "Cabin"}, {"kind", "cavity"}, {"volume", kCabinVolume}}})},
              {"junctions",
               json::array({json::array({"Floor", "Dash"}), json::array({"Floor", "Cabin"})})},
              {"targets", json::array({"Cabin"})},
              {"mainTarget", "Cabin"},
              {"inputs",
               {{"front", json::array()},
                {"rear", json::array()},
                {"center", json::array()},
                {"sensor", json::array({"Floor"})}}}}},
            // The floor's points by node only: each node has one direction there.
            {"points",
             {{"Floor", points(kFloor, false)},
              {"Dash", points(kDash, true)},
              {"Cabin", points(kCabin, false)}}},
            {"experiments",
             json::array(
                 {{{"excited", "Floor"}, {"response", "Dash"}, {"number", 1}, {"loadCase", 1}},
                  {{"excited", "Floor"}, {"response", "Cabin"}, {"number", 1}, {"loadCase", 1}},
                  {{"excited", "Cabin"}, {"response", "Floor"}, {"number", 1}, {"loadCase", 2}}})},
            {"files", json::array({"a.uff", "b.uff"})},
        };
    }

    // Overwrites map.json on each call, so every refusal case reads only its own map.
    std::string WriteMap(const json& map) {
        const fs::path p = m_dir / "map.json";
        std::ofstream(p, std::ios::binary) << map.dump(1);
        return p.string();
    }

    /// The band rule done here: band edges from the base-10 series, the lines
    /// of each band, √(Σ|Y_rc|² / Σ Re Y_rr), energies and the ratio.
    struct Expected {
        std::vector<std::vector<std::vector<double>>> t; // [band][r][c]
        std::vector<double> eA, eB, ratio;
    };
    // Works from Response in SI directly, so whatever the case's quantity, units or signs, the
    // importer must arrive at the same numbers. Bands are one-third octaves k = −10, −9 (100 and
    // 125.9 Hz) or octaves k = −3, −2 (125.9 and 251.2 Hz).
    static Expected Compute(const Case& c, const std::vector<Point>& a, const std::vector<Point>& b,
                            double sizeA, double sizeB, bool cavityA, bool cavityB) {
        const std::vector<int> n = c.octave ? std::vector<int>{-3, -2} : std::vector<int>{-10, -9};
        Expected e;
        std::vector<Point> cols = a;
        cols.insert(cols.end(), b.begin(), b.end());
        for (int k : n) {
            const double step = c.octave ? 3.0 : 1.0;
            const double mid = 1000.0 * std::pow(10.0, step * k / 10.0);
            // Edges lie at the centre times 10^(∓step/20): the 125.9 Hz one-third octave spans
            // 112.2 to 141.25 Hz, lower edge included, upper edge excluded.
            const double lo = mid * std::pow(10.0, -step / 20.0);
            const double hi = mid * std::pow(10.0, step / 20.0);
            std::vector<double> band;
            for (double f : Lines(c)) {
                // The band test uses the frequency as stored, as the importer sees it.
                const double xf =
                    c.even ? f : testsupport::WrittenAbscissa(f, c.doublePrecision, c.binary);
                if (xf >= lo && xf < hi)
                    band.push_back(xf);
            }
            std::vector<std::vector<double>> t(a.size(), std::vector<double>(cols.size()));
            double sumA = 0, sumB = 0;
            for (std::size_t r = 0; r < a.size(); ++r) {
                double drive = 0;
                for (double f : band)
                    drive += Response(a[r].node, a[r].node, f).real();
                for (std::size_t col = 0; col < cols.size(); ++col) {
                    double s = 0;
                    for (double f : band)
                        s += std::norm(Response(a[r].node, cols[col].node, f));
                    // T[r][col] = √(Σ|Y|² / Σ Re Y_rr) over the band's lines; the driving-point
                    // sum normalises each row by its own reference.
                    t[r][col] = std::sqrt(s / drive);
                    // Columns past the excited points feed the response energy; the excited
                    // subsystem's own off-diagonal columns feed its energy, and its driving point
                    // feeds neither.
                    if (col >= a.size())
                        sumB += s / drive;
                    else if (col != r)
                        sumA += s / drive;
                }
            }
            // ρc² with ρ = 1.21 and c = 343 gives 142,355.29; a cavity's size becomes volume /
            // ρc², while a structure's size is its mass.
            const double rc2 = 1.21 * 343.0 * 343.0;
            // Averaged over the n(n−1) transfers among the excited points, 2 for the floor's two,
            // and over the n_a × n_b cross transfers, 6 for floor to dash.
            const double eA =
                (cavityA ? sizeA / rc2 : sizeA) * sumA / double(a.size() * (a.size() - 1));
            const double eB = (cavityB ? sizeB / rc2 : sizeB) * sumB / double(a.size() * b.size());
            e.t.push_back(t);
            e.eA.push_back(eA);
            e.eB.push_back(eB);
            e.ratio.push_back(eB / eA);
        }
        return e;
    }

    std::vector<Written> m_written;
    std::map<std::string, int> m_datasets;
};

// The tolerance is relative to the expected value, so a zero expectation must match exactly.
void ExpectNear(double got, double want, double relative, const std::string& what) {
    EXPECT_NEAR(got, want, relative * std::fabs(want)) << what;
}

} // namespace

// Every case writes its own scene and map, and must give three experiments whose energies, ratios
// and every T value match Compute.
TEST_F(TheUffImport, GivesTheBandRuleOfAnalyticResponsesForEveryFormTheFilesTake) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteScene(c);
        vibrix::UffImportFigures figures;
        const vibrix::Project p = vibrix::ImportUff(WriteMap(Map(c)), &figures);
        EXPECT_EQ(figures.files, 2u);
        EXPECT_EQ(figures.functions, 2u * 7u + 2u * 4u + 2u);
        EXPECT_EQ(figures.used, 2u * 7u + 2u * 4u) << "the record of load case 9 is not used";
        ASSERT_EQ(p.experiments.size(), 3u);
        // Single-precision files store about seven digits, hence the looser 2e-5.
        const double tolerance = c.doublePrecision ? 1e-9 : 2e-5;
        // In map order: Floor to Dash, Floor to Cabin, Cabin to Floor, each with its excited
        // subsystem first.
        const Expected want[3] = {
            Compute(c, kFloor, kDash, kFloorMass, kDashMass, false, false),
            Compute(c, kFloor, kCabin, kFloorMass, kCabinVolume, false, true),
            Compute(c, kCabin, kFloor, kCabinVolume, kFloorMass, true, false),
        };
        for (int e = 0; e < 3; ++e) {
            const vibrix::Experiment& x = p.experiments[std::size_t(e)];
            ASSERT_EQ(x.velocity.size(), 2u);
            for (std::size_t b = 0; b < 2; ++b) {
                const std::string at =
                    "experiment " + std::to_string(e) + " band " + std::to_string(b);
                ExpectNear(x.energyExcited[b], want[e].eA[b], tolerance, at + " E_A");
                ExpectNear(x.energyResponse[b], want[e].eB[b], tolerance, at + " E_B");
                ExpectNear(x.energyRatio[b], want[e].ratio[b], tolerance, at + " ratio");
                ASSERT_EQ(x.velocity[b].size(), want[e].t[b].size());
                for (std::size_t r = 0; r < x.velocity[b].size(); ++r) {
                    ASSERT_EQ(x.velocity[b][r].size(), want[e].t[b][r].size());
                    for (std::size_t col = 0; col < x.velocity[b][r].size(); ++col)
                        ExpectNear(x.velocity[b][r][col], want[e].t[b][r][col], tolerance,
                                   at + " T[" + std::to_string(r) + "][" + std::to_string(col) +
                                       "]");
                }
            }
        }
    }
}

TEST_F(TheUffImport, RefusesWhatCannotGiveABandValueNamingFileDatasetAndNodes) {
    // All refusals use the first case: ASCII, double precision, even lines, velocity, SI units.
    const Case& c = kCases[0];
    struct Refusal {
        const char* what;
        std::function<bool(UffFunction&)> change;
        int refNode, respNode; ///< the record named; 0: none (a missing record)
        const char* message;
    };
    // Each change spoils or drops one record. The message is matched as a substring, and for
    // records that exist the place prefix is checked too.
    const Refusal refusals[] = {
        {"a missing record",
         [](UffFunction& f) { return !(f.referenceNode == 12 && f.responseNode == 22); }, 0, 0,
         "map.json: experiments[0] (Floor -> Dash, 1): no record with reference node 12 and "
         "response node 22 direction 3 in the files"},
        {"a record of another function type",
         [](UffFunction& f) {
             if (f.referenceNode == 11 && f.responseNode == 21)
                 f.functionType = 3;
             return true;
         },
         11, 21, "function type 3, a frequency response function (4) expected"},
        {"a real-valued record",
         [](UffFunction& f) {
             if (f.referenceNode == 12 && f.responseNode == 31)
                 f.complex = false;
             return true;
         },
         12, 31, "real values; a frequency response function must be complex"},
        {"a band without a line",
         [](UffFunction& f) {
             if (f.referenceNode == 32 && f.responseNode == 11)
                 f.y.resize(20); // 50 to 97.5 Hz: nothing in the 125 Hz band
             return true;
         },
         32, 11, "no line in the band 125 Hz (112.2 to 141.25 Hz)"},
        {"a driving point giving power back",
         [](UffFunction& f) {
             // Negating the driving point makes its real part negative on every line, and the
             // refusal names the 100 Hz band.
             if (f.referenceNode == 12 && f.responseNode == 12)
                 for (auto& y : f.y)
                     y = -y;
             return true;
         },
         12, 12, "the driving point's real part is not above 0 in the band 100 Hz"},
        {"a velocity at a microphone",
         [](UffFunction& f) {
             // A microphone response labelled as velocity must be refused even though its values
             // are otherwise unchanged.
             if (f.referenceNode == 11 && f.responseNode == 32)
                 f.numeratorType = 11;
             return true;
         },
         11, 32, "a response of type 11 at a microphone; pressure (15) expected"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        WriteScene(c, r.change);
        const std::string map = WriteMap(Map(c));
        try {
            vibrix::ImportUff(map);
            ADD_FAILURE() << "imported";
        } catch (const vibrix::ProjectError& e) {
            const std::string text = e.what();
            EXPECT_THAT(text, HasSubstr(r.message));
            if (r.refNode) {
                // Takes the first record written with these nodes, the one the refusal concerns;
                // the message must name its file, its dataset and both node-direction pairs.
                const Written* w = nullptr;
                for (const Written& x : m_written)
                    if (x.refNode == r.refNode && x.respNode == r.respNode && !w)
                        w = &x;
                ASSERT_NE(w, nullptr);
                EXPECT_THAT(text, HasSubstr(w->file + ": dataset " + std::to_string(w->dataset) +
                                            " (line "));
                EXPECT_THAT(
                    text, HasSubstr("reference node " + std::to_string(r.refNode) + " direction "));
                EXPECT_THAT(
                    text, HasSubstr("response node " + std::to_string(r.respNode) + " direction "));
            }
        }
    }

    // A second record for one response, the program's exit status, and no file.
    WriteScene(c);
    // Appends a second 12 → 23 record to b.uff. Without inches b.uff holds 8 + 2 = 10 datasets, so
    // this one is dataset 11. Reference 12 is row 2, and 23 is column 5, after the floor's 11 and
    // 12 and the dash's 21 and 22.
    std::ofstream(m_dir / "b.uff", std::ios::binary | std::ios::app)
        << testsupport::UffAscii(Record(c, kFloor[1], kDash[2], false, false, 1));
    const std::string map = WriteMap(Map(c));
    const fs::path out = m_dir / "out.rvp";
    // Runs the program itself to see its exit status and to check that out.rvp is not written.
    const auto run = testsupport::RunProgram(VIBRIX_HOST, {"import-uff", map, out.string()}, m_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("b.uff: dataset 11 (line "));
    EXPECT_THAT(run.err, HasSubstr("reference node 12 direction -3, response node 23 direction 1: "
                                   "a second record for experiments[0] (Floor -> Dash, 1) row 2 "
                                   "column 5; the first is "));
    EXPECT_FALSE(fs::exists(out));
}

// The scene is written once; each case edits a fresh map and expects the map's file name and the
// JSON path in the message.
TEST_F(TheUffImport, RefusesAMapThatCannotBeReadWithThePlace) {
    const Case& c = kCases[0];
    WriteScene(c);
    struct Bad {
        std::function<void(json&)> change;
        const char* message;
    };
    const Bad bad[] = {
        {[](json& m) { m["format"] = "uff"; }, "map.json: format: expected \"vibrix-uff-map\""},
        {[](json& m) {
             m["points"]["Flor"] = {1, 2};
         },
         "map.json: points: unknown subsystem \"Flor\""},
        {[](json& m) {
             // Dash[1] becomes [21, 3], repeating node 21 of Dash[0].
             m["points"]["Dash"][1] = json::array({21, 3});
         },
         "map.json: points.Dash[1]: node 21 is given twice"},
        {[](json& m) {
             // Direction 7 is not one the map accepts, so the pair is reported as having the wrong
             // shape.
             m["points"]["Dash"][0] = json::array({21, 7});
         },
         "map.json: points.Dash[0]: expected [node, direction]"},
        {[](json& m) { m["points"]["Floor"] = {11}; },
         "map.json: experiments[0]: \"Floor\" has 1 point; an excited subsystem needs 2 or more"},
        {[](json& m) { m["experiments"][1]["loadCase"] = 3; },
         "map.json: experiments[1]: experiment 1 of \"Floor\" has another load case than "
         "experiments[0]"},
        {[](json& m) { m["project"]["subsystems"][0]["mass"] = -1; },
         "map.json: project.subsystems[0].mass: expected a value above 0"},
        {[](json& m) { m["files"] = {"missing.uff"}; }, "missing.uff: cannot open: "},
        {[](json& m) { m["files"] = {"."}; }, ": not a regular file"},
    };
    for (const Bad& b : bad) {
        json m = Map(c);
        b.change(m);
        SCOPED_TRACE(m.dump());
        try {
            vibrix::ImportUff(WriteMap(m));
            ADD_FAILURE() << "imported";
        } catch (const vibrix::ProjectError& e) {
            EXPECT_THAT(e.what(), HasSubstr(b.message));
        }
    }
    // A key given twice in one object, and a FIFO in place of a file.
    std::ofstream(m_dir / "map.json") << R"({"format": "vibrix-uff-map", "format": "x"})";
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the ProjectError
    // type.
    EXPECT_THROW(
        {
            try {
                vibrix::ImportUff((m_dir / "map.json").string());
            } catch (const vibrix::ProjectError& e) {
                EXPECT_THAT(e.what(), HasSubstr("the key \"format\" is given twice"));
                throw;
            }
        },
        vibrix::ProjectError);
    // A FIFO named in files must be refused by its kind; opening it for reading would wait for a
    // writer.
    ASSERT_EQ(::mkfifo((m_dir / "fifo.uff").c_str(), 0600), 0);
    json m = Map(c);
    m["files"] = {"fifo.uff"};
    try {
        vibrix::ImportUff(WriteMap(m));
        ADD_FAILURE() << "imported";
    } catch (const vibrix::ProjectError& e) {
        EXPECT_THAT(e.what(), HasSubstr("fifo.uff: not a regular file"));
    }
}
