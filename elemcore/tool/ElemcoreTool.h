#pragma once
// The commands of elemcore-tool, callable without a process of their own.
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/core/CObject.h"

namespace elemcore_tool {

/// Loads the one object reference a data-core file holds. Returns null and
/// sets `error` (one line, no line end) when the file cannot be read, does not
/// decode, or has bytes after the object; a null reference in the file is
/// returned as null with `error` empty. Messages the library shows while
/// loading are kept from the user: `error` says what went wrong.
std::unique_ptr<CObject> LoadArchiveFile(const std::string& path, std::string& error);

/// Stores `object` (may be null) as one object reference to `path`, through a
/// temporary file in the same folder that is renamed into place, so that a
/// failure leaves an existing file as it was. Returns false and sets `error`.
bool StoreArchiveFile(const CObject* object, const std::string& path, std::string& error);

/// Runs the command line (argv[0] is the program). Output goes to `out`,
/// errors as one line to `err`. Returns the exit status: 0 done, 1 failure,
/// 2 bad usage.
int RunTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace elemcore_tool
