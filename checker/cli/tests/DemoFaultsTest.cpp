// The demo as a user meets it: the default vehicle of `vibrix-host
// make-demo` with its planted faults, and the same with --clean, run through
// `trovchecker` with docs/samples/demo-settings.json. The validity check
// must flag the floor split the model lacks, and the sensor check's first
// removal step must take out FloorFront's loose accelerometer (local point
// 6), which the test finds on its own from the exported measurements by the
// removal rule. Without the faults, neither happens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/testsupport/DemoProject.h"
#include "checker/testsupport/WorkbookJson.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/TextFiles.h"
#include "platform/testsupport/Processes.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunProgram;

namespace {

// ---------------------------------------------------------------------------
// The measured data of the exported project, and the sensor check's first
// removal step evaluated on it directly.

struct Pair {
    int r = 0, q = 0;
    std::vector<std::vector<std::vector<double>>> v; // [band][row][column]
    std::vector<double> responseEnergy;
};

struct Measured {
    std::map<std::string, double> size; // mass or volume
    std::map<std::tuple<std::string, std::string, int>, Pair> pairs;
    const Pair& At(const std::string& a, const std::string& b, int n) const {
        return pairs.at({a, b, n});
    }
    const Pair* Find(const std::string& a, const std::string& b, int n) const {
        auto it = pairs.find({a, b, n});
        return it == pairs.end() ? nullptr : &it->second;
    }
};

/// Only the pairs the demo's sensor setting reads: a full export is large.
Measured ReadExport(const std::string& path) {
    std::ifstream in(path);
    const json j = json::parse(in);
    Measured m;
    for (const auto& s : j["subsystems"])
        m.size[s["name"]] =
            s["kind"] == "structure" ? s["mass"].get<double>() : s["volume"].get<double>();
    for (const auto& x : j["experiments"]) {
        const std::string a = x["excited"], b = x["response"];
        if (b != "Cabin" && a != "Dash")
            continue;
        Pair p;
        p.r = x["points"]["excited"];
        p.q = x["points"]["response"];
        p.v = x["velocity"].get<std::vector<std::vector<std::vector<double>>>>();
        p.responseEnergy = x["energy"]["response"].get<std::vector<double>>();
        m.pairs[{a, b, x["number"].get<int>()}] = std::move(p);
    }
    return m;
}

double Db(double x) {
    return x == 0 ? 0 : 10 * std::log10(x);
}

/// The demo setting: targets FloorFront and FloorRear (one LP row per
/// point, all candidates), processing panels Dash and Roof, rim excitation
/// from the Dash in experiment 1, the cabin as target, 100 Hz - 1 kHz (the
/// first 11 bands), threshold 0 dB. Returns the 1-based LP number the
/// removal rule takes out first among LP rows 1 to `rows`.
int FirstRemoval(const Measured& m, int rows) {
    constexpr double kK = 7.024677481251312e-6; // 1 / (1.21 · 343²)
    const std::string cabin = "Cabin", rim = "Dash";
    const double volume = m.size.at(cabin);
    constexpr int kBands = 11;
    // ū²·V·K / (v̄²·m) from the panel's own experiment with the cabin.
    auto ratio = [&](const std::string& s, int b, const std::vector<int>& use) {
        const Pair& p = m.At(s, cabin, 1);
        double self = 0, cross = 0;
        int ns = 0, nc = 0;
        for (int k = 0; k < p.r; ++k) {
            if (k >= int(use.size()) || use[std::size_t(k)] <= 0)
                continue;
            for (int j = 0; j < p.r; ++j)
                if (j != k && j < int(use.size()) && use[std::size_t(j)] > 0) {
                    self += p.v[std::size_t(b)][std::size_t(k)][std::size_t(j)];
                    ++ns;
                }
            for (int q = 0; q < p.q; ++q) {
                cross += p.v[std::size_t(b)][std::size_t(k)][std::size_t(p.r) + std::size_t(q)];
                ++nc;
            }
        }
        self /= ns;
        cross /= nc;
        return cross * cross * volume * kK / (self * self * m.size.at(s));
    };
    // (mean transfer value from the rim's points to the used points)² · mass;
    // the rim itself is self-excited, read from its pair with the cabin.
    auto energy = [&](const std::string& s, int b, const std::vector<int>* set) {
        const bool self = s == rim;
        const Pair& p = self ? m.At(s, cabin, 1) : m.At(rim, s, 1);
        const int responses = self ? p.r : p.q, offset = self ? 0 : p.r;
        double sum = 0;
        int count = 0;
        for (int j = 0; j < responses; ++j) {
            if (set && (j >= int(set->size()) || (*set)[std::size_t(j)] != 1))
                continue;
            for (int k = 0; k < p.r; ++k) {
                sum += p.v[std::size_t(b)][std::size_t(k)][std::size_t(offset) + std::size_t(j)];
                ++count;
            }
        }
        sum /= count;
        return sum * sum * m.size.at(s);
    };
    const int points = m.At("FloorFront", cabin, 1).r;
    std::vector<double> positive(static_cast<std::size_t>(rows), 0.0),
        negative(static_cast<std::size_t>(rows), 0.0);
    for (int g = 0; g < rows; ++g) {
        std::vector<int> set(std::size_t(points), 1);
        set[std::size_t(g)] = 0;
        for (int b = 0; b < kBands; ++b) {
            double estimate = 0;
            for (const char* flank : {"Dash", "Roof"}) {
                const std::vector<int> all(std::size_t(m.At(flank, cabin, 1).r), 1);
                estimate += energy(flank, b, nullptr) * ratio(flank, b, all);
            }
            for (const char* target : {"FloorFront", "FloorRear"})
                estimate += energy(target, b, &set) * ratio(target, b, set);
            const double d = Db(estimate) - Db(m.At(rim, cabin, 1).responseEnergy[std::size_t(b)]);
            (d > 0 ? positive : negative)[std::size_t(g)] += d;
        }
    }
    int above = 0;
    for (double n : negative)
        above += n >= 0;
    int chosen = 0;
    if (above == 1) {
        for (int g = 0; g < rows; ++g)
            if (negative[std::size_t(g)] >= 0)
                chosen = g;
    } else if (above > 1) {
        double best = 0;
        for (int g = 0; g < rows; ++g)
            if (positive[std::size_t(g)] > best) {
                best = positive[std::size_t(g)];
                chosen = g;
            }
    } else {
        double best = -1000;
        for (int g = 0; g < rows; ++g)
            if (negative[std::size_t(g)] > best) {
                best = negative[std::size_t(g)];
                chosen = g;
            }
    }
    return chosen + 1;
}

// ---------------------------------------------------------------------------
// One demo, made, exported and checked once for all tests of its variant.

// A false alarm of clang-tidy 14 on the implicit move of the json members:
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Demo {
    std::unique_ptr<testsupport::TempFolder> folder;
    Measured measured;
    json validity, sensor;    // the result workbooks as openpyxl reads them
    std::string summary;      // what scripts/demo-summary prints for both
    std::string validityTold; // what `run validity` tells on stderr
};

Demo MakeAndCheck(const std::vector<std::string>& options) {
    Demo d;
    d.folder = std::make_unique<testsupport::TempFolder>();
    const std::string dir = d.folder->Path();
    const std::string project = testsupport::DemoProject(options), doc = dir + "/demo.trov";
    auto run = RunProgram(VIBRIX_HOST, {"export", project, "-o", dir + "/demo.json"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    d.measured = ReadExport(dir + "/demo.json");
    fs::remove(dir + "/demo.json");

    run = RunProgram(TROVCHECKER, {"new", "--host", project, "-o", doc}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    json settings = json::parse(
        testsupport::ReadText(std::string(TROV_SOURCE_DIR) + "/docs/samples/demo-settings.json"));
    for (const char* check : {"validation", "sensor"})
        settings[check]["outputFile"] =
            dir + "/" + settings[check]["outputFile"].get<std::string>();
    testsupport::WriteText(dir + "/settings.json", settings.dump());
    run = RunProgram(TROVCHECKER, {"settings", "import", doc, dir + "/settings.json"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;

    const std::string summary = std::string(TROV_SOURCE_DIR) + "/scripts/demo-summary";
    for (const char* check : {"validity", "sensor"}) {
        const bool validity = check == std::string("validity");
        if (validity) {
            // What the run tells, in English (the suite runs in Japanese).
            const char* language = std::getenv("TROV_LANG");
            const std::string old = language ? language : "";
            ::setenv("TROV_LANG", "en", 1);
            run = RunProgram(TROVCHECKER, {"run", check, doc}, dir);
            if (language)
                ::setenv("TROV_LANG", old.c_str(), 1);
            else
                ::unsetenv("TROV_LANG");
        } else {
            run = RunProgram(TROVCHECKER, {"--quiet", "run", check, doc}, dir);
        }
        EXPECT_EQ(run.status, 0) << run.err;
        if (validity)
            d.validityTold = run.err;
        const std::string book =
            dir + (check == std::string("validity") ? "/validity.xlsx" : "/sensor.xlsx");
        std::string why;
        (check == std::string("validity") ? d.validity : d.sensor) =
            testsupport::ReadWorkbookJson(book, &why);
        EXPECT_FALSE(why.size()) << why;
        const auto printed = check == std::string("validity")
                                 ? RunProgram(summary, {"validity", book}, dir)
                                 : RunProgram(summary, {"sensor", book, "Floor panels"}, dir);
        EXPECT_EQ(printed.status, 0) << printed.err;
        d.summary += printed.out;
    }
    return d;
}

const json& Cell(const json& book, const std::string& sheet, int row, int column) {
    static const json none;
    const auto& cells = book["cells"];
    const auto it = cells.find(testsupport::CellKey(sheet, row, column));
    return it == cells.end() ? none : *it;
}

std::string Text(const json& book, const std::string& sheet, int row, int column) {
    const json& c = Cell(book, sheet, row, column);
    if (c.is_null() || c["value"].is_null())
        return {};
    return c["value"].is_string() ? c["value"].get<std::string>() : c["value"].dump();
}

/// Red cells of the "Diff [dB]" row of the ordered pair first → second in
/// "Output2"; -1 when the pair has no row.
int FlaggedBands(const json& book, const std::string& first, const std::string& second) {
    for (int r = 3; r < 200; r += 2) {
        if (Text(book, "Output2", r, 3) != first || Text(book, "Output2", r, 4) != second)
            continue;
        int red = 0;
        for (int c = 6; c < 6 + 11; ++c) {
            const json& cell = Cell(book, "Output2", r, c);
            red += !cell.is_null() && cell["fill"] == "FF0000";
        }
        return red;
    }
    return -1;
}

/// The point list the check writes for a set: " 1 2 3 ...".
std::string AllBut(int points, int removed) {
    std::string list;
    for (int p = 1; p <= points; ++p)
        if (p != removed)
            list += " " + std::to_string(p);
    return list;
}

class TheDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_faulty = new Demo(MakeAndCheck({}));
        s_clean = new Demo(MakeAndCheck({"--clean"}));
    }
    static void TearDownTestSuite() {
        delete s_faulty;
        delete s_clean;
    }
    static Demo* s_faulty;
    static Demo* s_clean;
};

Demo* TheDemo::s_faulty = nullptr;
Demo* TheDemo::s_clean = nullptr;

TEST_F(TheDemo, FlagsTheFloorSplitTheModelLacksAndNothingWithoutIt) {
    const json& faulty = s_faulty->validity;
    const json& clean = s_clean->validity;
    ASSERT_FALSE(faulty.is_null());
    ASSERT_FALSE(clean.is_null());
    EXPECT_GE(FlaggedBands(faulty, "FloorFront", "FloorRear"), 3);
    EXPECT_GE(FlaggedBands(faulty, "FloorRear", "FloorFront"), 3);
    EXPECT_EQ(FlaggedBands(clean, "FloorFront", "FloorRear"), 0);
    EXPECT_EQ(FlaggedBands(clean, "FloorRear", "FloorFront"), 0);
    // The summary names the pair and the likely cause.
    EXPECT_NE(s_faulty->summary.find("validity: flagged FloorFront → FloorRear in "),
              std::string::npos)
        << s_faulty->summary;
    EXPECT_NE(s_faulty->summary.find("bands (missing junction?)"), std::string::npos)
        << s_faulty->summary;
    EXPECT_EQ(s_clean->summary.find("FloorFront → FloorRear"), std::string::npos)
        << s_clean->summary;
}

// The demo's microphones read 6 dB high: the run names the cabin with its
// offset, and no subsystem of the clean demo.
TEST_F(TheDemo, TellsTheMisCalibratedCabinOnTheCommandLine) {
    const std::string& told = s_faulty->validityTold;
    const std::string prefix = "suspect calibration: Cabin is off by ";
    const std::size_t at = told.find(prefix);
    ASSERT_NE(at, std::string::npos) << told;
    const double offset = std::strtod(told.c_str() + at + prefix.size(), nullptr);
    EXPECT_NEAR(std::fabs(offset), 6.0, 1.0) << told;
    EXPECT_EQ(told.find("suspect calibration:", at + 1), std::string::npos)
        << "only the cabin is planted: " << told;
    EXPECT_EQ(s_clean->validityTold.find("suspect calibration:"), std::string::npos)
        << s_clean->validityTold;
    // The demo's host knows every modal density: nothing was left out.
    EXPECT_EQ(told.find("modal densities:"), std::string::npos) << told;
}

TEST_F(TheDemo, RemovesTheLooseAccelerometerFirstAndAnotherPointWithoutIt) {
    const int faultyFirst = FirstRemoval(s_faulty->measured, 6);
    const int cleanFirst = FirstRemoval(s_clean->measured, 6);
    EXPECT_EQ(faultyFirst, 6);
    EXPECT_NE(cleanFirst, 6);
    for (const auto& [demo, first] : {std::pair{s_faulty, faultyFirst}, {s_clean, cleanFirst}}) {
        SCOPED_TRACE(first);
        ASSERT_FALSE(demo->sensor.is_null());
        const int points = demo->measured.At("FloorFront", "Cabin", 1).r;
        EXPECT_EQ(Text(demo->sensor, "Floor panels", 25, 6), AllBut(points, first));
        EXPECT_NE(demo->summary.find("sensor: Floor panels: first removed local point " +
                                     std::to_string(first) + "\n"),
                  std::string::npos)
            << demo->summary;
    }
}

} // namespace
