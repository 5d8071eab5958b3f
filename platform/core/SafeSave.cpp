#include "platform/core/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kTempMarker = ".trov-save.";

// Temporaries of saves in progress, readable from a signal handler: a slot is
// claimed under the mutex, its path written, and only then marked in use.
struct TempSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX]{};
};
std::array<TempSlot, 32> g_slots;
std::mutex g_slotsMutex;

int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    std::lock_guard lock(g_slotsMutex);
    for (size_t i = 0; i < g_slots.size(); ++i) {
        if (!g_slots[i].used.load()) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].used.store(true);
            return static_cast<int>(i);
        }
    }
    return -1; // more saves at once than slots: only the signal clean-up is lost
}

void ReleaseSlot(int slot) {
    if (slot >= 0)
        g_slots[static_cast<size_t>(slot)].used.store(false);
}

void OnTerminatingSignal(int sig) {
    for (auto& slot : g_slots)
        if (slot.used.load())
            ::unlink(slot.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int RemoveStale(const std::string& folder, const std::string& prefix);

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Fail(CFileException::Cause cause, int error, const std::string& path) {
    throw CFileException(cause, error, CString(path.c_str()));
}

/// The mode the new file takes: the target's, or 0666 less the umask.
mode_t CheckTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            mode_t mask = ::umask(0);
            ::umask(mask);
            return 0666 & ~mask;
        }
        Fail(CFileException::OsErrorToCause(errno), errno, path);
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1)
        Fail(CFileException::accessDenied, EPERM, path);
    return st.st_mode & 07777;
}

/// Removes the temporary unless it was renamed into place.
class TempGuard {
public:
    TempGuard(std::string path, int fd)
        : m_path(std::move(path)), m_fd(fd), m_slot(ClaimSlot(m_path)) {}
    ~TempGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        ReleaseSlot(m_slot);
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
    void Renamed() { m_path.clear(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd; // held only to keep the name unique until CFile has it open
    int m_slot;
};

} // namespace

void AfxSaveFileSafely(const CString& target, const std::function<void(CFile&)>& write) {
    // A copy: `write` may change the string the caller named the target with.
    const std::string path = target.str(); // NOLINT(performance-unnecessary-copy-initialization)
    const mode_t mode = CheckTarget(path);
    const std::string folder = FolderOf(path);
    // Temporaries a killed writer of this target left go first: no signal
    // handler runs on SIGKILL, and only a later save can tidy up (a working
    // copy of the host is saved under the same name by the next run).
    AfxRemoveStaleSaveFiles(target);

    std::string temp =
        folder + "/." + NameOf(path) + kTempMarker + std::to_string(::getpid()) + ".XXXXXX";
    // The temporary's name means nothing to the user: every failure names
    // the file being saved.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        Fail(CFileException::OsErrorToCause(errno), errno, path);
    TempGuard guard(temp, fd);
    try {
        CFile file(temp.c_str(), CFile::modeWrite | CFile::modeNoTruncate | CFile::typeBinary);
        try {
            write(file);
            file.Flush(); // fsync: the data is on the disk before the rename
        } catch (...) {
            file.Abort();
            throw;
        }
        file.Close();
    } catch (CFileException& e) {
        if (e.m_strFileName.str() == temp)
            e.m_strFileName = CString(path.c_str());
        throw;
    }
    if (::chmod(temp.c_str(), mode) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        Fail(CFileException::OsErrorToCause(errno), errno, path);
    guard.Renamed();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the rename is done; a folder that cannot sync still holds it
        ::close(dir);
    }
}

void AfxSaveBytesSafely(const CString& target, const void* data, size_t size) {
    AfxSaveFileSafely(target, [&](CFile& file) {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            UINT chunk = size > (1u << 30) ? (1u << 30) : static_cast<UINT>(size);
            file.Write(bytes, chunk);
            bytes += chunk;
            size -= chunk;
        }
    });
}

namespace {

/// Removes from `folder` the temporaries whose names begin with `prefix`
/// and whose writers no longer run.
int RemoveStale(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // ".<name>.trov-save.<pid>.<random>"
        const auto marker = name.rfind(kTempMarker);
        if (marker == std::string::npos)
            continue;
        std::string rest = name.substr(marker + std::strlen(kTempMarker));
        auto dot = rest.find('.');
        if (dot == std::string::npos || dot == 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(rest.c_str(), &end, 10);
        if (end != rest.c_str() + dot || pid <= 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // its writer may still be at work
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

int AfxRemoveStaleSaveFiles(const CString& target) {
    const std::string& path = target.str();
    return RemoveStale(FolderOf(path), "." + NameOf(path) + kTempMarker);
}

void AfxRemoveSaveFilesOnSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = OnTerminatingSignal;
        sigemptyset(&action.sa_mask);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &action, nullptr);
    });
}
