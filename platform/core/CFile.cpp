/*
 * Implements three file kinds over different backings: CFile over a POSIX descriptor, CMemFile
 * over a malloc'd or caller-owned byte buffer, and CStdioFile over a C stream wrapped around a
 * descriptor. Both disk kinds open through OpenFd, which maps the framework flags, retries on
 * EINTR and rejects directories. CStdioFile then hands that descriptor to fdopen, so the stream
 * owns it, yet keeps it in m_fd for the inherited CFile::GetLength. Once open, failures throw
 * CFileException built from errno, while Open reports through an optional out-parameter instead.
 * CMemFile tracks size, position and capacity separately, so a seek past the end followed by a
 * write leaves a zero-filled gap.
 */
#include "platform/core/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void ThrowErrno(int error, const CString& fileName) {
    throw CFileException(CFileException::OsErrorToCause(error), error, fileName);
}

// modeReadWrite wins over modeWrite, and neither means read-only because modeRead is 0; share and
// type flags are ignored. Example: modeCreate|modeWrite (0x1001) maps to
// O_CLOEXEC|O_WRONLY|O_CREAT|O_TRUNC.
int OpenFlagsToPosix(UINT flags) {
    int f = O_CLOEXEC;
    if (flags & CFile::modeReadWrite)
        f |= O_RDWR;
    else if (flags & CFile::modeWrite)
        f |= O_WRONLY;
    else
        f |= O_RDONLY;
    if (flags & CFile::modeCreate) {
        f |= O_CREAT;
        if (!(flags & CFile::modeNoTruncate))
            f |= O_TRUNC;
    }
    return f;
}

/// Opens `fileName` the POSIX way; -1 with `error` filled on failure.
int OpenFd(const char* fileName, UINT flags, CFileException* error) {
    // A null or empty name fails as badPath with ENOENT without calling open.
    if (!fileName || !*fileName) {
        if (error)
            *error = CFileException(CFileException::badPath, ENOENT, CString(fileName));
        return -1;
    }
    int fd;
    // A signal can interrupt open, so it is retried until it succeeds or fails for another reason;
    // the 0666 mode matters only when the file is created.
    do {
        fd = ::open(fileName, OpenFlagsToPosix(flags), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int e = errno;
        if (error)
            *error = CFileException(CFileException::OsErrorToCause(e), e, CString(fileName));
        return -1;
    }
    struct stat st {};
    // open accepts a directory in read-only mode, so fstat rejects it as badPath/EISDIR; if fstat
    // itself fails, the descriptor is still returned.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = CFileException(CFileException::badPath, EISDIR, CString(fileName));
        return -1;
    }
    return fd;
}

} // namespace

// ---------------------------------------------------------------- CFile

CFile::CFile() = default;

CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException e;
    if (!CFile::Open(fileName, openFlags, &e))
        throw e;
}

CFile::~CFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    // Reopening drops the old descriptor silently rather than risking a throw from Close.
    if (m_fd >= 0)
        Abort();
    int fd = OpenFd(fileName, openFlags, error);
    if (fd < 0)
        return FALSE;
    m_fd = fd;
    m_strFileName = fileName;
    return TRUE;
}

void CFile::Close() {
    if (m_fd < 0)
        return;
    // m_fd is cleared before closing, so a throwing close still leaves the object closed and the
    // destructor never closes the descriptor twice; EINTR is not reported as a failure.
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno, m_strFileName);
}

void CFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    auto* p = static_cast<char*>(buffer);
    UINT done = 0;
    // Loops because read may return fewer bytes than asked; a result below count therefore means
    // end of file was reached.
    while (done < count) {
        ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, m_strFileName);
        }
        if (n == 0)
            break;
        done += UINT(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    const auto* p = static_cast<const char*>(buffer);
    UINT done = 0;
    // write may accept only part of the buffer, so this loops until every byte is written or an
    // error throws.
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, m_strFileName);
        }
        done += UINT(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    // Any `from` other than begin or current is treated as end.
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    off_t r = ::lseek(m_fd, off_t(offset), whence);
    if (r < 0)
        ThrowErrno(errno, m_strFileName);
    return ULONGLONG(r);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    if (r < 0)
        ThrowErrno(errno, m_strFileName);
    return ULONGLONG(r);
}

ULONGLONG CFile::GetLength() const {
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        ThrowErrno(errno, m_strFileName);
    return ULONGLONG(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    if (::ftruncate(m_fd, off_t(newLength)) != 0)
        ThrowErrno(errno, m_strFileName);
}

void CFile::Flush() {
    if (m_fd < 0)
        return;
    // EINVAL and EROFS mean the descriptor cannot be synced, so they are ignored rather than
    // thrown.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno, m_strFileName);
}

void CFile::Remove(const char* fileName) {
    if (::unlink(fileName) != 0)
        ThrowErrno(errno, CString(fileName));
}

// ---------------------------------------------------------------- CMemFile

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

// A null data pointer gives an empty view whatever size is passed.
CMemFile::CMemFile(const BYTE* data, std::size_t size)
    : m_external(data), m_readOnly(true), m_size(data ? size : 0), m_growBytes(0) {}

CMemFile::~CMemFile() {
    std::free(m_buffer);
}

void CMemFile::Close() {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
    m_external = nullptr;
    m_readOnly = false;
    m_size = 0;
    m_position = 0;
    // A former read-only view had grow step 0; Close turns it into an empty writable file with the
    // default 1024 step.
    if (m_growBytes == 0)
        m_growBytes = 1024;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    // After a Seek past the end, position can exceed size; reads there return 0.
    if (m_position >= m_size || count == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(count, m_size - m_position);
    std::memcpy(buffer, GetData() + m_position, n);
    m_position += n;
    return UINT(n);
}

void CMemFile::Grow(std::size_t needed) {
    if (needed <= m_capacity)
        return;
    // Rounded up to the grow step, and at least doubling so that a long
    // series of small writes stays linear.
    std::size_t step = m_growBytes ? m_growBytes : 1024;
    // Example with step 1024: capacity 0 and needed 1500 gives 2048; then capacity 2048 and needed
    // 2100 rounds to 3072 but doubling gives 4096.
    std::size_t cap = (needed + step - 1) / step * step;
    cap = std::max(cap, m_capacity * 2);
    void* p = std::realloc(m_buffer, cap);
    if (!p)
        AfxThrowMemoryException();
    m_buffer = static_cast<BYTE*>(p);
    m_capacity = cap;
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (m_readOnly)
        AfxThrowFileException(CFileException::accessDenied, EACCES);
    if (count == 0)
        return;
    std::size_t end = m_position + count;
    Grow(end);
    // realloc leaves new bytes uninitialised, so a gap left by seeking past the end is zeroed.
    // Example: size 10, position 16, write 4: Grow(20), bytes 10..15 zeroed, data at 16..19, size
    // 20.
    if (m_position > m_size)
        std::memset(m_buffer + m_size, 0, m_position - m_size);
    std::memcpy(m_buffer + m_position, buffer, count);
    m_position = end;
    m_size = std::max(m_size, end);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    // Only a negative result throws; positions past the end are allowed. Example: size 100,
    // Seek(-30, end) gives 70.
    LONGLONG base = from == begin ? 0 : (from == current ? LONGLONG(m_position) : LONGLONG(m_size));
    LONGLONG pos = base + offset;
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek, EINVAL);
    m_position = std::size_t(pos);
    return ULONGLONG(pos);
}

void CMemFile::SetLength(ULONGLONG newLength) {
    if (m_readOnly)
        AfxThrowFileException(CFileException::accessDenied, EACCES);
    std::size_t n = std::size_t(newLength);
    // Shrinking keeps the capacity; growing zero-fills the new bytes between the old and new size.
    Grow(n);
    if (n > m_size)
        std::memset(m_buffer + m_size, 0, n - m_size);
    m_size = n;
}

// ---------------------------------------------------------------- CStdioFile

CStdioFile::CStdioFile(const char* fileName, UINT openFlags) {
    CFileException e;
    if (!CStdioFile::Open(fileName, openFlags, &e))
        throw e;
}

CStdioFile::~CStdioFile() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
        // fclose already released the shared descriptor, so m_fd is cleared before the CFile
        // destructor runs.
        m_fd = -1; // closed with the stream
    }
}

BOOL CStdioFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    if (m_stream)
        Abort();
    int fd = OpenFd(fileName, openFlags, error);
    if (fd < 0)
        return FALSE;
    // fdopen does not truncate, so "w" is safe here; any truncation already came from O_TRUNC in
    // OpenFd.
    const char* mode = (openFlags & modeReadWrite) ? "r+" : ((openFlags & modeWrite) ? "w" : "r");
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        // The stream was not created, so it does not own the descriptor and it must be closed
        // here.
        int e = errno;
        ::close(fd);
        if (error)
            *error = CFileException(CFileException::OsErrorToCause(e), e, CString(fileName));
        return FALSE;
    }
    m_stream = f;
    m_fd = fd;
    m_strFileName = fileName;
    return TRUE;
}

void CStdioFile::Close() {
    if (!m_stream)
        return;
    std::FILE* f = m_stream;
    m_stream = nullptr;
    m_fd = -1;
    if (std::fclose(f) != 0)
        ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Abort() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
        m_fd = -1;
    }
}

UINT CStdioFile::Read(void* buffer, UINT count) {
    if (!m_stream)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    std::size_t n = std::fread(buffer, 1, count, m_stream);
    // fread also returns short at end of file; only ferror marks a real failure.
    if (n < count && std::ferror(m_stream))
        ThrowErrno(errno, m_strFileName);
    return UINT(n);
}

void CStdioFile::Write(const void* buffer, UINT count) {
    if (!m_stream)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    if (std::fwrite(buffer, 1, count, m_stream) != count)
        ThrowErrno(errno, m_strFileName);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
    if (!m_stream)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    if (::fseeko(m_stream, off_t(offset), whence) != 0)
        ThrowErrno(errno, m_strFileName);
    return GetPosition();
}

ULONGLONG CStdioFile::GetPosition() const {
    if (!m_stream)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    off_t r = ::ftello(m_stream);
    if (r < 0)
        ThrowErrno(errno, m_strFileName);
    return ULONGLONG(r);
}

ULONGLONG CStdioFile::GetLength() const {
    if (!m_stream)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    // Buffered writes are pushed to the descriptor first so that fstat in CFile::GetLength counts
    // them.
    std::fflush(m_stream);
    return CFile::GetLength();
}

void CStdioFile::Flush() {
    if (m_stream && std::fflush(m_stream) != 0)
        ThrowErrno(errno, m_strFileName);
}

BOOL CStdioFile::ReadString(CString& line) {
    if (!m_stream)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    std::string text;
    bool any = false;
    int c;
    // `any` records that a character was read, so a lone "\n" yields TRUE with an empty line while
    // true end of file yields FALSE.
    while ((c = std::getc(m_stream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        text += char(c);
    }
    if (c == EOF && std::ferror(m_stream))
        ThrowErrno(errno, m_strFileName);
    if (!any) {
        line.Empty();
        return FALSE;
    }
    // "\r" is stripped only when the line ended in "\n". Example: "ab\r\n" gives "ab", but a final
    // "ab\r" with no newline keeps its "\r".
    if (c == '\n' && !text.empty() && text.back() == '\r')
        text.pop_back();
    line = CString(std::move(text));
    return TRUE;
}

void CStdioFile::WriteString(const char* text) {
    // A null text writes nothing, and no line end is appended.
    if (!text)
        return;
    Write(text, UINT(std::strlen(text)));
}
