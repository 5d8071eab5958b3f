// Time to import a demo-sized measurement from universal files: the default
// demo's subsystems and its 276 pairs, six points on each panel and four
// microphones, 144 lines from 90 Hz to 5.6 kHz in binary 58b records.
// Prints "uff: N records, X MB in Y s"; the files are removed afterwards.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "servers/host/JsonInput.h"
#include "servers/host/UffImport.h"
#include "servers/testsupport/UffWriter.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Builds the default demo and writes a map plus one universal file per excited subsystem and
// experiment number into a fresh folder. It times ImportUff over that map alone and returns 0 only
// when the importer used exactly as many functions as were written.
int Run() {
    const vibrix::Project demo = vibrix::MakeDemo(vibrix::DemoOptions());
    // mkdtemp replaces the six X's in place, so the array must be writable and afterwards holds
    // the folder's path; on failure nothing is written and the status is 1.
    char pattern[] = "/tmp/bench-uff-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path dir = pattern;

    // Node numbers: subsystem s, point i -> 1000 (s + 1) + i.
    auto pointsOf = [&](int s) { return demo.subsystems[std::size_t(s)].cavity ? 4 : 6; };
    // The map carries what the import is given: a format tag and version, the project without its
    // experiments, each subsystem's node numbers, the pairs, and the list of files filled in
    // below.
    json map;
    map["format"] = "vibrix-uff-map";
    map["version"] = 1;
    // The project text is parsed back into JSON so it nests in the map as an object, not as a
    // string.
    map["project"] = json::parse(vibrix::WriteProjectWithoutExperiments(demo));
    json points = json::object();
    // Example: panel subsystem 0 gets nodes 1000 to 1005, and a cavity at position 12 gets 13000
    // to 13003.
    for (std::size_t s = 0; s < demo.subsystems.size(); ++s) {
        json list = json::array();
        for (int i = 0; i < pointsOf(int(s)); ++i)
            list.push_back(1000 * int(s + 1) + i);
        points[demo.subsystems[s].name] = list;
    }
    map["points"] = points;
    // A std::map keeps the keys ordered, so files are written in (A, n) order, and the set drops a
    // response subsystem that appears twice for one key.
    std::map<std::pair<int, int>, std::set<int>> responses; // (A, n) -> B
    json experiments = json::array();
    for (const auto& x : demo.experiments) {
        experiments.push_back({{"excited", demo.subsystems[std::size_t(x.excited)].name},
                               {"response", demo.subsystems[std::size_t(x.response)].name},
                               {"number", x.number},
                               {"loadCase", x.number}});
        responses[{x.excited, x.number}].insert(x.response);
    }
    map["experiments"] = experiments;
    map["files"] = json::array();

    std::vector<double> lines;
    lines.reserve(144);
    // Logarithmic spacing: i = 0 gives 90 Hz, i = 143 gives 5600 Hz, and neighbouring lines differ
    // by the ratio (5600/90)^(1/143).
    for (int i = 0; i < 144; ++i)
        lines.push_back(90.0 * std::pow(5600.0 / 90.0, i / 143.0));
    std::size_t records = 0;
    for (const auto& [key, bs] : responses) {
        const auto [a, n] = key;
        // One file per excited subsystem and experiment number; for example, subsystem 3 in
        // experiment 2 is written to "exc3-2.uff".
        const std::string name = "exc" + std::to_string(a) + "-" + std::to_string(n) + ".uff";
        map["files"].push_back(name);
        std::ofstream out(dir / name, std::ios::binary);
        std::vector<int> targets(bs.begin(), bs.end());
        // A comes first, so each reference point r is written against its own subsystem's points
        // before the responding subsystems'. This is the column order of Experiment::velocity.
        targets.insert(targets.begin(), a);
        // Records per file are A's points times the points of all targets. For example, a panel
        // with two panel responses and the cabin gives 6 × (6 + 6 + 6 + 4) = 132.
        for (int r = 0; r < pointsOf(a); ++r)
            for (int b : targets)
                for (int c = 0; c < pointsOf(b); ++c) {
                    testsupport::UffFunction f;
                    f.loadCase = n;
                    f.referenceNode = 1000 * (a + 1) + r;
                    f.referenceDirection = demo.subsystems[std::size_t(a)].cavity ? 0 : 3;
                    f.responseNode = 1000 * (b + 1) + c;
                    f.responseDirection = demo.subsystems[std::size_t(b)].cavity ? 0 : 3;
                    // Cavity ends get numerator and denominator codes different from the defaults
                    // left for panel ends.
                    if (demo.subsystems[std::size_t(b)].cavity) {
                        f.numeratorType = 15;
                        f.numeratorLength = -2;
                        f.numeratorForce = 1;
                    }
                    if (demo.subsystems[std::size_t(a)].cavity) {
                        f.denominatorType = 1;
                        f.denominatorLength = 3;
                        f.denominatorForce = 0;
                    }
                    // Single precision and an uneven abscissa, so each record carries its own x
                    // values, the 144 lines.
                    f.doublePrecision = false;
                    f.even = false;
                    f.x = lines;
                    const bool driving = a == b && r == c;
                    // The driving point gets 1e-3, A's other points 1e-4, and points of another
                    // subsystem 1e-4 / 2 = 5e-5.
                    const double level = driving ? 1e-3 : 1e-4 / (1 + (b != a));
                    for (double fr : lines) {
                        // A one-pole roll-off: the magnitude is level / sqrt(1 + (f/800)²), so at
                        // 800 Hz it is the level divided by √2.
                        std::complex<double> y = level / std::complex<double>(1.0, fr / 800.0);
                        if (!driving)
                            y *= std::exp(std::complex<double>(0.0, -fr * (r + c + 1) / 3000.0));
                        f.y.push_back(y);
                    }
                    out << testsupport::UffBinary(f);
                    ++records;
                }
    }
    // The map is written last so that its list of files is complete.
    std::ofstream(dir / "map.json") << map.dump(1);

    vibrix::UffImportFigures figures;
    // Timing starts after all files exist, so only the import is measured.
    const auto start = std::chrono::steady_clock::now();
    const vibrix::Project p = vibrix::ImportUff((dir / "map.json").string(), &figures);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("uff: %zu records, %.1f MB in %.2f s (%zu files, %zu pairs)\n", figures.functions,
                double(figures.bytes) / 1e6, seconds, figures.files, p.experiments.size());
    fs::remove_all(dir);
    return records == figures.used ? 0 : 1;
}

} // namespace

int main() {
    try {
        return Run();
    } catch (const std::exception& e) {
        // Any exception from the run ends as a message and status 1.
        std::fprintf(stderr, "bench_uff: %s\n", e.what());
        return 1;
    }
}
