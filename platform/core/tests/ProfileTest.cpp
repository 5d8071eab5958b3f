/*
 * Checks that a CProfile named by application is stored as <config home>/<registry
 * key>/<application>.conf, reads the INI text found there, and writes it back on Save. The fixture
 * points XDG_CONFIG_HOME at a per-process folder under the temp directory and sets a registry key
 * before each test, so every CProfile built in a test resolves below that folder. TearDown clears
 * the key and removes the folder. Save keeps the file's permission bits and leaves a symbolic link
 * alone. Nothing is read or written while the key is empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Profile.h"

namespace fs = std::filesystem;

namespace {

class AProfile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs from sharing a folder, and the variable is set
        // before any CProfile is built so that every path the tests expect lies below m_dir.
        m_dir = fs::temp_directory_path() / ("trov-profile-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        // The key becomes the folder name between the config home and the .conf file, as the first
        // test expects.
        AfxSetRegistryKey("Talvane and Associates");
    }
    void TearDown() override {
        // The key is global state, so clearing it undoes SetUp before the next test starts.
        AfxSetRegistryKey("");
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(AProfile, LivesInTheQSettingsFileOfItsOrganisationAndApplication) {
    CProfile profile("MatrixSolver");
    EXPECT_EQ(fs::path(profile.GetPath().str()),
              m_dir / "Talvane and Associates" / "MatrixSolver.conf");
}

TEST_F(AProfile, ReadsWhatQSettingsWrote) {
    // The file is written by hand, so reading covers text CProfile did not produce: the group name
    // percent-encodes its spaces, File2 is quoted because of its comma, and File3 holds raw UTF-8.
    fs::create_directories(m_dir / "Talvane and Associates");
    std::ofstream(m_dir / "Talvane and Associates" / "TrovChecker.conf")
        << "[General]\nFUNC_SOLVER_TOLERANCE=1e-9\n\n"
           "[Recent%20File%20List]\n"
           "File2=\"/home/u/a, b.trov\"\nFile3=/home/u/車体.trov\n";
    CProfile profile("TrovChecker");
    // An empty section name maps to the [General] group.
    EXPECT_EQ(profile.GetString("", "FUNC_SOLVER_TOLERANCE"), "1e-9");
    EXPECT_EQ(profile.GetString("Recent File List", "File2"), "/home/u/a, b.trov");
    EXPECT_EQ(profile.GetString("Recent File List", "File3"), "/home/u/車体.trov");
    // A key that is absent yields the default passed as the third argument.
    EXPECT_EQ(profile.GetString("Recent File List", "File9", "none"), "none");
}

TEST_F(AProfile, WritesAndReadsBackThroughATemporaryFile) {
    {
        CProfile profile("TrovChecker");
        // The value contains '=' and ';', so reading it back checks that such characters survive
        // writing and parsing.
        profile.WriteString("Recent File List", "File1", "/tmp/a=b; c.trov");
        profile.WriteInt("Settings", "Count", -42);
        ASSERT_TRUE(profile.Save());
    }
    CProfile again("TrovChecker");
    EXPECT_EQ(again.GetString("Recent File List", "File1"), "/tmp/a=b; c.trov");
    EXPECT_EQ(again.GetInt("Settings", "Count", 0), -42);
    EXPECT_EQ(again.GetInt("Settings", "Missing", 7), 7);
    // Only the target may remain in the folder, which shows that Save did not leave its temporary
    // beside it.
    for (const auto& entry : fs::directory_iterator(m_dir / "Talvane and Associates"))
        EXPECT_EQ(entry.path().filename(), "TrovChecker.conf"); // no temporary left
}

TEST_F(AProfile, KeepsTheModeOfItsFileAndLeavesALinkedFileAlone) {
    const fs::path folder = m_dir / "Talvane and Associates";
    fs::create_directories(folder);
    std::ofstream(folder / "TrovChecker.conf") << "[General]\nA=1\n";
    // Mode 0600 is set explicitly, so finding exactly these bits after Save shows they were
    // carried onto the rewritten file.
    fs::permissions(folder / "TrovChecker.conf", fs::perms::owner_read | fs::perms::owner_write);
    {
        CProfile profile("TrovChecker");
        profile.WriteString("", "A", "2");
        ASSERT_TRUE(profile.Save());
    }
    EXPECT_EQ(fs::status(folder / "TrovChecker.conf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(CProfile("TrovChecker").GetString("", "A"), "2");

    // A settings file that is a symbolic link is not replaced by a copy.
    std::ofstream(m_dir / "elsewhere.conf") << "[General]\nB=1\n";
    fs::create_symlink(m_dir / "elsewhere.conf", folder / "MatrixSolver.conf");
    CProfile linked("MatrixSolver");
    linked.WriteString("", "B", "2");
    // Save reports failure instead of swapping the link for a plain file, and the linked file
    // keeps B=1.
    EXPECT_FALSE(linked.Save());
    EXPECT_TRUE(fs::is_symlink(folder / "MatrixSolver.conf"));
    EXPECT_EQ(CProfile("MatrixSolver").GetString("", "B"), "1");
}

TEST_F(AProfile, IsNeitherReadNorWrittenWithoutARegistryKey) {
    // This overrides SetUp's key. HasRegistryKey must then be false, and Save must fail without
    // creating even the organisation folder.
    AfxSetRegistryKey("");
    CProfile profile("TrovChecker");
    EXPECT_FALSE(profile.HasRegistryKey());
    profile.WriteString("", "X", "1");
    EXPECT_FALSE(profile.Save());
    EXPECT_TRUE(fs::is_empty(m_dir));
}

} // namespace
