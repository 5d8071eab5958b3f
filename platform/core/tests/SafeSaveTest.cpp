/*
 * Tests AfxSaveFileSafely and AfxSaveBytesSafely, which write through a hidden temporary named
 * .<name>.trov-save.<pid>.<suffix> beside the target and then rename it over the target. The
 * target therefore holds either the whole old content or the whole new content. Each test runs in
 * a fresh mkdtemp folder and counts its entries to prove that no temporary is left behind. Forked
 * children let a file size limit, SIGKILL and SIGTERM strike mid-save without affecting the test
 * process. AfxRemoveSaveFilesOnSignal installs handlers that delete the temporary on termination,
 * and AfxRemoveStaleSaveFiles removes one target's leftovers from dead writers.
 */
#include "platform/core/SafeSave.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, giving each test a unique empty folder for
        // EntryCount to rely on.
        char tmpl[] = "/tmp/trov-safesave-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    // Binary mode keeps the bytes exact for comparison.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // directory_iterator lists dot files too, so a leftover hidden temporary raises the count.
    size_t EntryCount() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    fs::path m_dir;
};

TEST_F(SafeSaveTest, ReplacesContentAndKeepsMode) {
    std::string target = Path("a.trov");
    Write(target, "old");
    ::chmod(target.c_str(), 0640);
    AfxSaveBytesSafely(target.c_str(), "new content", 11);
    EXPECT_EQ(Read(target), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeSaveTest, FailingWriterLeavesOldFileAndNoTemporary) {
    std::string target = Path("a.trov");
    Write(target, "old");
    // The writer throws after a partial write. Its exception must reach the caller unchanged, with
    // the target untouched and the temporary removed.
    EXPECT_THROW(AfxSaveFileSafely(target.c_str(),
                                   [](CFile& f) {
                                       f.Write("partial", 7);
                                       throw std::runtime_error("writer failed");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeSaveTest, RefusesTargetsThatAreNotPlainFiles) {
    std::string real = Path("real");
    Write(real, "keep");
    std::string link = Path("link");
    fs::create_symlink(real, link);
    std::string hard = Path("hard");
    // After this, real and hard share one inode with a link count of two.
    fs::create_hard_link(real, hard);
    std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = Path("folder");
    fs::create_directory(folder);

    // Each target must be refused with accessDenied: a symlink, a file with a second hard link, a
    // FIFO, a folder and a device.
    for (const std::string& target : {link, hard, fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        try {
            AfxSaveBytesSafely(target.c_str(), "x", 1);
            ADD_FAILURE() << "saved over " << target;
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        }
    }
    // None of the refusals changed the real file or replaced the special entries.
    EXPECT_EQ(Read(real), "keep");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A SIGKILL leaves a temporary no handler removes: every later save of the
// target tidies up (the host's working copies, the workbooks, documents).
TEST_F(SafeSaveTest, RemovesTheTemporariesOfItsTargetThatAKilledWriterLeft) {
    // A process id above the kernel's largest never runs.
    const std::string stale = Path(".a.trov.trov-save.99999999.AbCdEf");
    // This uses the same dead process id but a different target, and only a.trov's temporaries are
    // in scope.
    const std::string other = Path(".b.trov.trov-save.99999999.AbCdEf");
    // It carries this running process's id, so it must be kept.
    const std::string alive =
        Path((".a.trov.trov-save." + std::to_string(::getpid()) + ".AbCdEf").c_str());
    for (const std::string& p : {stale, other, alive})
        Write(p, "half a file");
    // Saving a.trov also clears its temporaries whose writer is gone.
    AfxSaveBytesSafely(Path("a.trov").c_str(), "new", 3);
    EXPECT_EQ(Read(Path("a.trov")), "new");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other)) << "another target's";
    EXPECT_TRUE(fs::exists(alive)) << "its writer still runs";
}

TEST_F(SafeSaveTest, MissingFolderIsAFileError) {
    // The temporary cannot be created in a folder that does not exist, and that surfaces as
    // CFileException.
    EXPECT_THROW(AfxSaveBytesSafely(Path("no/such/a.trov").c_str(), "x", 1), CFileException);
}

// A write the file system refuses (here: over the process's file size limit)
// is reported for the file being saved, not for the hidden temporary.
TEST_F(SafeSaveTest, AFailedWriteNamesTheTargetAndKeepsTheOldFile) {
    const std::string target = Path("limited.trov");
    Write(target, "old");
    // The limit is set only in the forked child, which reports its result through its exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Ignoring SIGXFSZ turns going over the 1024-byte limit into a failed write instead of a
        // killed process, with 64 KiB to write.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 16, 'n');
        try {
            // The child exits with 0 only if the exception names the target rather than the
            // temporary.
            AfxSaveBytesSafely(target.c_str(), big.data(), big.size());
        } catch (const CFileException& e) {
            ::_exit(e.m_strFileName.str() == target ? 0 : 4);
        }
        ::_exit(5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: another file was named, 5: nothing failed";
    // The old content and a single entry show that the partial temporary was removed.
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

// SIGKILL cannot be cleaned up after, only survived: wherever it lands, the
// target holds either the whole old file or the whole new one. The child
// reports through a pipe when it has written a given amount and then either
// stops there (the kill certainly lands mid-write) or runs on into the
// flush and rename, which the kill then races.
TEST_F(SafeSaveTest, KillDuringSaveLeavesOldFileIntact) {
    const std::string target = Path("big.trov");
    const std::string old(1 << 16, 'o');
    Write(target, old);
    // The 32 MiB are written in 64 KiB chunks, which gives the kill many points inside the write.
    const std::string fresh(32 << 20, 'n');
    const size_t chunk = 1 << 16;
    struct Point {
        size_t bytes; // written when the child reports
        bool stop;    // wait there for the kill
    };
    // The points run from before the first chunk to after the last. Stopped points wait in pause()
    // for the kill, and running points race it through flush and rename.
    for (const Point point :
         {Point{0, true}, Point{chunk, true}, Point{fresh.size() / 2, true},
          Point{fresh.size(), true}, Point{fresh.size(), false}, Point{fresh.size() / 2, false}}) {
        SCOPED_TRACE(testing::Message() << point.bytes << (point.stop ? " stopped" : " running"));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // report writes one byte to the pipe so the parent knows the point was reached. For a
            // stopping point it then blocks until killed.
            auto report = [&] {
                const char ready = 'r';
                if (::write(pipeFds[1], &ready, 1) != 1)
                    ::_exit(3);
                while (point.stop)
                    ::pause();
            };
            AfxSaveFileSafely(target.c_str(), [&](CFile& f) {
                for (size_t at = 0; at < fresh.size(); at += chunk) {
                    if (at == point.bytes)
                        report();
                    f.Write(fresh.data() + at, UINT(chunk));
                }
                // The loop never reaches at == fresh.size(), so the end point is reported here,
                // after the last chunk.
                if (point.bytes == fresh.size())
                    report();
            });
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char ready = 0;
        // A read of zero bytes means the child closed the pipe without ever reporting.
        ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1) << "the child never reached the point";
        ::close(pipeFds[0]);
        if (point.stop) {
            // While the child is stopped mid-save, the folder holds the target plus exactly one
            // temporary.
            EXPECT_EQ(EntryCount(), 2u) << "no temporary beside the target while writing";
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = Read(target);
        if (point.stop) {
            // A stopped child never reaches the rename, so only the old content is acceptable.
            EXPECT_TRUE(now == old) << "size " << now.size();
        } else {
            EXPECT_TRUE(now == old || now == fresh) << "size " << now.size();
        }
        Write(target, old);
        // SIGKILL leaves the temporary behind. The child has been reaped, so its writer is gone
        // and the clean-up must restore a single entry before the next point.
        AfxRemoveStaleSaveFiles(target.c_str());
        EXPECT_EQ(EntryCount(), 1u);
    }
}

// A program that installed the handlers and is ended by SIGTERM in the
// middle of a save leaves neither a temporary nor a changed target.
TEST_F(SafeSaveTest, TerminationDuringSaveRemovesTheTemporary) {
    const std::string target = Path("doc.trov");
    Write(target, "old");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The handlers are installed before the save, so the SIGTERM below finds the temporary to
        // delete.
        AfxRemoveSaveFilesOnSignal();
        AfxSaveFileSafely(target.c_str(), [&](CFile& f) {
            f.Write("new", 3);
            const char ready = 'r';
            if (::write(pipeFds[1], &ready, 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
        });
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char ready = 0;
    ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1) << "the child never reached its write";
    ::close(pipeFds[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // After removing the temporary, the child must still end by SIGTERM rather than by a normal
    // exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(EntryCount(), 1u) << "the temporary is gone";
}

TEST_F(SafeSaveTest, StaleTemporariesOfLiveProcessesAreKept) {
    std::string target = Path("a.trov");
    std::string mine =
        Path((".a.trov.trov-save." + std::to_string(::getpid()) + ".abc123").c_str());
    Write(mine, "in progress");
    // This file belongs to b.trov, so a.trov's clean-up leaves it alone.
    std::string other = Path(".b.trov.trov-save.1.abc123");
    Write(other, "another target's");
    // The return value counts the files removed, which is zero here.
    EXPECT_EQ(AfxRemoveStaleSaveFiles(target.c_str()), 0);
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(other));
}

} // namespace
