#pragma once
// The commands of elemcore-tool, callable without a process of their own.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/core/CFile.h"
#include "platform/core/CObject.h"

namespace elemcore_tool {

/// Loads the one object reference a data-core file holds. Returns null and
/// sets `error` (one line, no line end) when the file cannot be read, does not
/// decode, or has bytes after the object; a null reference in the file is
/// returned as null with `error` empty. Messages the library shows while
/// loading are kept from the user: `error` says what went wrong.
std::unique_ptr<CObject> LoadArchiveFile(const std::string& path, std::string& error);

/// Replaces the file `path` with what `write` puts into it, through
/// AfxSaveFileSafely, after removing the temporaries a killed run of any
/// program left beside it. Only a regular file with one link, or a name that
/// does not exist yet, is written; anything else (a symbolic link, a device,
/// a FIFO, a folder, a file with more hard links) is refused before a byte is
/// written. Returns false and sets `error` to one sentence ("cannot write
/// OUT: it is a FIFO, ..."); the target is then as it was.
bool SaveFile(const std::string& path, const std::function<void(CFile&)>& write,
              std::string& error);

/// Stores `object` (may be null) as one object reference to `path` through
/// SaveFile. Returns false and sets `error`.
bool StoreArchiveFile(const CObject* object, const std::string& path, std::string& error);

/// Runs the command line (argv[0] is the program). Output goes to `out`,
/// errors as one line to `err`. Returns the exit status: 0 done, 1 failure,
/// 2 bad usage.
int RunTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace elemcore_tool
