// The host client against the stand-in host "Vibrix.Application" in its own
// process (vibrix-host, found through the server registry the build writes
// beside the programs), and against a misbehaving host of the tests' own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "calcbase/testsupport/EnergyRatioOracle.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/host/CVibrixDriver.h"
#include "checker/host/HostProxies.h"
#include "checker/testsupport/StringLists.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/core/CStringList.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using testsupport::ProcessWatch;
using testsupport::TempFolder;

// Copies a CStringList head to tail into std::string, so EXPECT_EQ can compare whole lists and
// print them when they differ.
std::vector<std::string> Items(const CStringList& list) {
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(list.GetNext(pos).str());
    return out;
}

// The demo's four panels in the order the host lists its input kind 3, as ReadsTheModel checks.
const std::vector<std::string> kPanels = {"FloorFront", "FloorRear", "Dash", "Roof"};

/// A noise-free demo of four panels and the cabin without planted faults,
/// made once for all tests, and a copy under a name that differs only in
/// letter case.
class AHostClient : public ::testing::Test {
protected:
    // Built once per suite by the host program's make-demo. Zero scatter and zero noise give
    // measured ratios that form one consistent model, which the whole-model comparison relies on;
    // the point and microphone counts keep the project small.
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        s_project = s_folder->Path() + "/demo.rvp";
        const auto run = testsupport::RunProgram(
            VIBRIX_HOST,
            {"make-demo", s_project, "--panels", "4", "--points-min", "2", "--points-max", "3",
             "--mics-min", "2", "--mics-max", "2", "--experiments-max", "2", "--scatter-db", "0",
             "--noise-db", "0", "--clean"},
            s_folder->Path());
        ASSERT_EQ(run.status, 0) << run.err;
        // The same bytes under a name that differs only in letter case, so a test can show that
        // the client does not take it for the open project.
        s_otherCase = s_folder->Path() + "/Demo.rvp";
        fs::copy_file(s_project, s_otherCase);
        // With noise the measured ratios no longer form a consistent SEA
        // model, so removing a coupling changes what is computed.
        s_noisy = s_folder->Path() + "/noisy.rvp";
        // A second demo with 1.5 dB noise; the fixed seed gives the same data on every run, so the
        // subset test's comparison is repeatable.
        const auto noisy = testsupport::RunProgram(
            VIBRIX_HOST, {"make-demo",         s_noisy,  "--panels",     "4", "--points-min", "2",
                          "--points-max",      "2",      "--mics-min",   "2", "--mics-max",   "2",
                          "--experiments-max", "2",      "--scatter-db", "0", "--noise-db",   "1.5",
                          "--seed=7",          "--clean"},
            s_folder->Path());
        ASSERT_EQ(noisy.status, 0) << noisy.err;
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    // Quitting after each test leaves no host and no open project behind for the next test's
    // AcquireHost.
    void TearDown() override { m_core.Host().Quit(); }

    CVibrixDriver& Acquire(const std::string& path) {
        return m_core.AcquireHost(path.c_str(), nullptr, FALSE);
    }

    static TempFolder* s_folder;
    static std::string s_project;
    static std::string s_otherCase;
    static std::string s_noisy;
    // Members are destroyed in reverse order, so m_core goes first while the scope still routes
    // messages and loading texts to m_ui.
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope{m_ui};
    CTrovCheckerCore m_core;
};

TempFolder* AHostClient::s_folder = nullptr;
std::string AHostClient::s_project;
std::string AHostClient::s_otherCase;
std::string AHostClient::s_noisy;

} // namespace

TEST_F(AHostClient, OpensTheSamePathOnceAndReopensAPathDifferingInCase) {
    CVibrixDriver& host = Acquire(s_project);
    const DWORD pid = host.GetServerProcessId();
    EXPECT_NE(pid, 0u);
    // The host runs in a process of its own, not inside the test.
    EXPECT_NE(pid, DWORD(getpid()));
    EXPECT_EQ(host.GetPath().str(), s_project);
    // One loading text, naming the file only, and no loading window left open afterwards.
    ASSERT_EQ(m_ui.m_loadingTexts.size(), 1u);
    EXPECT_EQ(m_ui.m_loadingTexts[0].str(), "demo.rvp");
    EXPECT_FALSE(m_ui.m_loadingShown);

    // Acquiring the open path again neither loads it nor starts a second host.
    Acquire(s_project);
    EXPECT_EQ(m_ui.m_loadingTexts.size(), 1u) << "opened twice";
    EXPECT_EQ(host.GetServerProcessId(), pid) << "a second host was started";

    // Path comparison is case sensitive here: Demo.rvp counts as another project, is loaded, and
    // replaces the path held by the same driver.
    Acquire(s_otherCase);
    EXPECT_EQ(m_ui.m_loadingTexts.size(), 2u);
    EXPECT_EQ(host.GetPath().str(), s_otherCase);
    EXPECT_TRUE(m_ui.m_messages.empty());
}

TEST_F(AHostClient, ReportsAProjectItCannotOpenAndEndsTheCommandSilently) {
    const std::string missing = s_folder->Path() + "/missing.rvp";
    // The failure reaches the caller as CUserException, while the text goes to the user interface
    // as exactly one message.
    EXPECT_THROW(Acquire(missing), CUserException);
    ASSERT_EQ(m_ui.m_messages.size(), 1u);
    // The message, then the host's own reason.
    const std::string text = m_ui.m_messages[0].text.str();
    // rfind with position 0 tests only whether the text starts with the fixed message, the path in
    // brackets and "cannot open <path>: "; the host's own reason follows it.
    EXPECT_EQ(text.rfind("Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙが開けませんでした。\n[" + missing + "]\ncannot open " +
                             missing + ": ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("no such file"), std::string::npos) << text;
    EXPECT_FALSE(m_ui.m_loadingShown);
    // After a failed open the host keeps running; only the project is missing.
    EXPECT_TRUE(m_core.Host().HasApplication());
    EXPECT_FALSE(m_core.Host().HasProjectFile());

    // A file that is no project is refused the same way, never half opened.
    const std::string notAProject = s_folder->Write("text.rvp", "not a project");
    // A file with the right extension but other content gives a second message, and no project is
    // left open.
    EXPECT_THROW(Acquire(notAProject), CUserException);
    EXPECT_EQ(m_ui.m_messages.size(), 2u);
}

TEST_F(AHostClient, ReportsAHostThatCannotStart) {
    TempFolder registry;
    // A service file whose Exec names a program that does not exist; TROV_SERVER_PATH points the
    // lookup at this folder, and is unset before the asserts so no later test inherits it.
    registry.Write("Vibrix.Application.service", "[D-BUS Service]\nName=Vibrix.Application\nExec=" +
                                                     registry.Path() + "/no-such-host\n");
    setenv("TROV_SERVER_PATH", registry.Path().c_str(), 1);
    EXPECT_THROW(m_core.AcquireHost(nullptr, nullptr, FALSE), CUserException);
    unsetenv("TROV_SERVER_PATH");
    ASSERT_EQ(m_ui.m_messages.size(), 1u);
    EXPECT_EQ(m_ui.m_messages[0].text.str(), "Vibrixの起動に失敗しました。");
    // A host that never started leaves the driver without an application.
    EXPECT_FALSE(m_core.Host().HasApplication());
}

TEST_F(AHostClient, ReadsTheModel) {
    CVibrixDriver& host = Acquire(s_project);
    EXPECT_EQ(host.GetVersion().str(), "2.20.2 build(15440)");
    EXPECT_EQ(host.GetMainTargetSubsystem().str(), "Cabin");
    host.SetVisible(TRUE);
    EXPECT_TRUE(host.IsVisible());
    host.SetVisible(FALSE);
    EXPECT_FALSE(host.IsVisible());

    // GetFreqList appends: "kept" stays first and the 18 band labels follow, right-aligned to five
    // characters ("  100", " 5000").
    CStringList bands;
    bands.AddTail("kept");
    EXPECT_EQ(host.GetFreqList(bands), 18);
    const auto texts = Items(bands);
    ASSERT_EQ(texts.size(), 19u);
    EXPECT_EQ(texts[0], "kept");
    EXPECT_EQ(texts[1], "  100");
    EXPECT_EQ(texts[7], "  400");
    EXPECT_EQ(texts[18], " 5000");

    // The subsystem list getters replace the list's content: "dropped" is gone afterwards.
    CStringList list;
    list.AddTail("dropped");
    EXPECT_EQ(host.GetTargetSubsystemList(list), 1);
    EXPECT_EQ(Items(list), std::vector<std::string>{"Cabin"});
    // Input kinds 0 to 3 in order; kind 3 lists all four panels.
    const std::vector<std::vector<std::string>> inputs = {
        {"Dash", "FloorFront"}, {"FloorRear"}, {"Roof"}, kPanels};
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(host.GetInputSubsystemList(kind, list), int(inputs[kind].size()));
        EXPECT_EQ(Items(list), inputs[kind]) << "kind " << kind;
    }

    EXPECT_TRUE(host.IsStructure("FloorFront"));
    EXPECT_FALSE(host.IsStructure("Cabin"));
    // An unknown name is no structure and raises nothing there, while GetPlateMass raises
    // COleDispatchException naming it.
    EXPECT_FALSE(host.IsStructure("Nowhere"));
    EXPECT_DOUBLE_EQ(host.GetPlateMass("FloorFront"), 18.5);
    EXPECT_DOUBLE_EQ(host.GetCavityVolume("Cabin"), 3.2);
    try {
        host.GetPlateMass("Nowhere");
        ADD_FAILURE() << "an unknown subsystem had a mass";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_strDescription.str(), "unknown subsystem \"Nowhere\"");
    }
}

TEST_F(AHostClient, ReadsMeasuredPairsAndWritesTheirEnergyRatios) {
    CVibrixDriver& host = Acquire(s_project);
    CDAQDataProxy daq;
    ASSERT_TRUE(host.GetDAQData(daq));
    EXPECT_EQ(daq.GetFreqCount(), 18);
    // Five entries: the four panels and the cabin, each excited in some experiment.
    EXPECT_EQ(daq.GetChildCount(), 5) << "one entry per excited subsystem";
    CExpEntryProxy entry;
    ASSERT_TRUE(daq.FindOneName("[FloorFront]", &entry, 1));
    EXPECT_EQ(entry.GetSubsystem(0).str(), "FloorFront");

    CExpPairProxy pair;
    ASSERT_TRUE(daq.GetExpPair("ER", "FloorFront", "Cabin", 1, pair));
    EXPECT_EQ(pair.GetSubsystem(0).str(), "FloorFront");
    EXPECT_EQ(pair.GetSubsystem(1).str(), "Cabin");
    CQoCOM_VecFunc energy, ratio;
    CQoCOM_MatFunc velocity;
    ASSERT_TRUE(pair.GetEnergy(energy));
    ASSERT_TRUE(pair.GetEnergyRatioFunc(ratio));
    ASSERT_TRUE(pair.GetVelocity(velocity));
    const int rows = velocity.GetRowSubsystemCount();
    EXPECT_GE(rows, 2);
    // The velocity matrix has two more columns than rows; the demo was made with exactly two
    // microphones.
    EXPECT_EQ(velocity.GetColSubsystemCount(), rows + 2) << "two microphones";
    // The stored ratio of band 3 is the response energy (column 1) over the excited energy (column
    // 0), to a relative 1e-12.
    const double stored = ratio.GetValue(3, 0);
    EXPECT_NEAR(stored, energy.GetValue(3, 1) / energy.GetValue(3, 0), 1e-12 * stored);

    // A missing pair leaves the out proxy bound to what it had.
    EXPECT_FALSE(daq.GetExpPair("ER", "FloorFront", "Cabin", 9, pair));
    EXPECT_FALSE(daq.GetExpPair("ER", "FloorFront", "Nowhere", 1, pair));
    EXPECT_FALSE(daq.GetExpPair("IE", "FloorFront", "Cabin", 1, pair));
    EXPECT_EQ(pair.GetSubsystem(1).str(), "Cabin");

    // What a client writes is what the mean is made of afterwards.
    std::vector<double> before, after;
    ASSERT_TRUE(daq.GetExpEnergyRatio("FloorFront", "Cabin", before));
    ASSERT_EQ(before.size(), 18u);
    // Counts the experiments of the pair among numbers 1 to 3, for the expected step of the mean
    // below.
    int experiments = 0;
    for (int n = 1; n <= 3; ++n) {
        CExpPairProxy p;
        experiments += daq.GetExpPair("ER", "FloorFront", "Cabin", n, p) ? 1 : 0;
    }
    ratio.SetValue(3, 0, stored + 1.0);
    ASSERT_TRUE(daq.GetExpEnergyRatio("FloorFront", "Cabin", after));
    // Adding 1.0 to one experiment's band-3 value moves the mean by 1/experiments, e.g. by 0.5
    // with two experiments; band 2 equal before and after shows only the written band moved.
    EXPECT_NEAR(after[3] - before[3], 1.0 / experiments, 1e-12);
    EXPECT_EQ(after[2], before[2]);
    // A failed lookup leaves the out vector empty, not holding the previous ratios.
    EXPECT_FALSE(daq.GetExpEnergyRatio("FloorFront", "Nowhere", after));
    EXPECT_TRUE(after.empty());
}

TEST_F(AHostClient, ComputesModelEnergyRatiosThatEqualTheMeasuredOnesOverTheWholeModel) {
    CVibrixDriver& host = Acquire(s_project);
    CDAQDataProxy daq;
    ASSERT_TRUE(host.GetDAQData(daq));

    // No names: the system is the targets alone.
    CMultiERProxy targets;
    // With no names the system is the target Cabin alone, whose ratio to itself is 1, and no panel
    // is in it.
    ASSERT_TRUE(host.CalcMultiExpERs(CStringList(), targets));
    EXPECT_EQ(targets.GetSubsystemCount(), 1);
    CQoCOM_Func f;
    ASSERT_TRUE(targets.GetEnergyRatio("Cabin", "Cabin", f));
    EXPECT_EQ(f.GetValue(0), 1.0);
    EXPECT_FALSE(targets.GetEnergyRatio("FloorFront", "Cabin", f));

    // Names given twice, unknown or never excited are left out.
    CMultiERProxy all;
    std::vector<std::string> names = kPanels;
    names.push_back("Nowhere");
    names.push_back("Dash");
    // "Nowhere" and the second "Dash" are dropped, leaving the four panels and the cabin: five
    // subsystems.
    ASSERT_TRUE(host.CalcMultiExpERs(testsupport::ListOf(names), all));
    ASSERT_EQ(all.GetSubsystemCount(), 5);
    std::vector<std::string> system = kPanels;
    system.push_back("Cabin");
    // On the noise-free demo the model over the whole system reproduces each measured ratio within
    // a relative 1e-9, for all 20 ordered pairs and every one of the 18 bands.
    for (const auto& from : system)
        for (const auto& to : system) {
            if (from == to)
                continue;
            std::vector<double> measured;
            ASSERT_TRUE(daq.GetExpEnergyRatio(from.c_str(), to.c_str(), measured));
            CQoCOM_Func er;
            ASSERT_TRUE(all.GetEnergyRatio(from.c_str(), to.c_str(), er)) << from << "->" << to;
            for (int b = 0; b < 18; ++b)
                EXPECT_NEAR(er.GetValue(b), measured[b], 1e-9 * measured[b])
                    << from << "->" << to << " band " << b;
        }
}

TEST_F(AHostClient, ComputesOverASubsetWhatAnIndependentComputationGives) {
    CVibrixDriver& host = Acquire(s_noisy);
    CDAQDataProxy daq;
    ASSERT_TRUE(host.GetDAQData(daq));
    // Not in the model's order, so that positions in the system are not
    // taken for positions in the model.
    const std::vector<std::string> system = {"Roof", "Dash", "FloorFront", "Cabin"};
    CMultiERProxy er;
    ASSERT_TRUE(host.CalcMultiExpERs(testsupport::ListOf({"Roof", "Dash", "FloorFront"}), er));
    ASSERT_EQ(er.GetSubsystemCount(), 4);

    // The demo's junctions among these: FloorFront-Dash, and each panel
    // with the cabin. Roof and Dash meet only through the windshield, which
    // a four-panel demo does not have.
    auto joined = [&](std::size_t a, std::size_t b) {
        const std::string& x = system[a];
        const std::string& y = system[b];
        return x == "Cabin" || y == "Cabin" || (x == "Dash" && y == "FloorFront") ||
               (x == "FloorFront" && y == "Dash");
    };
    const std::size_t n = system.size();
    // measured[b][i][k] holds the ratio from system[k] to system[i] in band b; r starts as 18 ones
    // and is only read for i != k, so the diagonal is 1.
    std::vector<testsupport::DenseMatrix> measured(
        18, testsupport::DenseMatrix(n, std::vector<double>(n)));
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<double> r(18, 1.0);
            if (i != k) {
                ASSERT_TRUE(daq.GetExpEnergyRatio(system[k].c_str(), system[i].c_str(), r));
            }
            for (int b = 0; b < 18; ++b)
                measured[b][i][k] = r[b];
        }
    double prunedAway = 0; // how far keeping every coupling would be off
    for (int b = 0; b < 18; ++b) {
        // The oracle keeps only the couplings joined allows; unpruned keeps every coupling, to
        // show that the two differ on this data.
        const auto oracle = testsupport::PrunedEnergyRatios(measured[b], joined);
        const auto unpruned = testsupport::PrunedEnergyRatios(
            measured[b], [](std::size_t, std::size_t) { return true; });
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t i = 0; i < n; ++i) {
                CQoCOM_Func f;
                ASSERT_TRUE(er.GetEnergyRatio(system[k].c_str(), system[i].c_str(), f));
                EXPECT_NEAR(f.GetValue(b), oracle[i][k], 1e-9 * oracle[i][k])
                    << system[k] << "->" << system[i] << " band " << b;
                // The largest relative gap between pruned and unpruned results over all pairs and
                // bands; above 1e-3 the host's agreement with the oracle could not also hold for a
                // host that kept every coupling.
                prunedAway =
                    std::max(prunedAway, std::fabs(unpruned[i][k] - oracle[i][k]) / oracle[i][k]);
            }
    }
    EXPECT_GT(prunedAway, 1e-3) << "the data cannot tell a pruned coupling from a kept one";

    // Without a junction there is no direct path, but energy still reaches
    // the roof from the dash through the cabin.
    CQoCOM_Func dashToRoof;
    // Dash and Roof share no junction, yet every band's ratio is above zero because energy passes
    // through the cabin.
    ASSERT_TRUE(er.GetEnergyRatio("Dash", "Roof", dashToRoof));
    for (int b = 0; b < 18; ++b)
        EXPECT_GT(dashToRoof.GetValue(b), 0.0) << "band " << b;
}

TEST_F(AHostClient, LeavesOutNeverExcitedSubsystemsAndReportsASingularBandNamingIt) {
    // Floor and the cabin drive each other with ratios that multiply to 1 in
    // the second band: energy would flow back undiminished, and no loss
    // factors fit that. The seat was measured only as a response.
    const std::string json = R"({"format": "vibrix-project", "version": 1,
        "bands": {"type": "user", "centres": [500, 1000]},
        "subsystems": [{"name": "Floor", "kind": "structure", "mass": 10},
                       {"name": "Seat", "kind": "structure", "mass": 2},
                       {"name": "Cabin", "kind": "cavity", "volume": 3}],
        "junctions": [["Floor", "Cabin"], ["Floor", "Seat"]],
        "targets": ["Cabin"], "mainTarget": "Cabin",
        "inputs": {"front": ["Floor"], "rear": [], "center": [], "sensor": ["Floor"]},
        "experiments": [
          {"excited": "Floor", "response": "Cabin", "number": 1,
           "points": {"excited": 1, "response": 1},
           "energy": {"excited": [1, 1], "response": [0.1, 0.5]}, "energyRatio": [0.1, 0.5],
           "velocity": [[[1, 0.1]], [[1, 0.5]]]},
          {"excited": "Floor", "response": "Seat", "number": 1,
           "points": {"excited": 1, "response": 1},
           "energy": {"excited": [1, 1], "response": [0.3, 0.3]}, "energyRatio": [0.3, 0.3],
           "velocity": [[[1, 0.3]], [[1, 0.3]]]},
          {"excited": "Cabin", "response": "Floor", "number": 1,
           "points": {"excited": 1, "response": 1},
           "energy": {"excited": [1, 1], "response": [0.2, 2]}, "energyRatio": [0.2, 2],
           "velocity": [[[1, 0.2]], [[1, 2]]]}]})";
    // The project is written as JSON and turned into a .rvp by the host program's import command.
    const std::string source = s_folder->Write("singular.json", json);
    const std::string project = s_folder->Path() + "/singular.rvp";
    const auto run =
        testsupport::RunProgram(VIBRIX_HOST, {"import", source, project}, s_folder->Path());
    ASSERT_EQ(run.status, 0) << run.err;

    CVibrixDriver& host = Acquire(project);
    CMultiERProxy er;
    // Seat was never excited, so naming it alone leaves only the target: one subsystem and no Seat
    // ratio.
    ASSERT_TRUE(host.CalcMultiExpERs(testsupport::ListOf({"Seat"}), er));
    EXPECT_EQ(er.GetSubsystemCount(), 1) << "the seat was never excited";
    CQoCOM_Func f;
    EXPECT_FALSE(er.GetEnergyRatio("Seat", "Cabin", f));
    try {
        // Adding Floor makes the 1000 Hz band's matrix singular; the error names the band by its
        // centre frequency.
        host.CalcMultiExpERs(testsupport::ListOf({"Seat", "Floor"}), er);
        ADD_FAILURE() << "a singular band gave ratios";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(
            e.m_strDescription.str(),
            "CalcMultiExpERs: band 1000 Hz: the matrix of measured energy ratios is singular");
    }
    // The host is still there for the next request.
    EXPECT_EQ(host.GetMainTargetSubsystem().str(), "Cabin");
}

TEST_F(AHostClient, AnswersMissingHoldersWithTheNeutralResultOrTheNamedError) {
    struct Expected {
        WORD code;
        const char* text;
    };
    const Expected noApp{1, "QO_COM:Application not available"};
    const Expected noProject{2, "QO_COM:Project not available"};
    const Expected noModel{2, "RAVO_COM:Model Project not available"};
    // Passes when call raises COleDispatchException with the expected code and description;
    // raising nothing records a failure, and any other exception type leaves the test.
    auto expectError = [](const char* what, const Expected& expected, const auto& call) {
        try {
            call();
            ADD_FAILURE() << what << " raised nothing";
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_wCode, expected.code) << what;
            EXPECT_EQ(e.m_strDescription.str(), expected.text) << what;
        }
    };
    CMultiERProxy er;
    CDAQDataProxy daq;

    // No host at all: the application members fail, the project members
    // give their neutral results.
    CVibrixDriver none;
    expectError("SetVisible", noApp, [&] { none.SetVisible(TRUE); });
    expectError("IsVisible", noApp, [&] { none.IsVisible(); });
    expectError("GetVersion", noApp, [&] { none.GetVersion(); });
    expectError("OpenProjectFile", noApp, [&] { none.OpenProjectFile(s_project.c_str()); });
    EXPECT_EQ(none.GetProjectFile(), nullptr);

    // A host without a project, and the same checks as with no host.
    CVibrixDriver& running = m_core.AcquireHost(nullptr, nullptr, FALSE);
    ASSERT_FALSE(running.HasProjectFile());
    EXPECT_EQ(running.GetProjectFile(), nullptr);
    // The unconnected driver and the running host without a project answer alike: Save, SaveAs,
    // GetDAQData and IsStructure give false, the name and list getters give empty or 0, GetPath
    // and CalcMultiExpERs raise code 2, and the model getters raise code 2 with the model text.
    for (CVibrixDriver* driver : {&none, &running}) {
        CVibrixDriver& d = *driver;
        EXPECT_FALSE(d.Save());
        EXPECT_FALSE(d.SaveAs((s_folder->Path() + "/never.rvp").c_str()));
        expectError("GetPath", noProject, [&] { d.GetPath(); });
        expectError("CalcMultiExpERs", noProject, [&] { d.CalcMultiExpERs(CStringList(), er); });
        EXPECT_EQ(d.GetMainTargetSubsystem().str(), "");
        CStringList list;
        list.AddTail("kept");
        // GetFreqList leaves the list untouched without a project, while the subsystem list
        // getters still empty it.
        EXPECT_EQ(d.GetFreqList(list), 0);
        EXPECT_EQ(Items(list), std::vector<std::string>{"kept"});
        EXPECT_EQ(d.GetTargetSubsystemList(list), 0);
        EXPECT_TRUE(list.IsEmpty());
        list.AddTail("dropped");
        EXPECT_EQ(d.GetInputSubsystemList(0, list), 0);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_FALSE(d.GetDAQData(daq));
        EXPECT_FALSE(d.IsStructure("Cabin"));
        expectError("GetPlateMass", noModel, [&] { d.GetPlateMass("Floor"); });
        expectError("GetCavityVolume", noModel, [&] { d.GetCavityVolume("Cabin"); });
    }
}

TEST_F(AHostClient, TakesOverTheProjectANewHostHasOpen) {
    // With VIBRIX_HOST_PROJECT set, the started host opens the project itself and the client takes
    // it over without loading anything.
    setenv("VIBRIX_HOST_PROJECT", s_project.c_str(), 1);
    CVibrixDriver& host = m_core.AcquireHost(nullptr, nullptr, FALSE);
    unsetenv("VIBRIX_HOST_PROJECT");
    ASSERT_TRUE(host.HasProjectFile());
    EXPECT_TRUE(m_ui.m_loadingTexts.empty()) << "nothing was opened by the client";
    EXPECT_EQ(host.GetPath().str(), s_project);
    EXPECT_EQ(host.GetMainTargetSubsystem().str(), "Cabin");
    // GetProjectFile hands out a reference that the caller releases.
    IDispatch* file = host.GetProjectFile();
    ASSERT_NE(file, nullptr);
    file->Release();

    // The same path is then not opened a second time.
    Acquire(s_project);
    EXPECT_TRUE(m_ui.m_loadingTexts.empty());
}

TEST_F(AHostClient, SavesUnderANewPathThatTheProjectThenBelongsTo) {
    CVibrixDriver& host = Acquire(s_project);
    CDAQDataProxy daq;
    ASSERT_TRUE(host.GetDAQData(daq));
    CExpPairProxy pair;
    ASSERT_TRUE(daq.GetExpPair("ER", "Roof", "Cabin", 1, pair));
    CQoCOM_VecFunc ratio;
    ASSERT_TRUE(pair.GetEnergyRatioFunc(ratio));
    // Writes 0.125 into band 0 of experiment 1 of Roof to Cabin and keeps the resulting mean to
    // compare with the saved copy.
    ratio.SetValue(0, 0, 0.125);
    std::vector<double> written;
    ASSERT_TRUE(daq.GetExpEnergyRatio("Roof", "Cabin", written));

    TempFolder copies;
    // Brackets in the file name must pass through SaveAs unchanged.
    const std::string copy = copies.Path() + "/[TrovChecker][demo]_1.rvp";
    EXPECT_TRUE(host.SaveAs(copy.c_str()));
    EXPECT_EQ(host.GetPath().str(), copy);
    EXPECT_TRUE(host.Save());
    // SaveAs into a folder that does not exist fails and leaves the project bound to the last copy
    // it was saved to.
    EXPECT_FALSE(host.SaveAs((copies.Path() + "/no/such/folder/x.rvp").c_str()));
    EXPECT_EQ(host.GetPath().str(), copy);

    // A second core starts its own host on the copy; equal means show the written value reached
    // the file.
    CTrovCheckerCore other;
    CVibrixDriver& second = other.AcquireHost(copy.c_str(), nullptr, FALSE);
    CDAQDataProxy reread;
    ASSERT_TRUE(second.GetDAQData(reread));
    std::vector<double> saved;
    ASSERT_TRUE(reread.GetExpEnergyRatio("Roof", "Cabin", saved));
    EXPECT_EQ(saved, written);
    second.Quit();
}

TEST_F(AHostClient, OpensAProjectAgainAsItsFileIsWhateverTheWorkingCopyGot) {
    // The sensor check's step: open the project, save a working copy, change
    // the copy, open the project again. However the host gets the project
    // back (undoing written values, or reading the file again after other
    // changes, or after the file itself changed), it must be the file's.
    TempFolder folder;
    const std::string project = folder.Path() + "/p.rvp";
    fs::copy_file(s_project, project);
    // Acquires path in this test's core and returns the mean Roof ratio to name; acquiring another
    // path than the one held loads it.
    const auto measured = [&](const std::string& path, const char* name) {
        CVibrixDriver& host = Acquire(path);
        CDAQDataProxy daq;
        EXPECT_TRUE(host.GetDAQData(daq));
        std::vector<double> ratio;
        EXPECT_TRUE(daq.GetExpEnergyRatio("Roof", name, ratio)) << name;
        return ratio;
    };
    const std::vector<double> original = measured(project, "Cabin");
    ASSERT_EQ(original.size(), 18u);

    // Each change is made after SaveAs, so it belongs to the working copy, and Save writes it
    // there.
    struct Change {
        const char* what;
        void (*apply)(CExpPairProxy& pair, CQoCOM_VecFunc& ratio);
    } const changes[] = {
        {"values written",
         [](CExpPairProxy&, CQoCOM_VecFunc& ratio) {
             ratio.SetValue(0, 0, 0.5);
             ratio.SetValue(7, 0, 0.25);
         }},
        {"a function written whole",
         [](CExpPairProxy&, CQoCOM_VecFunc& ratio) {
             ASSERT_TRUE(ratio.SetSubsystemValues(0, std::vector<double>(18, 0.5)));
         }},
        {"values written twice",
         [](CExpPairProxy&, CQoCOM_VecFunc& ratio) {
             ratio.SetValue(0, 0, 0.5);
             ratio.SetValue(0, 0, 0.75);
         }},
        {"a pair renamed",
         [](CExpPairProxy& pair, CQoCOM_VecFunc& ratio) {
             ratio.SetValue(1, 0, 0.5);
             pair.SetName("Elsewhere");
         }},
    };
    int step = 0;
    for (const Change& change : changes) {
        {
            CVibrixDriver& host = Acquire(project);
            CDAQDataProxy daq;
            ASSERT_TRUE(host.GetDAQData(daq));
            const std::string copy = folder.Path() + "/copy" + std::to_string(step++) + ".rvp";
            ASSERT_TRUE(host.SaveAs(copy.c_str()));
            CExpPairProxy pair;
            CQoCOM_VecFunc ratio;
            ASSERT_TRUE(daq.GetExpPair("ER", "Roof", "Cabin", 1, pair));
            ASSERT_TRUE(pair.GetEnergyRatioFunc(ratio));
            change.apply(pair, ratio);
            ASSERT_TRUE(host.Save());
        }
        // Acquiring the project again must give its file's values, whichever change the copy
        // received.
        EXPECT_EQ(measured(project, "Cabin"), original) << change.what;
    }
    // The working copies kept what was written into them.
    EXPECT_NE(measured(folder.Path() + "/copy0.rvp", "Cabin"), original);

    // Another project's file in its place is read, not the project held.
    Acquire(folder.Path() + "/copy0.rvp");
    fs::copy_file(s_noisy, project, fs::copy_options::overwrite_existing);
    std::vector<double> expected;
    {
        // A separate core reads the noisy demo's ratios; ShutdownServers ends its host before the
        // project is read again.
        CTrovCheckerCore reference;
        {
            CDAQDataProxy noisy;
            ASSERT_TRUE(reference.AcquireHost(s_noisy.c_str(), nullptr, FALSE).GetDAQData(noisy));
            ASSERT_TRUE(noisy.GetExpEnergyRatio("Roof", "Cabin", expected));
        }
        reference.ShutdownServers();
    }
    EXPECT_EQ(measured(project, "Cabin"), expected);
    EXPECT_NE(expected, original);
}

TEST_F(AHostClient, QuitsTheHostAndStartsANewOneOnTheNextAcquire) {
    CVibrixDriver& host = Acquire(s_project);
    const DWORD pid = host.GetServerProcessId();
    // Watches the host's process so the test can see it end within 10 s after Quit.
    ProcessWatch watch{pid_t(pid)};
    ASSERT_TRUE(watch.Valid());
    host.Quit();
    EXPECT_TRUE(watch.WaitForEnd(10s));
    EXPECT_FALSE(host.HasApplication());
    EXPECT_FALSE(host.HasProjectFile());
    // A host that ended on request leaves no quit note.
    EXPECT_TRUE(host.GetQuitNote().IsEmpty());

    // The next AcquireHost starts a new process, which has no project, so no bands are listed.
    CVibrixDriver& again = m_core.AcquireHost(nullptr, nullptr, FALSE);
    EXPECT_TRUE(again.HasApplication());
    EXPECT_NE(again.GetServerProcessId(), pid);
    EXPECT_FALSE(again.HasProjectFile()) << "the new host has no project open";
    CStringList bands;
    EXPECT_EQ(again.GetFreqList(bands), 0);
}

TEST_F(AHostClient, ReportsTheVersionTheHostIsStartedWith) {
    // VIBRIX_HOST_VERSION sets the version text of a host started while it is set.
    setenv("VIBRIX_HOST_VERSION", "2.19.0 build(14001)", 1);
    CVibrixDriver& host = m_core.AcquireHost(nullptr, nullptr, FALSE);
    unsetenv("VIBRIX_HOST_VERSION");
    EXPECT_EQ(host.GetVersion().str(), "2.19.0 build(14001)");
    host.Quit();

    // The option on the service file's command line wins over the variable.
    TempFolder registry;
    // Starts the host through a service file passing --version-text while the variable is also
    // set; the option's text is what the host reports.
    registry.Write("Vibrix.Application.service",
                   std::string("[D-BUS Service]\nName=Vibrix.Application\nExec=") + VIBRIX_HOST +
                       " --version-text 3.0.1\n");
    setenv("TROV_SERVER_PATH", registry.Path().c_str(), 1);
    setenv("VIBRIX_HOST_VERSION", "2.19.0 build(14001)", 1);
    CVibrixDriver& optioned = m_core.AcquireHost(nullptr, nullptr, FALSE);
    unsetenv("VIBRIX_HOST_VERSION");
    unsetenv("TROV_SERVER_PATH");
    EXPECT_EQ(optioned.GetVersion().str(), "3.0.1");
}

TEST_F(AHostClient, EndsACommandWithAClearMessageWhenTheHostIsKilledMidway) {
    CVibrixDriver& host = Acquire(s_project);
    const pid_t pid = pid_t(host.GetServerProcessId());
    // The host is killed 50 ms in, while the loop keeps it busy with CalcMultiExpERs.
    std::thread killer([pid] {
        std::this_thread::sleep_for(50ms);
        ::kill(pid, SIGKILL);
    });
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    long scode = 0;
    try {
        for (;;) {
            CMultiERProxy er;
            host.CalcMultiExpERs(testsupport::ListOf(kPanels), er);
            // Bounds the loop at 20 s should the kill never end a call.
            ASSERT_LT(std::chrono::steady_clock::now() - start, 20s) << "the host was not killed";
        }
    } catch (const COleDispatchException& e) {
        text = e.m_strDescription.str();
        scode = e.m_scError;
    } catch (const COleException& e) {
        text = e.what();
        scode = e.m_sc;
    }
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(scode, RPC_E_SERVER_DIED) << text;
    EXPECT_NE(text.find("Vibrix.Application"), std::string::npos) << text;
    EXPECT_NE(text.find("is gone"), std::string::npos) << text;
    // Quit after the host died must return without waiting and without raising.
    host.Quit(); // a dead host is let go without a hang or a second error
    EXPECT_FALSE(host.HasApplication());
}

namespace {

/// A host that lacks "IsVisisble", names another process as its own and
/// ignores "Quit".
class AMisbehavingHost : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test of this fixture starts the fake server through its own service file, and
        // TearDown unsets both variables the tests set.
        m_registry.Write("Vibrix.Application.service",
                         std::string("[D-BUS Service]\nName=Vibrix.Application\nExec=") +
                             FAKE_VIBRIX_SERVER + "\n");
        setenv("TROV_SERVER_PATH", m_registry.Path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TROV_SERVER_PATH");
        unsetenv("FAKE_VIBRIX_REPORTED_PID");
    }
    TempFolder m_registry;
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope{m_ui};
};

} // namespace

TEST_F(AMisbehavingHost, WithoutIsVisisbleIsNotVisible) {
    CVibrixDriver host;
    ASSERT_TRUE(host.Connect());
    // SetVisible goes through, but without IsVisisble on the host IsVisible answers false.
    host.SetVisible(TRUE);
    EXPECT_FALSE(host.IsVisible());
    host.Quit();
}

TEST_F(AMisbehavingHost, CannotMakeTheClientEndAnotherProcess) {
    // A child that waits in pause() until killed; the fake host reports its pid as its own through
    // FAKE_VIBRIX_REPORTED_PID.
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        pause();
        _exit(0);
    }
    setenv("FAKE_VIBRIX_REPORTED_PID", std::to_string(victim).c_str(), 1);
    CVibrixDriver host;
    ASSERT_TRUE(host.Connect());
    // The watched process ends after Quit while the child lives, so the client ended the host it
    // started, not the process the host named.
    const DWORD server = host.GetServerProcessId();
    ASSERT_NE(server, 0u);
    ProcessWatch watch{pid_t(server)};
    host.Quit();
    EXPECT_TRUE(watch.WaitForEnd(10s)) << "the host that ignored Quit still runs";
    // kill with signal 0 only tests that the child still exists.
    EXPECT_EQ(::kill(victim, 0), 0) << "the process the host named was ended";
    // The quit note names the pid the host reported.
    EXPECT_NE(host.GetQuitNote().str().find(std::to_string(victim)), std::string::npos);
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
}
