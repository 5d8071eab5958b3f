// The template and the CSV folder on the command line: the template imports
// unchanged, the demo goes out to CSV and back bit for bit, and a fault in
// a CSV file is named by file, line and column.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "elemcore/testsupport/ProgramRun.h"

using testing::HasSubstr;
using testsupport::InScratchFolder;
using testsupport::ProgramRun;
using testsupport::RunProgram;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Reads the file in binary mode, so the comparisons below are byte for byte.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test runs the built vibrix-host in its own scratch folder m_dir; At names a file inside
// that folder.
class TheExchange : public InScratchFolder {
protected:
    ProgramRun Run(const std::vector<std::string>& args) {
        return RunProgram(VIBRIX_HOST, args, m_dir);
    }
    std::string At(const char* name) const { return (m_dir / name).string(); }
};

} // namespace

// Three panels and a cabin, two points per panel and four microphones. The first experiment is
// therefore a panel driving the cabin, with R = 2 and Q = 4.
TEST_F(TheExchange, WritesATemplateThatImportsAsItIs) {
    ASSERT_EQ(Run({"template", "-o", At("t.json"), "--panels", "3", "--points", "2", "--mics", "4"})
                  .status,
              0);
    const json t = json::parse(Slurp(At("t.json")));
    EXPECT_EQ(t["subsystems"].size(), 4u);
    // Panels 1 and 3 have one neighbour, panel 2 two; each reaches the cabin.
    EXPECT_EQ(t["experiments"].size(), 2u + 3u + 2u);
    const json& first = t["experiments"][0];
    EXPECT_EQ(first["points"], json({{"excited", 2}, {"response", 4}}));
    EXPECT_EQ(first["velocity"].size(), 6u);       // octave bands 125 Hz to 4 kHz
    EXPECT_EQ(first["velocity"][0][0].size(), 6u); // R + Q
    const ProgramRun run = Run({"import", At("t.json"), At("t.rvp")});
    EXPECT_EQ(run.status, 0) << run.err;
    const ProgramRun info = Run({"info", At("t.rvp")});
    EXPECT_THAT(info.out, HasSubstr("pairs: 7 measured, 3 subsystems excited"));

    // The energies follow from the transfer values as the host's docs say.
    const double mass = t["subsystems"][0]["mass"];
    // Band 2, row 0, column 1: since 1 < R, this is a transfer from A's first point to its second
    // point.
    const double v = first["velocity"][2][0][1];
    EXPECT_DOUBLE_EQ(first["energy"]["excited"][2].get<double>(), mass * v * v);

    // 13 panels fails CLI11's range check before any output is written, so no file appears.
    EXPECT_NE(Run({"template", "-o", At("u.json"), "--panels", "13"}).status, 0);
    EXPECT_FALSE(fs::exists(At("u.json")));
}

// A three-panel demo keeps the run short. Identical bytes after the round trip rely on BuildTree's
// fixed serial numbers and creation times.
TEST_F(TheExchange, TakesTheDemoToCsvAndBackBitForBit) {
    ASSERT_EQ(Run({"make-demo", At("demo.rvp"), "--panels", "3", "--points-min", "2",
                   "--points-max", "4", "--mics-min", "2", "--mics-max", "3"})
                  .status,
              0);
    ProgramRun run = Run({"export-csv", At("demo.rvp"), At("csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* f : {"project.json", "experiments.csv", "energies.csv", "velocity.csv"})
        EXPECT_TRUE(fs::is_regular_file(m_dir / "csv" / f)) << f;
    EXPECT_EQ(Slurp(m_dir / "csv" / "experiments.csv").substr(0, 28),
              "excited,response,number,R,Q\n");
    EXPECT_FALSE(json::parse(Slurp(m_dir / "csv" / "project.json")).contains("experiments"));
    run = Run({"import-csv", At("csv"), At("back.rvp")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Slurp(At("demo.rvp")), Slurp(At("back.rvp")));

    // Rows in another order read the same.
    std::string velocity = Slurp(m_dir / "csv" / "velocity.csv");
    // The header line is kept in front; only the data rows below it are reversed.
    const auto header = velocity.find('\n') + 1;
    std::vector<std::string> rows;
    std::istringstream lines(velocity.substr(header));
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    std::reverse(rows.begin(), rows.end());
    std::string reversed = velocity.substr(0, header);
    for (const auto& r : rows)
        reversed += r + "\n";
    std::ofstream(m_dir / "csv" / "velocity.csv", std::ios::binary) << reversed;
    ASSERT_EQ(Run({"import-csv", At("csv"), At("again.rvp")}).status, 0);
    EXPECT_EQ(Slurp(At("demo.rvp")), Slurp(At("again.rvp")));
}

// Each fault is made in a fresh copy of a good folder. The import must then end with status 1,
// name the place in the file, and leave no project file behind.
TEST_F(TheExchange, NamesTheFileLineAndColumnOfAFaultInACsvFolderAndWritesNothing) {
    ASSERT_EQ(Run({"template", "-o", At("t.json"), "--panels", "2", "--points", "2", "--mics", "2"})
                  .status,
              0);
    ASSERT_EQ(Run({"import", At("t.json"), At("t.rvp")}).status, 0);
    ASSERT_EQ(Run({"export-csv", At("t.rvp"), At("good")}).status, 0);
    struct Fault {
        const char* file;
        std::function<void(std::string&)> change;
        const char* message;
    };
    // Returns a change that edits the first occurrence of `from`. Its ASSERT only leaves the
    // lambda, so a missing text marks the test failed and the loop goes on.
    auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](std::string& text) {
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
    };
    const Fault faults[] = {
        {"experiments.csv", replace("Panel1,Panel2,1,2,2", "Panel1,Panel9,1,2,2"),
         "experiments.csv: line 3, column 2: unknown subsystem \"Panel9\""},
        {"experiments.csv", replace("Panel1,Panel2,1,2,2", "Panel1,Panel2,1,0,2"),
         "experiments.csv: line 3, column 4: expected a whole number from 1 to 100000, not \"0\""},
        {"energies.csv", replace("Panel1,Cabin,1,125,", "Panel1,Cabin,1,126,"),
         "energies.csv: line 2, column 4: \"126\" is not a band centre of the project"},
        {"energies.csv", replace("Panel1,Cabin,1,125,", "Panel1,Cabin,1,125,-"),
         "energies.csv: line 2, column 5: expected a value above 0"},
        {"energies.csv", replace("Panel1,Cabin,1,250,", "Panel1,Cabin,1,125,"),
         "energies.csv: line 3, column 4: the band is given twice for this experiment"},
        {"velocity.csv", replace("Panel1,Cabin,1,125,1,1,", "Panel1,Cabin,1,125,1,1,x"),
         "velocity.csv: line 2, column 7: expected a finite number, not \"x"},
        {"velocity.csv", replace("Panel1,Cabin,1,125,1,1,", "Panel1,Cabin,1,125,1,5,"),
         "velocity.csv: line 2, column 6: expected a whole number from 1 to 4, not \"5\""},
        {"velocity.csv", replace("\nPanel1,Cabin,1,125,1,2,", "\nPanel1,Cabin,1,125,1,1,"),
         "velocity.csv: line 3, column 5: row 1, column 1 of this band is given twice"},
        {"velocity.csv", replace("Panel1,Cabin,1,125,1,1,", "Panel1,Cabin,1,125,1,"),
         "velocity.csv: line 2, column 7: 6 fields, expected 7"},
        {"velocity.csv", replace("excited,", "excite,"),
         "velocity.csv: line 1: the header must be excited,response,number,band_hz,row,column,"
         "value"},
        {"project.json", replace("\"version\": 1", "\"version\": 1, \"version\": 1"),
         "project.json: the key \"version\" is given twice in one object"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.message);
        fs::remove_all(m_dir / "bad");
        fs::copy(m_dir / "good", m_dir / "bad");
        std::string text = Slurp(m_dir / "bad" / f.file);
        f.change(text);
        std::ofstream(m_dir / "bad" / f.file, std::ios::binary) << text;
        const ProgramRun run = Run({"import-csv", At("bad"), At("bad.rvp")});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(f.message));
        EXPECT_FALSE(fs::exists(m_dir / "bad.rvp"));
    }

    // A missing value is named with its place too, and a FIFO is refused at once.
    fs::remove_all(m_dir / "bad");
    fs::copy(m_dir / "good", m_dir / "bad");
    std::string velocity = Slurp(m_dir / "bad" / "velocity.csv");
    // The second-to-last character is searched from, so the final newline is skipped. Everything
    // after the newline that ends the previous line is erased, which removes the last data row.
    velocity.erase(velocity.rfind('\n', velocity.size() - 2) + 1);
    std::ofstream(m_dir / "bad" / "velocity.csv", std::ios::binary) << velocity;
    ProgramRun run = Run({"import-csv", At("bad"), At("bad.rvp")});
    EXPECT_THAT(run.err, HasSubstr("velocity.csv: no line for row 2, column 4 of the band 4000 Hz "
                                   "of experiment Panel2 -> Panel1, 1"));
    fs::remove(m_dir / "bad" / "energies.csv");
    // Opening a FIFO for reading would wait for a writer, so the import has to refuse it before
    // reading; otherwise this test would hang.
    ASSERT_EQ(::mkfifo((m_dir / "bad" / "energies.csv").c_str(), 0600), 0);
    run = Run({"import-csv", At("bad"), At("bad.rvp")});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("energies.csv: not a regular file"));
}
