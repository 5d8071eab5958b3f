#pragma once
// Files the user names as input, and documents two programs may reach at
// once.
//
// A name given as input may be a folder, a FIFO, a device or a socket:
// opening a FIFO for reading waits for a writer that may never come, and a
// device can give bytes without end. Readers refuse all of these at once.
#include <cstddef>
#include <string>

#include "platform/Export.h"
#include "platform/core/CString.h"

/// Why `path` cannot be read as a file, or "" when it is a regular file (or
/// a symbolic link to one). The texts: "no such file", "it is a folder",
/// "it is a FIFO, not a file", "it is a device, not a file", "it is a
/// socket, not a file", or the system's text of the error.
PLATFORM_API std::string AfxFileReadProblem(const char* path);

/// Reads the whole regular file at `path` into `text`. False, with `error`
/// saying why (as AfxFileReadProblem, or "it is larger than N MiB" when it
/// holds more than `limit` bytes), when it cannot. Never waits on a FIFO:
/// the file is opened without blocking and checked on the open handle.
PLATFORM_API bool AfxReadWholeFile(const char* path, std::string& text, std::string& error,
                                   std::size_t limit);

/// Why AfxSaveFileSafely refuses to replace `path`, or "" when it does not:
/// "it is a folder", "it is a FIFO, not a file" (and the other kinds), "it
/// is a symbolic link", "it has N hard links, which replacing it would
/// split".
PLATFORM_API std::string AfxSaveTargetProblem(const char* path);

/// Where a save of `path` must go: the final target when `path` is a
/// symbolic link (a chain of them is followed; a relative target is taken
/// from the link's folder), else `path` itself. Editors save through a link
/// this way, so that the link stays and what it points to is replaced.
PLATFORM_API CString AfxFollowLinks(const CString& path);

/// An advisory lock (flock) held on an existing file for the life of the
/// object, so that two runs on one document do not both save it.
class PLATFORM_API CDocumentLock {
public:
    CDocumentLock() = default;
    ~CDocumentLock();
    CDocumentLock(const CDocumentLock&) = delete;
    CDocumentLock& operator=(const CDocumentLock&) = delete;

    /// Takes the lock without waiting. False when another process holds it
    /// (`busy` set) or the file cannot be opened (`error` says why).
    bool TryLock(const char* path, bool& busy, std::string& error);

private:
    int m_fd = -1;
};
