#pragma once
// The one way this system replaces a file on disk.
//
// What is saved is written to a temporary file in the target's folder, the
// data and the file are flushed to the disk (fsync), the temporary takes the
// target's mode and is renamed over the target, and the folder is flushed
// too. A crash or a kill at any point leaves either the old file or the new
// one, never a mixture or an empty file.
#include <functional>

#include "platform/Export.h"
#include "platform/core/CFile.h"
#include "platform/core/CString.h"

/// Replaces `target` (a regular file, or a name that does not exist yet) with
/// what `write` puts into the open temporary file.
///
/// Refused with CFileException(accessDenied) before anything is written: a
/// target that is a symbolic link, a device, a FIFO, a socket, a folder, or a
/// regular file with more than one hard link (replacing it would split the
/// links silently). A new file gets mode 0666 less the umask; an existing
/// one keeps its mode.
///
/// Throws CFileException when the folder cannot take the temporary file or
/// the rename fails, and passes on whatever `write` throws; in every failure
/// the temporary is removed and the target is untouched. Temporary names are
/// ".<target name>.trov-save.<pid>.<random>": before it writes, the save
/// removes those of `target` left by processes that no longer run
/// (`AfxRemoveStaleSaveFiles`).
PLATFORM_API void AfxSaveFileSafely(const CString& target,
                                    const std::function<void(CFile&)>& write);

/// The same for bytes already in memory.
PLATFORM_API void AfxSaveBytesSafely(const CString& target, const void* data, size_t size);

/// Removes the temporaries in `target`'s folder that belong to `target` and
/// were left by processes that no longer run (a SIGKILL cannot be cleaned up
/// at once). Returns how many were removed; errors are ignored.
PLATFORM_API int AfxRemoveStaleSaveFiles(const CString& target);

/// Installs handlers for SIGTERM, SIGINT and SIGHUP that remove the
/// temporaries of saves in progress and then end the process with the same
/// signal. For programs (tools, servers); a library never calls it itself.
/// Idempotent.
PLATFORM_API void AfxRemoveSaveFilesOnSignal();
