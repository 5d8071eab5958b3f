#include "elemcore/tool/ElemcoreTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

#include "elemcore/tool/Dump.h"
#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TempFile.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace elemcore_tool {

namespace {

constexpr const char* kUsage =
    "usage: elemcore-tool dump [--summary] FILE\n"
    "       elemcore-tool copy IN OUT\n"
    "       elemcore-tool export [-o OUT] FILE\n"
    "       elemcore-tool import TEXTFILE OUT\n"
    "\n"
    "dump       prints the object of a data-core archive as JSON. Every object has\n"
    "           \"class\" and \"object\" (its number in printing order); a second\n"
    "           reference to it prints {\"class\", \"sameAs\": number}. Elements add\n"
    "           \"name\", \"id\", \"canEditName\", \"canDelete\" and \"children\"; a\n"
    "           CQoStringList adds \"strings\", a CQoSubsystemTable \"names\".\n"
    "--summary  prints an indented tree, one object a line, instead.\n"
    "copy       loads IN and stores it again as OUT (replaced only on success).\n"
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
    QuietUserInterface() : m_scope(m_ui) {}

private:
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope;
};

std::string Describe(const std::exception& e) {
    std::string text = e.what();
    if (text.empty())
        text = "unknown error";
    return text;
}

// The mode a new file gets: the one of the file it replaces, else 0666
// less the umask.
mode_t TargetMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::unique_ptr<CObject> LoadArchiveFile(const std::string& path, std::string& error) {
    error.clear();
    QuietUserInterface quiet;
    CFile file;
    CFileException openError;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary, &openError)) {
        error = "cannot open " + path + ": " + Describe(openError);
        return nullptr;
    }
    try {
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
        const ULONGLONG left = ar.GetBytesLeft();
        ar.Close();
        if (left > 0) {
            error =
                "cannot load " + path + ": " + std::to_string(left) + " bytes follow the object";
            return nullptr;
        }
        return object;
    } catch (const std::exception& e) {
        error = "cannot load " + path + ": " + Describe(e);
        return nullptr;
    }
}

bool StoreArchiveFile(const CObject* object, const std::string& path, std::string& error) {
    error.clear();
    QuietUserInterface quiet;
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    CToolTempFile temp(name.data());
    try {
        CFile file(temp.Path().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        CArchive ar(&file, CArchive::store);
        try {
            ar.WriteObject(object);
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
        file.Flush();
        file.Close();
    } catch (const std::exception& e) {
        error = "cannot store " + path + ": " + Describe(e);
        return false;
    }
    if (::chmod(temp.Path().c_str(), TargetMode(path)) != 0 ||
        std::rename(temp.Path().c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    temp.Release();
    return true;
}

int RunTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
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
        if (summary)
            DumpSummary(object.get(), out);
        else
            DumpJson(object.get(), out);
        out.flush();
        return out ? 0 : fail("cannot write the output");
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
        const int status =
            args[0] == "export" ? RunExport(args, out, err) : RunImport(args, out, err);
        return status < 0 ? usage() : status;
    }
    return usage();
}

} // namespace elemcore_tool
