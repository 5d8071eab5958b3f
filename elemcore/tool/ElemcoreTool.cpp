/*
 * Implements the elemcore-tool command line. RunTool splits argv into a command and its arguments,
 * and returns 0 on success, 1 on a read or write failure and 2 on bad usage. The dump and copy
 * commands load one object through LoadArchiveFile. The dump command then prints that object with
 * DumpJson or DumpSummary, and the copy command stores it again through StoreArchiveFile and
 * SaveFile. Each of these helpers reports a failure as a one-line string in its error argument,
 * and the library's message boxes are silenced while each one runs.
 */
#include "elemcore/tool/ElemcoreTool.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <ostream>
#include <string_view>
#include <vector>

#include "elemcore/tool/Dump.h"
#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TextForm.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/UiServices.h"

namespace elemcore_tool {

namespace {

// Bad usage writes this text to err with status 2; --help or -h writes it to out with status 0.
constexpr const char* kUsage =
    "usage: elemcore-tool dump [--summary] FILE\n"
    "       elemcore-tool copy IN OUT\n"
    "       elemcore-tool export [-o OUT] FILE\n"
    "       elemcore-tool import TEXTFILE OUT\n"
    "\n"
    "dump       prints the object of a data-core archive as JSON. Every object has\n"
    "           \"class\" and \"object\" (its number in printing order); a second\n"
    "           reference to it prints {\"class\", \"sameAs\": number}. Objects\n"
    "           nested deeper than 1000 levels print {\"class\", \"tooDeep\": true}\n"
    "           and the status is 1. Elements add\n"
    "           \"name\", \"id\", \"canEditName\", \"canDelete\" and \"children\"; a\n"
    "           CQoStringList adds \"strings\", a CQoSubsystemTable \"names\".\n"
    "--summary  prints an indented tree, one object a line, instead.\n"
    "copy       loads IN and stores it again as OUT (replaced only on success).\n"
    "           OUT must be a regular file with one link, or a new file.\n"
    "export     prints the data set or band function of FILE in the text exchange\n"
    "           form (docs/data-exchange.md), or writes it to OUT with -o.\n"
    "import     reads the text exchange form of TEXTFILE and stores the object as\n"
    "           the archive OUT (replaced only on success).\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or written, 2 bad usage.\n";

// Keeps the library's message boxes (shown on the console by default) out of
// the tool's output: the tool reports a failure itself, in one line.
class QuietUserInterface {
public:
    // m_ui is declared before m_scope, so it is built before the scope that takes it and is
    // destroyed after that scope ends.
    QuietUserInterface() : m_scope(m_ui) {}

private:
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope;
};

// Why a save was refused or failed, as the end of one sentence.
std::string WhyNotSaved(const std::string& path, const CFileException& e) {
    // lstat, not stat, is used so that a symbolic link at OUT is reported as a link rather than as
    // its target. If lstat fails, for example because the file does not exist, only the
    // exception's own error is described.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        const char* what = nullptr;
        if (S_ISLNK(st.st_mode))
            what = "it is a symbolic link";
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            what = "it is a device";
        else if (S_ISFIFO(st.st_mode))
            what = "it is a FIFO";
        else if (S_ISSOCK(st.st_mode))
            what = "it is a socket";
        else if (S_ISDIR(st.st_mode))
            what = "it is a folder";
        if (what)
            return std::string(what) + ", and only a regular file or a new file is replaced";
        // A regular file with several links is refused with a message such as "it has 2 hard
        // links, which replacing it would split". A regular file with one link falls through to
        // the OS error.
        if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            return "it has " + std::to_string(st.st_nlink) +
                   " hard links, which replacing it would split";
    }
    // A positive OS error number is turned into the system's message text; otherwise the
    // exception's own description is used.
    return e.m_lOsError > 0 ? std::strerror(int(e.m_lOsError)) : text::Describe(e);
}

} // namespace

// On success the function returns the object and leaves error empty. On every failure it returns
// null and sets error, so callers test error.
std::unique_ptr<CObject> LoadArchiveFile(const std::string& path, std::string& error) {
    // The error string is cleared first, so a string reused from an earlier call cannot carry a
    // stale failure.
    error.clear();
    // The quiet scope lasts to the end of the function, which covers the archive reads and the
    // Close.
    QuietUserInterface quiet;
    CFile file;
    CFileException openError;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary, &openError)) {
        error = "cannot read " + text::Escaped(path) + ": " +
                (openError.m_lOsError > 0 ? std::strerror(int(openError.m_lOsError))
                                          : text::Describe(openError));
        return nullptr;
    }
    try {
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
        // The byte count is read before Close. A nonzero count, such as 12, fails the load with
        // "12 bytes follow the object", and the unique_ptr frees the object that was read.
        const ULONGLONG left = ar.GetBytesLeft();
        ar.Close();
        if (left > 0) {
            error = "cannot load " + text::Escaped(path) + ": " + std::to_string(left) +
                    " bytes follow the object";
            return nullptr;
        }
        return object;
    } catch (const CFileException& e) {
        error = "cannot read " + text::Escaped(path) + ": " +
                (e.m_lOsError > 0 ? std::strerror(int(e.m_lOsError)) : text::Describe(e));
        return nullptr;
    } catch (const std::exception& e) {
        // "cannot load" says it already.
        std::string why = text::Describe(e);
        // The 9-character "archive: " prefix is dropped, so "archive: bad class" becomes "cannot
        // load X: bad class".
        if (why.starts_with("archive: "))
            why.erase(0, 9);
        error = "cannot load " + text::Escaped(path) + ": " + text::Escaped(why);
        return nullptr;
    }
}

// The write callback runs inside AfxSaveFileSafely. Any exception it throws is turned into the
// error text and a false result. A CFileException is first explained by looking at what lies at
// the path.
bool SaveFile(const std::string& path, const std::function<void(CFile&)>& write,
              std::string& error) {
    error.clear();
    try {
        AfxSaveFileSafely(path.c_str(), write);
        return true;
    } catch (const CFileException& e) {
        error = "cannot write " + text::Escaped(path) + ": " + WhyNotSaved(path, e);
    } catch (const std::exception& e) {
        error = "cannot write " + text::Escaped(path) + ": " + text::Escaped(text::Describe(e));
    }
    return false;
}

// The QuietUserInterface is held across the whole save, including the safe-save steps around the
// callback.
bool StoreArchiveFile(const CObject* object, const std::string& path, std::string& error) {
    QuietUserInterface quiet;
    return SaveFile(
        path,
        [object](CFile& file) {
            // On any exception, Abort releases the archive without the flush that Close does. The
            // rethrow then lets SaveFile report the failure.
            CArchive ar(&file, CArchive::store);
            try {
                ar.WriteObject(object);
                ar.Close();
            } catch (...) {
                ar.Abort();
                throw;
            }
        },
        error);
}

int RunTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // argv[0] is skipped when present; with argc 0 the list is empty and the tool prints the usage
    // text.
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto usage = [&err] {
        err << kUsage;
        return 2;
    };
    auto fail = [&err](const std::string& error) {
        err << "elemcore-tool: " << error << '\n';
        return 1;
    };
    if (args.empty())
        return usage();
    if (args[0] == "--help" || args[0] == "-h") {
        out << kUsage;
        return 0;
    }

    std::string error;
    if (args[0] == "dump") {
        bool summary = false;
        std::vector<std::string> files;
        // --summary may appear anywhere after dump. Every other argument counts as a file, so
        // "dump a b" has two files and gets the usage text.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--summary")
                summary = true;
            else
                files.emplace_back(args[i]);
        }
        if (files.size() != 1)
            return usage();
        std::unique_ptr<CObject> object = LoadArchiveFile(files[0], error);
        if (!error.empty())
            return fail(error);
        // whole is false when the depth limit cut the output short. The text already printed stays
        // on out.
        const bool whole = summary ? DumpSummary(object.get(), out) : DumpJson(object.get(), out);
        // The flush comes before the stream test so that a failure still held in the buffer is
        // caught. A standard-output failure is reported ahead of the depth message.
        out.flush();
        if (!out)
            return fail("cannot write the standard output");
        if (!whole)
            return fail("cannot dump " + text::Escaped(files[0]) +
                        " completely: objects nest "
                        "deeper than " +
                        std::to_string(kMaxObjectDepth) + " levels");
        return 0;
    }
    if (args[0] == "copy") {
        if (args.size() != 3)
            return usage();
        std::unique_ptr<CObject> object = LoadArchiveFile(std::string(args[1]), error);
        if (!error.empty())
            return fail(error);
        if (!StoreArchiveFile(object.get(), std::string(args[2]), error))
            return fail(error);
        return 0;
    }
    if (args[0] == "export" || args[0] == "import") {
        // A negative status from RunExport or RunImport means bad usage and leads to the usage
        // text with status 2; any other status is passed through.
        const int status =
            args[0] == "export" ? RunExport(args, out, err) : RunImport(args, out, err);
        return status < 0 ? usage() : status;
    }
    // Any other first argument is an unknown command.
    return usage();
}

} // namespace elemcore_tool
