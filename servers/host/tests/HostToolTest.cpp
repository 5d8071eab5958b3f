// vibrix-host on the command line: the JSON form refused with one line
// naming the place, and project files reproduced byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "elemcore/testsupport/ProgramRun.h"

using testsupport::InScratchFolder;
using testsupport::ProgramRun;
using testsupport::RunProgram;

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

json ValidProject() {
    return json::parse(R"({
      "format": "vibrix-project", "version": 1,
      "bands": {"type": "one-third-octave", "start": 100, "end": 125},
      "subsystems": [{"name": "Floor", "kind": "structure", "mass": 18.5},
                     {"name": "Cabin", "kind": "cavity", "volume": 3.2},
                     {"name": "Dash", "kind": "structure", "mass": 9}],
      "junctions": [["Floor", "Cabin"], ["Dash", "Cabin"]],
      "targets": ["Cabin"], "mainTarget": "Cabin",
      "inputs": {"front": ["Dash"], "rear": ["Floor"], "center": [], "sensor": ["Floor", "Dash"]},
      "model": {"dampingLossFactor": {"Floor": [0.02, 0.02]},
                "couplingLossFactor": [{"from": "Floor", "to": "Cabin", "values": [0.001, 0.002]}]},
      "experiments": [{
        "excited": "Floor", "response": "Cabin", "number": 1,
        "points": {"excited": 2, "response": 1},
        "energy": {"excited": [1, 2], "response": [0.1, 0.2]},
        "velocity": [[[1, 1.5, 0.25], [1, 1, 0.5]], [[2, 1, 0.5], [1, 1, 0.75]]]
      }]
    })");
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TheHostTool : public InScratchFolder {
protected:
    ProgramRun Run(const std::vector<std::string>& args) {
        return RunProgram(VIBRIX_HOST, args, m_dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

struct Malformed {
    const char* what;
    std::function<void(json&)> change; // null: the text below replaces the document
    const char* text;
    const char* message;
};

const Malformed kMalformed[] = {
    {"not JSON", nullptr, "{\"format\": ", nullptr},
    {"another format", [](json& d) { d["format"] = "vibrix"; }, nullptr,
     "format: expected \"vibrix-project\""},
    {"another version", [](json& d) { d["version"] = 2; }, nullptr, "version: expected 1"},
    {"bands off the table", [](json& d) { d["bands"]["start"] = 110; }, nullptr,
     "bands: start and end must be nominal one-third-octave centres, start not above end"},
    {"an unknown band type", [](json& d) { d["bands"]["type"] = "third"; }, nullptr,
     "bands.type: expected \"one-third-octave\", \"octave\" or \"user\""},
    {"user centres descending",
     [](json& d) { d["bands"] = json::parse(R"({"type": "user", "centres": [125, 100]})"); },
     nullptr, "bands.centres[1]: centres must be above 0 and ascending"},
    {"a negative mass", [](json& d) { d["subsystems"][0]["mass"] = -1; }, nullptr,
     "subsystems[0].mass: expected a value above 0"},
    {"a name given twice", [](json& d) { d["subsystems"][2]["name"] = "Floor"; }, nullptr,
     "subsystems[2].name: subsystem \"Floor\" is named twice"},
    {"a cavity with a mass", [](json& d) { d["subsystems"][1]["mass"] = 3; }, nullptr,
     "subsystems[1]: unknown key \"mass\""},
    {"a misspelt junction", [](json& d) { d["junctions"][1][0] = "Flor"; }, nullptr,
     "junctions[1]: unknown subsystem \"Flor\""},
    {"a junction given twice",
     [](json& d) {
         d["junctions"][1] = json::array({"Cabin", "Floor"});
     },
     nullptr, "junctions[1]: junction of \"Cabin\" and \"Floor\" is given twice"},
    {"no main target", [](json& d) { d.erase("mainTarget"); }, nullptr, "mainTarget: missing"},
    {"no sensor list", [](json& d) { d["inputs"].erase("sensor"); }, nullptr,
     "inputs.sensor: missing"},
    {"a damping list too short", [](json& d) { d["model"]["dampingLossFactor"]["Floor"] = {0.02}; },
     nullptr, "model.dampingLossFactor.Floor: 1 values, expected 2 (one per band)"},
    {"a coupling to itself", [](json& d) { d["model"]["couplingLossFactor"][0]["to"] = "Floor"; },
     nullptr, "model.couplingLossFactor[0]: from and to must differ"},
    {"a misspelt key",
     [](json& d) {
         d["experiments"][0]["energyRatios"] = {1, 1};
     },
     nullptr, "experiments[0]: unknown key \"energyRatios\""},
    {"a pair of one subsystem", [](json& d) { d["experiments"][0]["response"] = "Floor"; }, nullptr,
     "experiments[0]: excited and response must differ"},
    {"experiment number 0", [](json& d) { d["experiments"][0]["number"] = 0; }, nullptr,
     "experiments[0].number: expected a whole number from 1"},
    {"an energy list too short", [](json& d) { d["experiments"][0]["energy"]["excited"] = {1}; },
     nullptr, "experiments[0].energy.excited: 1 values, expected 2 (one per band)"},
    {"a band missing its row", [](json& d) { d["experiments"][0]["velocity"][1].erase(1); },
     nullptr, "experiments[0].velocity[1]: 1 rows, expected 2 (points.excited)"},
    {"a row missing a value", [](json& d) { d["experiments"][0]["velocity"][0][1].erase(2); },
     nullptr,
     "experiments[0].velocity[0][1]: 2 values, expected 3 (points.excited + points.response)"},
    {"a value that is text", [](json& d) { d["experiments"][0]["velocity"][0][0][2] = "0.25"; },
     nullptr, "experiments[0].velocity[0][0][2]: expected a number"},
    {"a pair given twice", [](json& d) { d["experiments"].push_back(d["experiments"][0]); },
     nullptr, "experiments[1]: experiment 1 of \"Floor\" to \"Cabin\" is given twice"},
};

} // namespace

TEST_F(TheHostTool, RefusesMalformedProjectsWithOneLineNamingThePlaceAndWritesNothing) {
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(m.what);
        std::string text = m.text ? m.text : "";
        if (m.change) {
            json doc = ValidProject();
            m.change(doc);
            text = doc.dump();
        }
        const std::string in = Write("bad.json", text);
        const fs::path out = m_dir / "bad.rvp";
        const ProgramRun run = Run({"import", in, out.string()});
        EXPECT_EQ(run.status, 1);
        if (m.message)
            EXPECT_EQ(run.err, std::string("vibrix-host: ") + m.message + "\n");
        else
            EXPECT_EQ(run.err.rfind("vibrix-host: (document): not JSON: ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
            << "a temporary file was left behind";
    }
}

TEST_F(TheHostTool, ReproducesAProjectFileByteForByteThroughTheJsonForm) {
    const std::string input = Write("p.json", ValidProject().dump());
    const std::string first = (m_dir / "first.rvp").string();
    ASSERT_EQ(Run({"import", input, first}).status, 0);
    const ProgramRun exported = Run({"export", first});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string again = Write("again.json", exported.out);
    const std::string second = (m_dir / "second.rvp").string();
    ASSERT_EQ(Run({"import", again, second}).status, 0);
    EXPECT_EQ(ReadAll(first), ReadAll(second));
    // The energy ratio left out was computed as response over excited energy.
    const json round = json::parse(exported.out);
    EXPECT_EQ(round["experiments"][0]["energyRatio"], json::array({0.1, 0.1}));

    // The demo, with noise and several experiments, the same way.
    const std::string demo = (m_dir / "demo.rvp").string();
    ASSERT_EQ(Run({"make-demo", demo, "--panels", "4", "--points-min", "2", "--points-max", "4",
                   "--mics-min", "2", "--mics-max", "3"})
                  .status,
              0);
    const std::string demoJson = (m_dir / "demo.json").string();
    ASSERT_EQ(Run({"export", demo, "-o", demoJson}).status, 0);
    const std::string demo2 = (m_dir / "demo2.rvp").string();
    ASSERT_EQ(Run({"import", demoJson, demo2}).status, 0);
    EXPECT_EQ(ReadAll(demo), ReadAll(demo2));
}

TEST_F(TheHostTool, SummarisesAProjectAndRefusesAFileThatIsNone) {
    const std::string input = Write("p.json", ValidProject().dump());
    const std::string rvp = (m_dir / "p.rvp").string();
    ASSERT_EQ(Run({"import", input, rvp}).status, 0);
    const ProgramRun info = Run({"info", rvp});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("bands: 2 (one-third-octave, 100 Hz to 125 Hz)"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("pairs: 1 measured, 1 subsystems excited"), std::string::npos);

    const ProgramRun none = Run({"info", input});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind("vibrix-host: cannot load ", 0), 0u) << none.err;
}
