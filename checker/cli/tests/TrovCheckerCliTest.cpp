// trovchecker as a user runs it: exit codes, argument errors, settings JSON
// in and out, a validity run, and Ctrl-C during a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "elemcore/testsupport/ProgramRun.h"
#include "elemcore/testsupport/TextFiles.h"
#include "platform/testsupport/Processes.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunProgram;

namespace {

/// The command line's own texts in English for one test (the suite runs
/// in Japanese); the previous value comes back at the end.
class EnglishTexts {
public:
    // Remembers whether TROV_LANG was set, and to what, before forcing English, so the destructor
    // can restore exactly that state. The object must outlive every run whose English message a
    // test compares word for word.
    EnglishTexts() {
        if (const char* old = std::getenv("TROV_LANG"))
            m_old = old;
        ::setenv("TROV_LANG", "en", 1);
    }
    // Puts back the saved value, or removes the variable when there was none, so later tests see
    // the language they started with.
    ~EnglishTexts() {
        if (m_old)
            ::setenv("TROV_LANG", m_old->c_str(), 1);
        else
            ::unsetenv("TROV_LANG");
    }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

private:
    // Empty when TROV_LANG was unset, which the destructor keeps apart from a variable set to an
    // empty value.
    std::optional<std::string> m_old;
};

// One demo host project is made for the whole suite. Each test works in its own folder named after
// the test, so files such as demo.trov and settings.json never collide between tests.
class TheCommandLine : public ::testing::Test {
protected:
    // Every document in the suite points at this project through --host, so it is made once; a
    // failing make-demo stops the setup and shows its stderr.
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        s_project = s_folder->Path() + "/demo.rvp";
        const auto run = RunProgram(VIBRIX_HOST,
                                    {"make-demo", s_project, "--panels", "8", "--points-min", "2",
                                     "--points-max", "3", "--mics-min", "2", "--mics-max", "2"},
                                    s_folder->Path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Frees the shared folder object after the last test and resets the pointer, so a later suite
    // start begins from null.
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        // E.g. the shared folder plus "/AnswersBadArgumentsWithStatusTwo"; create_directories does
        // nothing when the folder exists already.
        m_dir = s_folder->Path() + "/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_dir);
    }
    json Settings(const std::string& doc) {
        const auto run = Run({"settings", "export", doc});
        // EXPECT rather than ASSERT because this function returns a value; the output is parsed
        // even after a failed export.
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }
    testsupport::ProgramRun Run(const std::vector<std::string>& args) {
        return RunProgram(TROVCHECKER, args, m_dir);
    }
    /// A new document of the demo with `patch` merged into its settings.
    std::string MakeDocument(const json& patch) {
        // Always demo.trov in the test's folder, so a second call in the same test replaces the
        // first document.
        std::string doc = m_dir + "/demo.trov";
        auto run = Run({"new", "--host", s_project, "-o", doc});
        EXPECT_EQ(run.status, 0) << run.err;
        json settings = Settings(doc);
        // merge_patch replaces the keys given and keeps the rest: {"validation":{"state":1}}
        // changes only the state and leaves the front, rear and center lists as the host gave
        // them.
        settings.merge_patch(patch);
        const std::string file = m_dir + "/settings.json";
        // settings.json stays in the folder afterwards; the busy-document test imports it again.
        testsupport::WriteText(file, settings.dump());
        run = Run({"settings", "import", doc, file});
        EXPECT_EQ(run.status, 0) << run.err;
        return doc;
    }

    std::string m_dir;
    // Owned by SetUpTestSuite and TearDownTestSuite rather than by any test.
    static testsupport::TempFolder* s_folder;
    static std::string s_project;
};

testsupport::TempFolder* TheCommandLine::s_folder = nullptr;
std::string TheCommandLine::s_project;

TEST_F(TheCommandLine, AnswersBadArgumentsWithStatusTwo) {
    // Each case is an argument mistake, not a file problem: no command, an unknown command, an
    // unknown check, a run without a document, new without --host, settings without a document or
    // subcommand, and an unknown option.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"run", "speed", "x.trov"},
        {"run", "validity"},
        {"new", "-o", "x.trov"},
        {"settings", "export"},
        {"settings"},
        {"--no-such-option", "run", "validity", "x.trov"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(run.err.empty());
    }
    // --help and --version succeed on stdout. rfind with position 0 returns 0 only when the
    // version line starts with "trovchecker ".
    auto run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("settings"), std::string::npos);
    run = Run({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("trovchecker ", 0), 0u);
}

// Status 1 marks files named correctly that cannot be used, keeping them apart from the argument
// mistakes that give 2.
TEST_F(TheCommandLine, FailsWithStatusOneOnFilesItCannotUse) {
    testsupport::WriteText(m_dir + "/broken.trov", "not a document");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"run", "validity", m_dir + "/missing.trov"},
             {"run", "validity", m_dir + "/broken.trov"},
             {"settings", "export", m_dir + "/broken.trov"},
             {"new", "--host", m_dir + "/missing.rvp", "-o", m_dir + "/x.trov"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(Run(args).status, 1);
    }
    // The failed new must leave no partly written document behind.
    EXPECT_FALSE(fs::exists(m_dir + "/x.trov"));
}

TEST_F(TheCommandLine, NewDocumentTakesTheHostsListsAndSettingsRoundTrip) {
    const std::string doc = m_dir + "/demo.trov";
    const auto run = Run({"new", "--host", s_project, "-o", doc});
    ASSERT_EQ(run.status, 0) << run.err;
    const json settings = Settings(doc);
    // A new document takes its front list from the host project's lists and starts at step 0.
    EXPECT_FALSE(settings["validation"]["front"].empty());
    EXPECT_EQ(settings["validation"]["state"], 0);

    // Import followed by export must give back exactly the JSON imported, so import keeps every
    // key it accepts and export adds none.
    json changed = settings;
    changed["validation"]["lowerFreq"] = "125";
    changed["validation"]["outputFile"] = m_dir + "/out.xlsx";
    testsupport::WriteText(m_dir + "/s.json", changed.dump());
    ASSERT_EQ(Run({"settings", "import", doc, m_dir + "/s.json"}).status, 0);
    EXPECT_EQ(Settings(doc), changed);
}

TEST_F(TheCommandLine, RefusesUnknownSettingsKeysAndChangesNothing) {
    const std::string doc = m_dir + "/demo.trov";
    ASSERT_EQ(Run({"new", "--host", s_project, "-o", doc}).status, 0);
    const std::string before = testsupport::ReadText(doc);
    json settings = Settings(doc);
    // The import must fail with status 1, point at the entry by its JSON pointer, and leave the
    // document's bytes unchanged.
    settings["validation"]["diffTreshold"] = -2.0;
    testsupport::WriteText(m_dir + "/s.json", settings.dump());
    const auto run = Run({"settings", "import", doc, m_dir + "/s.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/validation/diffTreshold"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadText(doc), before);
}

// Two runs at once once both saved, the later dropping the other's step.
TEST_F(TheCommandLine, RefusesASecondRunOnABusyDocumentAndWritesNothing) {
    // The busy message below is compared word for word, so it must be the English one.
    const EnglishTexts english;
    const std::string doc = MakeDocument({{"validation",
                                           {{"state", 1},
                                            {"outputFile", m_dir + "/validity.xlsx"},
                                            {"lowerFreq", "100"},
                                            {"upperFreq", "1000"}}}});
    const std::string before = testsupport::ReadText(doc);
    // The first run's lock, held here as a running first run holds it.
    const int fd = ::open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", "validity", doc},
          std::vector<std::string>{"settings", "import", doc, m_dir + "/settings.json"}}) {
        // Both a run and an import must refuse with status 1 and the exact busy message.
        SCOPED_TRACE(args[0]);
        const auto run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "trovchecker: the document " + doc + " is busy: another run is using it\n");
    }
    ::close(fd);
    // After the lock is released, the document must be unchanged and no workbook made.
    EXPECT_EQ(testsupport::ReadText(doc), before);
    EXPECT_FALSE(fs::exists(m_dir + "/validity.xlsx"));
}

// A FIFO once held `settings export` forever; a folder read as JSON gave
// "parse error line 1".
TEST_F(TheCommandLine, RefusesInputsThatAreNoRegularFilesAtOnce) {
    const EnglishTexts english;
    const std::string doc = MakeDocument(json::object());
    const std::string fifo = m_dir + "/fifo";
    // Opening a FIFO for reading waits for a writer, so these cases pass only when the program
    // refuses by file type before opening it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } const cases[] = {
        {{"settings", "export", fifo}, "it is a FIFO, not a file"},
        {{"settings", "export", m_dir + "/absent.trov"}, "no such file"},
        {{"run", "sensor", fifo}, "cannot open " + fifo + ": it is a FIFO, not a file"},
        {{"settings", "import", doc, fifo}, "cannot read " + fifo + ": it is a FIFO, not a file"},
        {{"settings", "import", doc, m_dir}, "cannot read " + m_dir + ": it is a folder"},
    };
    // Each message is searched as a substring, so paths and surrounding wording may vary.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(TheCommandLine, RunsTheValidityCheckAndKeepsTheStep) {
    const std::string doc = MakeDocument({{"validation",
                                           {{"state", 1},
                                            {"outputFile", m_dir + "/validity.xlsx"},
                                            {"lowerFreq", "100"},
                                            {"upperFreq", "1000"}}}});
    // With --quiet, stdout holds only the workbook path and a newline, stderr stays empty, and the
    // validity step moves from 1 to 2.
    const auto run = Run({"--quiet", "run", "validity", doc});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, m_dir + "/validity.xlsx\n");
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(fs::exists(m_dir + "/validity.xlsx"));
    EXPECT_EQ(Settings(doc)["validation"]["state"], 2);

    // Plain progress lines when stderr is no terminal.
    const auto again = Run({"run", "validity", doc});
    ASSERT_EQ(again.status, 0) << again.err;
    // The captured stderr must hold the first progress count, the end-of-processing line and the
    // summary line.
    EXPECT_NE(again.err.find("構造入力妥当性チェッカー: 1/"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("処理が終了しました。"), std::string::npos);
    EXPECT_NE(again.err.find("pairs left out: 0; bands with no model path: "), std::string::npos)
        << again.err;
}

TEST_F(TheCommandLine, WritesEverySheetOfTheRunAsCsvWhenAsked) {
    const std::string doc = MakeDocument({{"validation",
                                           {{"state", 1},
                                            {"outputFile", m_dir + "/validity.xlsx"},
                                            {"lowerFreq", "100"},
                                            {"upperFreq", "1000"}}}});
    // A folder that does not exist yet, named relative to the working folder
    // (the program's, not the spreadsheet's).
    const fs::path here = fs::current_path();
    // The working folder changes only around this call and is restored before any assertion can
    // return early, so "out/csv" resolves under m_dir.
    fs::current_path(m_dir);
    const auto run = Run({"--quiet", "run", "validity", doc, "--csv", "out/csv"});
    fs::current_path(here);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, m_dir + "/validity.xlsx\n") << "standard output stays the workbook alone";
    // Every sheet becomes "<sheet name>.csv", including the name with a space in it.
    for (const char* sheet : {"Output1", "Output2", "Validity record"})
        EXPECT_TRUE(fs::is_regular_file(m_dir + "/out/csv/" + sheet + ".csv")) << sheet;
    const std::string output1 = testsupport::ReadText(m_dir + "/out/csv/Output1.csv");
    // Output1 must start with an empty first cell, then SS1, SS2 and the first band written as "
    // 100Hz".
    EXPECT_EQ(output1.rfind(",SS1,SS2,  100Hz,", 0), 0u) << output1.substr(0, 80);
    const std::string record = testsupport::ReadText(m_dir + "/out/csv/Validity record.csv");
    EXPECT_EQ(record.rfind("TrovChecker: Validity record", 0), 0u) << record.substr(0, 80);
}

TEST_F(TheCommandLine, RefusesACsvFolderItCannotMakeBeforeAnyWork) {
    const std::string doc =
        MakeDocument({{"validation", {{"state", 1}, {"outputFile", m_dir + "/validity.xlsx"}}}});
    // A file where the folder should be.
    std::ofstream(m_dir + "/taken") << "x";
    const auto run = Run({"run", "validity", doc, "--csv", m_dir + "/taken/csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(m_dir + "/taken/csv"), std::string::npos) << run.err;
    // Refused before any work: no workbook, and the step is still 1.
    EXPECT_FALSE(fs::exists(m_dir + "/validity.xlsx"));
    EXPECT_EQ(Settings(doc)["validation"]["state"], 1);
}

TEST_F(TheCommandLine, RefusesARunWhoseBandRangeIsNotInTheModel) {
    const std::string doc = MakeDocument(
        {{"validation",
          {{"state", 1}, {"outputFile", m_dir + "/validity.xlsx"}, {"upperFreq", "999"}}}});
    const auto run = Run({"run", "validity", doc});
    EXPECT_EQ(run.status, 1);
    // The error must name the band value that was refused, and nothing is written.
    EXPECT_NE(run.err.find("999"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir + "/validity.xlsx"));
    EXPECT_EQ(Settings(doc)["validation"]["state"], 1);
}

TEST_F(TheCommandLine, InterruptCancelsTheRunLikeTheCancelButton) {
    // Every subsystem in the Front group: long enough to interrupt.
    const json all = Settings(MakeDocument(json::object()));
    json front = all["validation"]["front"];
    for (const char* g : {"rear", "center"})
        for (const auto& n : all["validation"][g])
            front.push_back(n);
    const std::string doc = MakeDocument(
        {{"validation",
          {{"state", 1}, {"outputFile", m_dir + "/validity.xlsx"}, {"front", front}}}});
    const std::string before = testsupport::ReadText(doc);

    const std::string err = m_dir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stderr goes to a file the test polls, and stdout is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawn wants mutable char* with a closing null; `words` owns the strings until the
    // spawn returns.
    std::vector<std::string> words = {TROVCHECKER, "run", "validity", doc};
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // Its own process group, as a terminal's foreground job: Ctrl+C goes to
    // the whole group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With group 0, the child leads a new group whose id is its pid, so kill(-pid) reaches the
    // whole group, as Ctrl+C does in a terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TROVCHECKER, &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Interrupt once the first subsystem is done.
    const bool started = testsupport::WaitUntil(
        [&] { return testsupport::ReadText(err).find(": 1/") != std::string::npos; });
    kill(-pid, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(started) << testsupport::ReadText(err);
    // The program must exit on its own with status 1, not die of SIGINT, and print the
    // interruption message. It must write no workbook and leave the document unchanged.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string text = testsupport::ReadText(err);
    EXPECT_NE(text.find("処理が中断されました。"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(m_dir + "/validity.xlsx"));
    EXPECT_EQ(testsupport::ReadText(doc), before);
}

} // namespace
