// vibrix-host on the command line: the JSON form refused with one line
// naming the place, and project files reproduced byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// The baseline that every malformed case alters in one place and that the round-trip tests import
// as it is. Bands from 100 to 125 in one-third octaves give two bands, so each per-band list holds
// two values. Points excited 2 and response 1 make each velocity band 2 rows of 3 columns. No
// energyRatio is given: the import derives it as 0.1 / 1 and 0.2 / 2, both 0.1.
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

// Reads in binary so that the byte-for-byte comparisons see the file exactly as written, with no
// newline translation.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built program named by VIBRIX_HOST with the scratch folder m_dir passed along, and
// writes inputs into that same folder, so a test can count what the folder holds afterwards.
class TheHostTool : public InScratchFolder {
protected:
    ProgramRun Run(const std::vector<std::string>& args) {
        return RunProgram(VIBRIX_HOST, args, m_dir);
    }
    // Writes in binary and truncates any earlier file of the same name; the malformed loop relies
    // on this to reuse one bad.json for every case. Returns the full path to pass on the command
    // line.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

// One refusal case: either change edits a copy of ValidProject, or, when change is null, text is
// imported verbatim. A null message means the parser's own wording follows, so only the not-JSON
// prefix is checked.
struct Malformed {
    const char* what;
    std::function<void(json&)> change; // null: the text below replaces the document
    const char* text;
    const char* message;
};

// Each entry breaks one rule of an otherwise valid project, and the expected line names the JSON
// path of the fault, as in subsystems[2].name or experiments[0].velocity[0][1].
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
         // Reversing the order does not make a new junction: Cabin-Floor repeats the Floor-Cabin
         // at index 0, so a junction is an unordered pair.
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
         // The export writes the key energyRatio; this near miss must be reported as an unknown
         // key.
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
    // Names are C strings in the project file: a NUL would merge or empty them.
    {"names that differ after a NUL",
     [](json& d) { d["subsystems"][2]["name"] = std::string("Floor\0x", 7); }, nullptr,
     "subsystems[2].name: a name cannot contain the character U+0000"},
    {"a name of only a NUL", [](json& d) { d["subsystems"][0]["name"] = std::string(1, '\0'); },
     nullptr, "subsystems[0].name: a name cannot contain the character U+0000"},
    {"a reference with a NUL", [](json& d) { d["targets"][0] = std::string("Cabin\0", 6); },
     nullptr, "targets[0]: a name cannot contain the character U+0000"},
    {"a ratio that overflows",
     [](json& d) {
         // Each energy alone is finite, but the ratio 1e300 / 1e-300 = 1e600 overflows a double,
         // so the refusal names the response value whose ratio fails.
         d["experiments"][0]["energy"]["excited"] = {1e-300, 2};
         d["experiments"][0]["energy"]["response"] = {1e300, 0.2};
     },
     nullptr,
     "experiments[0].energy.response[0]: the energy ratio to the excited energy is out of range"},
    {"a 0 Hz band", [](json& d) { d["bands"]["start"] = 0; }, nullptr,
     "bands: start and end must be nominal one-third-octave centres, start not above end"},
    {"null outside the energy ratio",
     [](json& d) { d["experiments"][0]["energy"]["excited"][0] = nullptr; }, nullptr,
     "experiments[0].energy.excited[0]: expected a number"},
    {"a number beyond a double", nullptr,
     R"({"format": "vibrix-project", "version": 1, "bands": {"type": "octave", "start": 1e400}})",
     "bands.start: the number is out of range"},
    {"a key given twice", nullptr, R"({"format": "vibrix-project", "format": "vibrix-project"})",
     "format: the key appears twice"},
};

} // namespace

// Runs every case against the same bad.json and bad.rvp; after each failed import the folder must
// still hold only bad.json.
TEST_F(TheHostTool, RefusesMalformedProjectsWithOneLineNamingThePlaceAndWritesNothing) {
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(m.what);
        // Starts from the verbatim text, which is replaced below by the edited baseline when the
        // case has a change.
        std::string text = m.text ? m.text : "";
        if (m.change) {
            json doc = ValidProject();
            m.change(doc);
            text = doc.dump();
        }
        const std::string in = Write("bad.json", text);
        const fs::path out = m_dir / "bad.rvp";
        // import takes the JSON input first, then the project file to write.
        const ProgramRun run = Run({"import", in, out.string()});
        EXPECT_EQ(run.status, 1);
        if (m.message)
            EXPECT_EQ(run.err, std::string("vibrix-host: ") + m.message + "\n");
        else
            EXPECT_EQ(run.err.rfind("vibrix-host: (document): not JSON: ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(out));
        // A count of exactly one, bad.json itself, shows that neither the output nor any temporary
        // file beside it survives the refusal.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
            << "a temporary file was left behind";
    }
}

// Nesting beyond the limit is refused where it starts, before any value is
// built: 50,000 brackets once crashed the import (a recursive copy), and
// unclosed ones cost 80 bytes of memory per byte of file.
TEST_F(TheHostTool, RefusesNestingBeyondTheLimitNamingWhereItStarts) {
    // The first text closes all 50,000 brackets, and the second, 4 << 20 = 4,194,304 brackets,
    // closes none. Both must fail with the same message because the depth is checked as each
    // bracket opens.
    const std::string deep(50000, '[');
    for (const std::string& text :
         {"{\"format\": " + deep + std::string(50000, ']') + ", \"version\": 1}",
          "{\"format\": " + std::string(4 << 20, '[')}) {
        const std::string in = Write("deep.json", text);
        const ProgramRun run = Run({"import", in, (m_dir / "deep.rvp").string()});
        EXPECT_EQ(run.status, 1);
        // Counting the document's object as level 1 and the array under format as level 2, the
        // path with 63 indexes, format[0]...[0], is level 65, the first past the limit of 64.
        std::string place = "format";
        for (int i = 0; i < 63; ++i)
            place += "[0]";
        EXPECT_EQ(run.err, "vibrix-host: " + place +
                               ": arrays and objects are nested deeper than 64 levels\n");
        // No project file is written for either text.
        EXPECT_FALSE(fs::exists(m_dir / "deep.rvp"));
    }
}

// A FIFO would hold the open until a writer came; a folder is no file.
TEST_F(TheHostTool, RefusesInputsThatAreNoRegularFilesAtOnce) {
    // ASSERT stops the test if the FIFO cannot be made, since every FIFO case would then test
    // nothing.
    const fs::path fifo = m_dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_dir.string();
    const std::string out = (m_dir / "out.rvp").string();
    // import reports inputs it cannot read, while info and export report projects they cannot
    // open. Each case expects the program to name the kind of file found, or, for none.json, its
    // absence.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } const cases[] = {
        {{"import", fifo.string(), out},
         "cannot read " + fifo.string() + ": it is a FIFO, not a file"},
        {{"import", folder, out}, "cannot read " + folder + ": it is a folder"},
        {{"import", (m_dir / "none.json").string(), out},
         "cannot read " + (m_dir / "none.json").string() + ": no such file"},
        {{"info", fifo.string()}, "cannot open " + fifo.string() + ": it is a FIFO, not a file"},
        {{"export", folder}, "cannot open " + folder + ": it is a folder"},
        {{"info", "/dev/zero"}, "cannot open /dev/zero: it is a device, not a file"},
    };
    // Each case must end with status 1 and exactly one line on the error stream.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vibrix-host: " + c.message + "\n");
    }
    // No case, the imports included, may create the output file.
    EXPECT_FALSE(fs::exists(out));
}

// Start values the band table cannot hold: zero, a negative value, 110 (between the 100 and 125
// centres), and the non-numbers nan and inf. Only a nonzero status is required here, and no demo
// file may be left.
TEST_F(TheHostTool, MakesNoDemoWithBandsOffTheTable) {
    for (const char* start : {"0", "-100", "110", "nan", "inf"}) {
        SCOPED_TRACE(start);
        const ProgramRun run = Run({"make-demo", (m_dir / "d.rvp").string(), "--start", start});
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(fs::exists(m_dir / "d.rvp"));
    }
}

// Junctions are kept as a list: a project of many subsystems and few
// junctions is small (a matrix once took 871 MB for 10,000 subsystems).
TEST_F(TheHostTool, KeepsAProjectOfManySubsystemsInSpaceForWhatItHolds) {
    // The 3 subsystems plus 3000 panels make 3003; at 8 bytes a cell a full matrix would take 3003
    // × 3003 × 8 ≈ 72 MB, far over the 1 MiB bound checked below.
    json doc = ValidProject();
    for (int i = 0; i < 3000; ++i)
        doc["subsystems"].push_back(
            {{"name", "Panel" + std::to_string(i)}, {"kind", "structure"}, {"mass", 1}});
    doc.erase("model"); // the SEA parameters are a matrix by nature
    // This junction of the first and the last panel follows the baseline's two, so the export must
    // list it third.
    doc["junctions"].push_back({"Panel0", "Panel2999"});
    const std::string in = Write("many.json", doc.dump());
    const fs::path rvp = m_dir / "many.rvp";
    const ProgramRun run = Run({"import", in, rvp.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(fs::file_size(rvp), 1u << 20) << "a matrix of 3003 x 3003 takes 72 MB";
    const ProgramRun exported = Run({"export", rvp.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Without -o the export prints the JSON on standard output.
    const json junctions = json::parse(exported.out)["junctions"];
    ASSERT_EQ(junctions.size(), 3u);
    EXPECT_EQ(junctions[2], json::array({"Panel0", "Panel2999"}));
}

// Import, export, then import again: equal project files show that the JSON form carries
// everything the project file holds.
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
    // The demo's options set four panels and ranges for its point and microphone counts.
    ASSERT_EQ(Run({"make-demo", demo, "--panels", "4", "--points-min", "2", "--points-max", "4",
                   "--mics-min", "2", "--mics-max", "3"})
                  .status,
              0);
    const std::string demoJson = (m_dir / "demo.json").string();
    // -o sends the export to a file instead of standard output.
    ASSERT_EQ(Run({"export", demo, "-o", demoJson}).status, 0);
    const std::string demo2 = (m_dir / "demo2.rvp").string();
    ASSERT_EQ(Run({"import", demoJson, demo2}).status, 0);
    EXPECT_EQ(ReadAll(demo), ReadAll(demo2));
}

// info prints a summary: the two bands from 100 to 125 Hz, and the one measured pair with its one
// excited subsystem. A JSON file given where a project file is expected must fail at loading, with
// status 1.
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
