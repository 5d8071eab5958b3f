// Settings checked against the host project before any work, as a user
// meets it: each mistake is a row, run through `trovchecker check` and
// `trovchecker run` on a small project this test writes. A refused run
// leaves no workbook, no working copy and the step as it was; host failures
// end the run with the host's own text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/TextFiles.h"
#include "platform/testsupport/Processes.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunProgram;

namespace {

/// Floor and Dash (plates, two points each) around Cabin (two microphones),
/// every ordered pair measured in experiment 1, over three bands.
json SmallProject() {
    // The three names give six ordered pairs, since the loop skips a == b, and each pair becomes
    // its own experiment 1, so every excited/response combination the settings can name has data.
    const std::vector<std::string> names = {"Floor", "Dash", "Cabin"};
    json experiments = json::array();
    for (const auto& a : names)
        for (const auto& b : names) {
            if (a == b)
                continue;
            // Velocity is [band][row][column]: 3 bands of 2 rows, one per excited point, by 4
            // columns, the 2 excited points followed by the 2 response points, matching the points
            // counts below. Each value differs by position; for band 2, row 1, column 3 it is 0.5
            // + 0.1 + 0.15 + 0.02 = 0.77.
            json velocity = json::array();
            for (int band = 0; band < 3; ++band) {
                json rows = json::array();
                for (int r = 0; r < 2; ++r) {
                    json row = json::array();
                    for (int c = 0; c < 4; ++c)
                        row.push_back(0.5 + 0.1 * r + 0.05 * c + 0.01 * band);
                    rows.push_back(row);
                }
                velocity.push_back(rows);
            }
            // Energies carry one value per band, three each, to match the velocity's band count
            // and the three band centres.
            experiments.push_back(
                {{"excited", a},
                 {"response", b},
                 {"number", 1},
                 {"points", {{"excited", 2}, {"response", 2}}},
                 {"energy", {{"excited", {1.0, 1.0, 1.0}}, {"response", {0.2, 0.1, 0.05}}}},
                 {"velocity", velocity}});
        }
    // The band centres 100, 1000 and 2000 are the only labels the frequency settings may use: the
    // mistake rows with "999" and "50" expect exactly this list in their message. Cabin is the
    // only cavity, which the target rows rely on.
    return {
        {"format", "vibrix-project"},
        {"version", 1},
        {"bands", {{"type", "user"}, {"centres", {100, 1000, 2000}}}},
        {"subsystems",
         {{{"name", "Floor"}, {"kind", "structure"}, {"mass", 10.0}},
          {{"name", "Dash"}, {"kind", "structure"}, {"mass", 8.0}},
          {{"name", "Cabin"}, {"kind", "cavity"}, {"volume", 3.0}}}},
        {"junctions", json::array({json::array({"Floor", "Dash"}), json::array({"Floor", "Cabin"}),
                                   json::array({"Dash", "Cabin"})})},
        {"targets", json::array({"Cabin"})},
        {"mainTarget", "Cabin"},
        {"inputs",
         {{"front", json::array({"Floor", "Dash"})},
          {"rear", json::array()},
          {"center", json::array()},
          {"sensor", json::array({"Floor", "Dash"})}}},
        {"experiments", experiments}};
}

class TheSettingsCheck : public ::testing::Test {
protected:
    // The project is built once per suite and imported into the host's own format; s_project is
    // then the untouched copy that SetUp duplicates for each test.
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        const std::string source = s_folder->Path() + "/small.json";
        testsupport::WriteText(source, SmallProject().dump());
        s_project = s_folder->Path() + "/small.rvp";
        // The host program's import turns the JSON description into small.rvp inside the suite
        // folder.
        const auto run = RunProgram(VIBRIX_HOST, {"import", source, s_project}, s_folder->Path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    static void TearDownTestSuite() {
        delete s_folder;
        // Reset so that a suite deriving from this fixture, such as AFailingHost, starts from a
        // new folder made by the inherited SetUpTestSuite.
        s_folder = nullptr;
    }

    void SetUp() override {
        // Each test works in a folder named after itself, so the directory scans in
        // ExpectNothingWritten and in the row loop see only that test's files.
        m_dir = s_folder->Path() + "/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_dir);
        // A copy of the project per test: a run's working copies land
        // beside it.
        m_project = m_dir + "/small.rvp";
        // With default options copy_file throws if the target exists, which the new per-test
        // folder rules out.
        fs::copy_file(s_project, m_project);
    }

    // Every call runs trovchecker with the test's folder as working directory and returns its
    // status, stdout and stderr.
    testsupport::ProgramRun Run(const std::vector<std::string>& args) {
        return RunProgram(TROVCHECKER, args, m_dir);
    }

    /// Settings that pass the check, both steps at 1.
    json GoodSettings() const {
        // The validation range 100 to 1000 and the sensor range 100 to 2000 both use band labels
        // the project has; the two localPoints rows match Floor's two measured points, so the
        // "local point beyond" row turns one of them into 5.
        return {{"hostProject", m_project},
                {"validation",
                 {{"state", 1},
                  {"outputFile", m_dir + "/validity.xlsx"},
                  {"lowerFreq", "100"},
                  {"upperFreq", "1000"},
                  {"front", json::array({"Floor", "Dash"})}}},
                {"sensor",
                 {{"state", 1},
                  {"outputFile", m_dir + "/sensor.xlsx"},
                  {"settings",
                   {{{"sheetName", "S1"},
                     {"target", "Cabin"},
                     {"evalTarget1", "Floor"},
                     {"localPointMode", 2},
                     {"localPoints",
                      json::array({json::array({"1", "", ""}), json::array({"2", "", ""})})},
                     {"lowerFreq", "100"},
                     {"upperFreq", "2000"},
                     {"defaultRimSubsystem", "Dash"},
                     {"defaultRimTable", json::array({"1"})},
                     {"subsystems",
                      {{{"name", "Floor"}, {"evalTarget", true}, {"processing", true}},
                       {{"name", "Dash"}, {"processing", true}}}}}}}}}};
    }

    /// A new document with `settings` imported.
    std::string Document(const json& settings) {
        // Both files keep fixed names in the test's folder, so a test that calls this more than
        // once, as the row loops do, reuses the same paths.
        std::string doc = m_dir + "/doc.trov";
        auto run = Run({"new", "--host", m_project, "-o", doc});
        EXPECT_EQ(run.status, 0) << run.err;
        testsupport::WriteText(m_dir + "/settings.json", settings.dump());
        // Import goes through the program itself, so settings that the check later refuses must
        // still be accepted here; each row's mistake is only found by check and run.
        run = Run({"settings", "import", doc, m_dir + "/settings.json"});
        EXPECT_EQ(run.status, 0) << run.err;
        return doc;
    }

    json Exported(const std::string& doc) {
        // Without a file argument the export is read from stdout; json::parse throws on anything
        // else, which fails the calling test.
        const auto run = Run({"settings", "export", doc});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }

    /// Nothing a run makes: no workbook, no working copy.
    void ExpectNothingWritten() {
        // Working copies are told apart by "[TrovChecker]" in their file name; any such entry in
        // the folder counts as written.
        EXPECT_FALSE(fs::exists(m_dir + "/validity.xlsx"));
        EXPECT_FALSE(fs::exists(m_dir + "/sensor.xlsx"));
        for (const auto& entry : fs::directory_iterator(m_dir))
            EXPECT_EQ(entry.path().filename().string().find("[TrovChecker]"), std::string::npos)
                << entry.path();
    }

    std::string m_dir;
    std::string m_project;
    static testsupport::TempFolder* s_folder;
    static std::string s_project;
};

testsupport::TempFolder* TheSettingsCheck::s_folder = nullptr;
std::string TheSettingsCheck::s_project;

TEST_F(TheSettingsCheck, PassesGoodSettingsAndTheRunsGoThrough) {
    const std::string doc = Document(GoodSettings());
    auto run = Run({"check", doc});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // With good settings the check prints only the count line, with nothing before it.
    EXPECT_EQ(run.out, "0 error(s), 0 warning(s)\n");
    run = Run({"run", "validity", doc, "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(m_dir + "/validity.xlsx"));
    // A completed run moves the validation step from 1 to 2, which the refused runs below must not
    // do.
    EXPECT_EQ(Exported(doc)["validation"]["state"], 2);
}

// Each row plants one mistake into GoodSettings; error picks the expected prefix, "error: " with
// exit status 1 or "warning: " with 0, and key is the JSON pointer the message starts with.
struct Row {
    const char* name;
    std::function<void(json&, const std::string& dir)> plant;
    const char* check; // the run that the problem belongs to
    bool error;
    const char* key;
    std::vector<std::string> words; // the bad value and the valid choices
};

TEST_F(TheSettingsCheck, NamesEveryMistakeWithItsKeyAndTheChoices) {
    const std::vector<Row> rows = {
        {"group name",
         [](json& s, auto&) { s["validation"]["front"][0] = "Flor"; },
         "validity",
         true,
         "/validation/front/0",
         {"\"Flor\" is not a subsystem of small.rvp", "did you mean \"Floor\"?",
          "subsystems: Cabin, Floor, Dash"}},
        {"range label",
         [](json& s, auto&) { s["validation"]["upperFreq"] = "999"; },
         "validity",
         true,
         "/validation/upperFreq",
         {"\"999\"", "bands: 100, 1000, 2000"}},
        {"missing folder",
         [](json& s, auto& dir) { s["validation"]["outputFile"] = dir + "/none/v.xlsx"; },
         "validity",
         true,
         "/validation/outputFile",
         {"does not exist", "/none"}},
        {"folder as workbook",
         [](json& s, auto& dir) { s["validation"]["outputFile"] = dir; },
         "validity",
         true,
         "/validation/outputFile",
         {"is a folder"}},
        {"no workbook",
         [](json& s, auto&) { s["sensor"]["outputFile"] = ""; },
         "sensor",
         true,
         "/sensor/outputFile",
         {"no result workbook"}},
        {"target no cavity",
         [](json& s, auto&) { s["sensor"]["settings"][0]["target"] = "Dash"; },
         "sensor",
         true,
         "/sensor/settings/0/target",
         {"\"Dash\" is not a cavity", "cavities: Cabin"}},
        {"target unknown",
         [](json& s, auto&) { s["sensor"]["settings"][0]["target"] = "Cabn"; },
         "sensor",
         true,
         "/sensor/settings/0/target",
         {"did you mean \"Cabin\"?"}},
        {"evaluation target",
         [](json& s, auto&) { s["sensor"]["settings"][0]["evalTarget1"] = "Flr"; },
         "sensor",
         true,
         "/sensor/settings/0/evalTarget1",
         {"\"Flr\" is not a subsystem", "Floor"}},
        {"processing name",
         [](json& s, auto&) { s["sensor"]["settings"][0]["subsystems"][1]["name"] = "Dsh"; },
         "sensor",
         true,
         "/sensor/settings/0/subsystems/1/name",
         {"did you mean \"Dash\"?"}},
        {"rim subsystem",
         [](json& s, auto&) { s["sensor"]["settings"][0]["defaultRimSubsystem"] = "Roof"; },
         "sensor",
         true,
         "/sensor/settings/0/defaultRimSubsystem",
         {"\"Roof\" is not a subsystem", "subsystems: Cabin, Floor, Dash"}},
        {"sensor range",
         [](json& s, auto&) { s["sensor"]["settings"][0]["lowerFreq"] = "50"; },
         "sensor",
         true,
         "/sensor/settings/0/lowerFreq",
         {"\"50\"", "bands: 100, 1000, 2000"}},
        {"sheet of the checks",
         [](json& s, auto&) { s["sensor"]["settings"][0]["sheetName"] = "Output2"; },
         "sensor",
         true,
         "/sensor/settings/0/sheetName",
         {"\"Output2\"", "\"Calc\""}},
        {"blank first sheet",
         [](json& s, auto&) { s["sensor"]["settings"][0]["sheetName"] = "   "; },
         "sensor",
         true,
         "/sensor/settings/0/sheetName",
         {"\"   \""}},
        {"one sheet twice",
         [](json& s, auto&) {
             // The copy keeps sheetName "S1", so the appended setting at index 1 clashes with the
             // first setting, which the message names as setting 1.
             json second = s["sensor"]["settings"][0];
             second["name"] = " 2";
             s["sensor"]["settings"].push_back(second);
         },
         "sensor",
         true,
         "/sensor/settings/1/sheetName",
         {"\"S1\"", "setting 1"}},
        {"experiment without pair",
         [](json& s, auto&) { s["sensor"]["settings"][0]["subsystems"][1]["expNo"] = "7"; },
         "sensor",
         false,
         "/sensor/settings/0/subsystems/1/expNo",
         {"experiment 7", "Dash -> Cabin"}},
        {"rim entry not a number",
         [](json& s, auto&) {
             // Only the second entry, "0", lies outside 1 to 99; it is a warning, so the sensor
             // run still goes ahead.
             s["sensor"]["settings"][0]["defaultRimTable"] = json::array({"1", "0"});
         },
         "sensor",
         false,
         "/sensor/settings/0/defaultRimTable/1",
         {"\"0\"", "1 to 99"}},
        {"local point beyond",
         [](json& s, auto&) { s["sensor"]["settings"][0]["localPoints"][1][0] = "5"; },
         "sensor",
         false,
         "/sensor/settings/0/localPoints/1/0",
         {"local point 5", "2 points", "Floor"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the good settings and a new document, so mistakes never pile up
        // across rows.
        json settings = GoodSettings();
        row.plant(settings, m_dir);
        const std::string doc = Document(settings);
        // Saved before the runs so a refused run can be shown to leave the document byte for byte
        // as it was.
        const std::string before = testsupport::ReadText(doc);
        // For the upperFreq row this is "error: /validation/upperFreq: ", and the message text
        // follows the colon on the same line.
        const std::string line = std::string(row.error ? "error: " : "warning: ") + row.key + ": ";

        const auto checked = Run({"check", doc});
        EXPECT_EQ(checked.status, row.error ? 1 : 0) << checked.out << checked.err;
        const std::size_t at = checked.out.find(line);
        ASSERT_NE(at, std::string::npos) << checked.out << checked.err;
        // From the prefix up to the newline: the whole message, which the run must repeat word for
        // word on stderr.
        const std::string text = checked.out.substr(at, checked.out.find('\n', at) - at);
        for (const std::string& word : row.words)
            EXPECT_NE(text.find(word), std::string::npos) << text;
        // Only this row's problem.
        EXPECT_EQ(checked.out.find(row.error ? "warning: " : "error: "), std::string::npos)
            << checked.out;

        const auto ran = Run({"run", row.check, doc, "-q"});
        EXPECT_NE(ran.err.find(text), std::string::npos) << ran.err;
        // Only errors refuse a run; every warning row here is a sensor row, so a sensor run can go
        // through and leave its workbook and working copies.
        if (row.error) {
            EXPECT_EQ(ran.status, 1);
            ExpectNothingWritten();
            EXPECT_EQ(testsupport::ReadText(doc), before) << "the step or the settings changed";
        }
        // Cleared after every row so the next row's ExpectNothingWritten sees only what its own
        // run made; no validity run gets through here, as all validity rows are errors.
        fs::remove(m_dir + "/sensor.xlsx");
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().find("[TrovChecker]") != std::string::npos)
                fs::remove(entry.path());
    }
}

TEST_F(TheSettingsCheck, ListsEveryProblemAtOnce) {
    json settings = GoodSettings();
    // Index 1, "Dash", is valid, so exactly three errors are expected: the two misspelt names and
    // the "99" label.
    settings["validation"]["front"] = json::array({"Flor", "Dash", "Dsh"});
    settings["validation"]["lowerFreq"] = "99";
    const std::string doc = Document(settings);
    const auto run = Run({"check", doc, "--check", "validity"});
    EXPECT_EQ(run.status, 1);
    for (const char* key :
         {"/validation/front/0: ", "/validation/front/2: ", "/validation/lowerFreq: "})
        EXPECT_NE(run.out.find(std::string("error: ") + key), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 error(s), 0 warning(s)"), std::string::npos) << run.out;
}

/// Runs with the stand-in host told to fail one member.
class AFailingHost : public TheSettingsCheck {
protected:
    // The variable is set only around this one run and removed afterwards, so later runs in the
    // same test meet a host that works.
    testsupport::ProgramRun RunWithHost(const char* variable, const char* member,
                                        const std::vector<std::string>& args) {
        setenv(variable, member, 1);
        auto run = Run(args);
        unsetenv(variable);
        return run;
    }
};

TEST_F(AFailingHost, EndsTheRunWithTheHostsOwnText) {
    struct Case {
        const char* variable;
        const char* member;
        const char* check;
        const char* said;
    };
    // VIBRIX_HOST_RAISE makes the named member raise and VIBRIX_HOST_NONE makes it return nothing,
    // as the expected texts show; each must end the run with status 1.
    const Case cases[] = {
        {"VIBRIX_HOST_RAISE", "GetExpEnergyRatio", "validity",
         "GetExpEnergyRatio: raised on demand"},
        {"VIBRIX_HOST_RAISE", "CalcMultiExpERs", "validity", "CalcMultiExpERs: raised on demand"},
        {"VIBRIX_HOST_NONE", "DAQData", "validity", "no measured data (DAQData)"},
        {"VIBRIX_HOST_RAISE", "GetEnergyRatio", "sensor", "GetEnergyRatio: raised on demand"},
        {"VIBRIX_HOST_NONE", "GetEnergyRatio", "sensor",
         "pass 2, step 1: the host has no model energy ratio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // A new document per case; before holds its text so the failed run can be shown to leave
        // it unchanged, like the absent workbooks.
        const std::string doc = Document(GoodSettings());
        const std::string before = testsupport::ReadText(doc);
        const auto run = RunWithHost(c.variable, c.member, {"run", c.check, doc, "-q"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(m_dir + "/validity.xlsx"));
        EXPECT_FALSE(fs::exists(m_dir + "/sensor.xlsx"));
        EXPECT_EQ(testsupport::ReadText(doc), before);
    }
}

TEST_F(TheSettingsCheck, SaysWhyAProjectOrADocumentCannotBeOpened) {
    json settings = GoodSettings();
    const std::string broken = m_dir + "/broken.rvp";
    // Only the first 200 characters of the project, so the host cannot load it.
    testsupport::WriteText(broken, testsupport::ReadText(m_project).substr(0, 200));
    settings["hostProject"] = "broken.rvp"; // relative: against the document's folder
    const std::string doc = Document(settings);
    // The stored path is resolved against the document's folder, which is the test's folder,
    // giving m_dir/broken.rvp.
    EXPECT_EQ(Exported(doc)["hostProject"], broken);
    auto run = Run({"check", doc});
    EXPECT_EQ(run.status, 1);
    // The load failure is reported on stderr with the project's resolved path.
    EXPECT_NE(run.err.find(broken), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot load"), std::string::npos) << run.err;

    run = Run({"check", m_dir + "/missing.trov"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no such file"), std::string::npos) << run.err;
}

TEST_F(TheSettingsCheck, MergesAPatchAndKeepsWhatItLeavesOut) {
    const std::string doc = Document(GoodSettings());
    const json before = Exported(doc);
    // The patch changes upperFreq, sets rear to null and gives sensor.outputFile a relative name;
    // everything else must survive the --merge import.
    testsupport::WriteText(m_dir + "/patch.json",
                           R"({"validation": {"upperFreq": "2000", "rear": null},
                               "sensor": {"outputFile": "other.xlsx"}})");
    // Options after the subcommand are the program's too.
    const auto run = Run({"settings", "import", "--merge", doc, m_dir + "/patch.json", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    json expected = before;
    expected["validation"]["upperFreq"] = "2000";
    // A null in the patch leaves rear as an empty list rather than dropping the key.
    expected["validation"]["rear"] = json::array();
    // The relative name is stored against the document's folder.
    expected["sensor"]["outputFile"] = m_dir + "/other.xlsx";
    EXPECT_EQ(Exported(doc), expected);
}

} // namespace
