/*
 * Reads a file descriptor through a 65536-byte buffer whose unread bytes lie between m_begin and
 * m_end. Fill moves those bytes to the front and adds one read, and ReadLine, ReadBytes and
 * SkipBytes take from that window, calling Fill when it runs out. The constructor refuses anything
 * but a regular file. Once a read returns zero, m_eof makes every later Fill return false without
 * reading. Failures are thrown as InputError with the path in front.
 */
#include "servers/host/uff/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vibrix {

InputFile::InputFile(const std::string& path) : m_path(path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the type
    // is known. A regular file reads the same with it.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0)
        throw InputError(path + ": cannot open: " + std::strerror(errno));
    struct stat st {};
    // fstat checks the descriptor already opened, so the type tested is that of the file that will
    // be read.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw InputError(path + ": not a regular file");
    }
    // The size at opening time; Reader compares binary block sizes against it.
    m_size = std::uint64_t(st.st_size);
}

InputFile::~InputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InputFile::Fill() {
    if (m_eof)
        return false;
    // Moving the unread tail to the front gives the next read the most room, so a line can use the
    // whole buffer.
    if (m_begin > 0) {
        std::memmove(m_buffer, m_buffer + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // A full window returns true without reading, because the caller still has bytes to take.
    if (m_end == sizeof m_buffer)
        return true;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer + m_end, sizeof m_buffer - m_end);
        // An interrupted read is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InputError(m_path + ": cannot read: " + std::strerror(errno));
        if (n == 0) {
            // Zero bytes means end of file; m_eof keeps later calls from reading again.
            m_eof = true;
            return false;
        }
        m_end += std::size_t(n);
        return true;
    }
}

bool InputFile::ReadLine(std::string& line, std::size_t limit) {
    line.clear();
    bool any = false;
    for (;;) {
        const char* begin = m_buffer + m_begin;
        const char* end = m_buffer + m_end;
        const char* feed = std::find(begin, end, '\n');
        const std::size_t take = std::size_t(feed - begin);
        // The check comes before the append, so the line never grows past limit + 1 bytes; the
        // extra byte leaves room for a carriage return that is stripped below.
        if (line.size() + take > limit + 1)
            throw InputError(m_path + ": line " + std::to_string(m_line + 1) + ": longer than " +
                             std::to_string(limit) + " bytes");
        line.append(begin, take);
        // any marks that bytes were seen, so a last line without a line feed is still returned,
        // while reaching the end with nothing left returns false.
        any = any || take > 0;
        if (feed != end) {
            m_begin += take + 1;
            break;
        }
        // The whole window went into the line; Fill compacts it to empty and reads more.
        m_begin = m_end;
        if (!Fill()) {
            if (!any)
                return false;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Checked again after the carriage return is gone: with limit 4096, a 4097-byte line ending in
    // "\r" passes, and one ending otherwise throws.
    if (line.size() > limit)
        throw InputError(m_path + ": line " + std::to_string(m_line + 1) + ": longer than " +
                         std::to_string(limit) + " bytes");
    // Counts only lines returned, so error messages use m_line + 1 for the line being read.
    ++m_line;
    return true;
}

void InputFile::ReadBytes(void* out, std::size_t count) {
    char* to = static_cast<char*>(out);
    while (count > 0) {
        if (m_begin == m_end && !Fill())
            throw InputError(m_path + ": the file ends inside binary data");
        // Each pass takes at most what the window holds, so a count larger than the buffer is
        // copied over several fills.
        const std::size_t take = std::min(count, m_end - m_begin);
        std::memcpy(to, m_buffer + m_begin, take);
        m_begin += take;
        to += take;
        count -= take;
    }
}

void InputFile::SkipBytes(std::uint64_t count) {
    while (count > 0) {
        if (m_begin == m_end && !Fill())
            throw InputError(m_path + ": the file ends inside binary data");
        // The minimum is taken in 64 bits before narrowing. Skipped bytes still pass through the
        // buffer, because nothing seeks.
        const std::size_t take = std::size_t(std::min<std::uint64_t>(count, m_end - m_begin));
        m_begin += take;
        count -= take;
    }
}

} // namespace vibrix
