/*
 * Reads and checks files for document handling: reading refuses anything but a regular file and
 * bounds the size, saving checks what an existing target is, links are followed to their last
 * target, and CDocumentLock holds an exclusive flock on an open document. Where a file is read or
 * locked, its kind is checked on the opened descriptor, so the file tested is the file used.
 */
#include "platform/core/InputFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

std::string KindProblem(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    return "it is not a regular file";
}

std::string ErrnoProblem(int error) {
    return error == ENOENT ? "no such file" : std::strerror(error);
}

/// Opens `path` for reading without waiting on a FIFO; -1 with `error` set
/// when it is no regular file.
int OpenRegular(const char* path, std::string& error) {
    if (!path || !*path) {
        error = "no file name";
        return -1;
    }
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the open is
        // retried when a signal interrupts it.
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = ErrnoProblem(errno);
        return -1;
    }
    struct stat st {};
    // The kind is checked on the open descriptor, not the path, so a rename between the check and
    // the read cannot change which file is read.
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    error = KindProblem(st.st_mode);
    if (!error.empty()) {
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; reads go on in the ordinary way.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// Checks through stat, following links, without opening; the texts match what reading reports for
// a missing path or a wrong kind.
std::string AfxFileReadProblem(const char* path) {
    if (!path || !*path)
        return "no file name";
    struct stat st {};
    if (::stat(path, &st) != 0)
        return ErrnoProblem(errno);
    return KindProblem(st.st_mode);
}

bool AfxReadWholeFile(const char* path, std::string& text, std::string& error, std::size_t limit) {
    text.clear();
    const int fd = OpenRegular(path, error);
    if (fd < 0)
        return false;
    struct stat st {};
    // If fstat fails, st stays zero, so nothing is reserved and only the check in the read loop
    // enforces the limit.
    if (::fstat(fd, &st) == 0 && std::size_t(st.st_size) > limit) {
        ::close(fd);
        error = "it is larger than " + std::to_string(limit >> 20) + " MiB";
        return false;
    }
    try {
        text.reserve(std::size_t(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // On a failure after reading began, text keeps the bytes read so far.
            if (got < 0) {
                error = std::strerror(errno);
                ::close(fd);
                return false;
            }
            if (got == 0)
                break;
            // The file may grow while it is read.
            if (text.size() + std::size_t(got) > limit) {
                error = "it is larger than " + std::to_string(limit >> 20) + " MiB";
                ::close(fd);
                return false;
            }
            text.append(buffer, std::size_t(got));
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        error = "it is too large for the memory left";
        return false;
    }
    ::close(fd);
    return true;
}

std::string AfxSaveTargetProblem(const char* path) {
    struct stat st {};
    // A path that lstat cannot reach, such as one not created yet, gives no problem, since there
    // is nothing to replace.
    if (!path || ::lstat(path, &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return KindProblem(st.st_mode);
    if (st.st_nlink > 1)
        return "it has " + std::to_string(st.st_nlink) +
               " hard links, which replacing it would split";
    return {};
}

CString AfxFollowLinks(const CString& path) {
    std::string current = path.str();
    // As the system does: a chain longer than 40 links is a loop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        // A link's st_size is its target's length, or 0 on some file systems, hence 4096; the
        // extra byte shows truncation, since readlink filling the whole buffer means the target
        // may be longer.
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || std::size_t(n) >= target.size())
            break;
        target.resize(std::size_t(n));
        if (target.empty())
            break;
        // A relative target is taken from the link's folder: /a/b/link pointing to c becomes
        // /a/b/c.
        if (target.front() != '/') {
            const auto slash = current.rfind('/');
            if (slash != std::string::npos)
                target.insert(0, current, 0, slash + 1);
        }
        current = target;
    }
    // The result is the last path reached, whether the chain ended, a read failed, or 40 hops ran
    // out.
    return CString(current.c_str());
}

CDocumentLock::~CDocumentLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last handle releases the lock
}

bool CDocumentLock::TryLock(const char* path, bool& busy, std::string& error) {
    busy = false;
    const int fd = OpenRegular(path, error);
    if (fd < 0)
        return false;
    // flock belongs to the open file, so the lock lasts while m_fd stays open; busy is set only
    // when another holder has it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        error = busy ? "another run is using it" : std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The old descriptor, and with it the old lock, is released only after the new lock is held.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}
