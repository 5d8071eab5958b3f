#pragma once
// The text exchange commands of elemcore-tool: a data set or a band function
// written as editable text, and read back into a data-core archive. The form
// is described in docs/data-exchange.md.
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CObject.h"

namespace elemcore_tool {

/// The longest line the import reads, in bytes without the line end; a
/// longer one (a file without line ends, say) ends the import with an error.
inline constexpr std::size_t kMaxLineBytes = std::size_t(16) << 20;

/// An object read from the text form, with the subsystem tables that a vector
/// or matrix function on its own borrows (its file keeps no names). The
/// object goes before the tables.
struct ImportedObject {
    std::vector<std::unique_ptr<CQoSubsystemTable>> tables;
    std::unique_ptr<CObject> object;
    /// True when the file could not be read at all, as against a fault
    /// found on one of its lines.
    bool unreadable = false;
};

/// The text form of `object`: a CQoData, or a band function of one of the
/// kinds the form knows, whose children are such functions. `object` is not
/// changed. Returns false and sets `error` (one line) when the object cannot
/// be written so that ImportTextFile gives back an object that stores to the
/// same archive bytes; the text is checked that way before it is returned.
bool ExportText(const CObject& object, std::string& text, std::string& error);

/// Reads the text form from the file `path`. On failure `object` is null and
/// `error` is one sentence: "cannot read PATH: reason" when the file cannot
/// be read at all (a folder included), else "line N: " and what went wrong
/// there; messages the library
/// shows meanwhile are kept from the user and end up in `error`. Bytes of the
/// input quoted in `error` are escaped (see text::Escaped). Refused besides
/// what the form itself rules out: a line longer than kMaxLineBytes or
/// holding a NUL or a carriage return, a number that does not fit its field,
/// a line of values with more or fewer values than bands, a cell given
/// twice or of a name the function does not have, and a subsystem name
/// that appears twice in one list.
ImportedObject ImportTextFile(const std::string& path, std::string& error);

// The commands, given the arguments after the program name (args[0] is the
// command's name). They return the exit status (0 done, 1 failure, told as
// one line on `err`), or -1 for bad usage, which the caller explains.

/// "export [-o OUT] FILE": the text form of the object in the archive FILE
/// on `out`, or written to OUT (replaced only on success).
int RunExport(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err);
/// "import TEXTFILE OUT": the object of TEXTFILE stored as the archive OUT
/// (replaced only on success).
int RunImport(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err);

} // namespace elemcore_tool
