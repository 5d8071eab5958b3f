#pragma once
// Running a command-line program of the build the way a user does, through
// the shell, and collecting its exit status and both output streams; and a
// folder of its own for each such test to give the program files in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "elemcore/testsupport/TextFiles.h"

namespace testsupport {

struct ProgramRun {
    int status; ///< the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

/// Runs `program` with `args`, each passed as one word (they must not hold a
/// single quote). The output is collected in files "stdout" and "stderr" of
/// `folder`, which are removed again, so the folder holds only what the
/// program itself left there.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder) {
    std::string command = "'" + program + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    const std::filesystem::path out = folder / "stdout", err = folder / "stderr";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    ProgramRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(out), ReadText(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

/// A test with a new empty folder `m_dir` in the test's temporary folder,
/// removed with everything in it after the test, so that one test's files
/// never meet another's.
class InScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "elemcore-scratch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
};

} // namespace testsupport
