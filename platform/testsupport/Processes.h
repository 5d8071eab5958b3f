#pragma once
// Helpers of tests that start other processes: waiting for a condition,
// watching a process end, and a temporary folder for files such processes
// read (private server registries).
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace testsupport {

/// Waits until `done()` holds or `timeout` passes; returns `done()`.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// A handle on another process that tells when it has ended.
class ProcessWatch {
public:
    explicit ProcessWatch(pid_t pid) : m_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    ~ProcessWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    bool Valid() const { return m_fd >= 0; }
    bool Ended() const {
        pollfd p{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&p, 1, 0) > 0;
    }
    bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        return WaitUntil([this] { return Ended(); }, timeout);
    }

private:
    int m_fd;
};

/// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trov-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string Write(const std::string& name, const std::string& text, int mode = 0644) const {
        std::string file = m_path + "/" + name;
        std::ofstream(file) << text;
        std::filesystem::permissions(file, std::filesystem::perms(mode));
        return file;
    }

private:
    std::string m_path;
};

} // namespace testsupport
