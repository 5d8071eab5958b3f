/*
 * Locates automation servers by reading D-Bus service files from an ordered list of folders.
 * SearchFolders builds that list from the environment and the running program's location, and
 * ForEachServiceFile walks each folder's .service files in sorted name order. ReadServiceFile
 * parses and vets one file, using SplitExec for its Exec line and ServerClassId for its class id.
 * Find and FindByClassId stop at the first file that reads without error and matches, so earlier
 * folders shadow later ones. Nothing is cached: every lookup reads the folders again.
 */
#include "platform/automation/ServerRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kGroup = "D-BUS Service";
constexpr const char* kMultipleUseKey = "X-Trov-Multiple-Use";
constexpr const char* kSubfolder = "dbus-services";
constexpr const char* kDataSubfolder = "trovchecker/dbus-services";
// 64 KiB, checked against the size fstat reports before anything is read.
constexpr off_t kMaxFileSize = off_t{64} * 1024;

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Lengths must match first; then only ASCII letters fold, and other bytes compare exactly, so
// "Vibrix.App" equals "VIBRIX.app".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// A trailing '\r' is dropped as well, so files with CRLF line ends parse like LF files.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Accepts 1 to 255 characters from letters, digits, '_', '.' and '-': "Vibrix.Application" passes,
// "Vibrix App" does not.
bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 255)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

// Treats `list` as ':'-separated and appends `subfolder` to each entry. For example, "/a/:rel::/b"
// with "x" gives "/a/x" and "/b/x": the relative and empty entries are skipped and trailing
// slashes are stripped.
void AddAbsoluteFolders(const char* list, const char* subfolder, std::vector<CString>& folders) {
    if (!list)
        return;
    std::string_view rest(list);
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view item = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // A relative entry would depend on the current folder: ignored.
        if (item.empty() || item.front() != '/')
            continue;
        std::string folder(item);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (subfolder)
            folder += std::string("/") + subfolder;
        folders.emplace_back(folder);
    }
}

// "/opt/x/s.service" gives "/opt/x", "/s.service" gives "/", and a bare name with no slash gives
// ".".
CString FolderOf(const char* path) {
    std::string_view p(path);
    std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos)
        return CString(".");
    return CString(p.substr(0, slash == 0 ? 1 : slash));
}

} // namespace

std::vector<CString> CServerRegistry::SearchFolders() {
    std::vector<CString> folders;
    AddAbsoluteFolders(std::getenv("TROV_SERVER_PATH"), nullptr, folders);

    char exe[4096];
    // readlink does not terminate the text, so one byte is kept free for the 0 written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        folders.push_back(FolderOf(exe) + "/" + kSubfolder);
    }

    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is absolute; otherwise HOME/.local/share stands in, and
    // neither is added when HOME is missing or relative.
    if (dataHome && dataHome[0] == '/') {
        AddAbsoluteFolders(dataHome, kDataSubfolder, folders);
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        std::string local = std::string(home) + "/.local/share";
        AddAbsoluteFolders(local.c_str(), kDataSubfolder, folders);
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to the usual default pair.
    AddAbsoluteFolders(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share",
                       kDataSubfolder, folders);
    return folders;
}

// Pieces that touch join into one argument. For example, a 'b c' "d\"e" x'y'z gives [a] [b c]
// [d"e] [xyz].
BOOL CServerRegistry::SplitExec(std::string_view exec, std::vector<CString>& argv, CString& why) {
    argv.clear();
    auto refuse = [&](const char* reason) {
        why = reason;
        argv.clear();
        return FALSE;
    };
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t') {
            if (inArgument)
                argv.emplace_back(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        // A backslash copies the next character whatever it is, including a blank or a quote.
        if (c == '\\') {
            if (++i == exec.size())
                return refuse("Exec ends with a backslash");
            current += exec[i];
        } else if (c == '\'') {
            std::size_t end = exec.find('\'', i + 1);
            if (end == std::string_view::npos)
                return refuse("Exec has an unterminated single quote");
            current.append(exec.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= exec.size())
                    return refuse("Exec has an unterminated double quote");
                if (exec[i] == '"')
                    break;
                // Inside double quotes a backslash escapes the next character only if one follows;
                // a lone backslash at the end is kept, and the loop then reports the unterminated
                // quote.
                if (exec[i] == '\\' && i + 1 < exec.size())
                    ++i;
                current += exec[i];
            }
        } else {
            current += c;
        }
    }
    if (inArgument)
        argv.emplace_back(current);
    // '' alone produces one empty argument, which is refused here just like a line with no
    // arguments.
    if (argv.empty() || argv[0].IsEmpty())
        return refuse("Exec names no program");
    return TRUE;
}

BOOL CServerRegistry::ReadServiceFile(const char* path, CServerEntry& entry, CString& why) {
    // Cleared first so that no field from an earlier use of `entry` survives a refusal.
    entry = CServerEntry{};
    const CString file(path);
    // Without O_NONBLOCK a FIFO in the folder would block the open for ever;
    // whatever is not a regular file is refused below anyway.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = file + ": " + std::strerror(errno);
        return FALSE;
    }
    struct stat st {};
    std::string text;
    bool trusted = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize) {
        // The ownership and mode are recorded now but acted on only after the name is parsed, so
        // that a refused file can still be matched by name.
        trusted = (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & S_IWOTH);
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // Reads until the recorded size is reached, retrying on EINTR. A file that shrank in the
        // meantime stops at end of file, and the resize below keeps only the bytes read.
        while (got < text.size()) {
            ssize_t r = read(fd, text.data() + got, text.size() - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        text.resize(got);
    } else {
        close(fd);
        why = file + ": not a regular file of at most 64 KiB";
        return FALSE;
    }
    close(fd);
    if (text.find('\0') != std::string::npos) {
        why = file + ": not a text file";
        return FALSE;
    }

    bool inGroup = false, sawGroup = false, sawAnyGroup = false;
    std::string_view name, exec, multipleUse;
    std::string_view rest(text);
    int lineNumber = 0;
    // The views name, exec and multipleUse point into `text`, which lives until the function
    // returns; name is copied into a CString before that.
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, newline));
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                why.Format("%s:%d: malformed group header", path, lineNumber);
                return FALSE;
            }
            // Group names compare exactly, case included; any other group turns inGroup off until
            // the next header.
            inGroup = line.substr(1, line.size() - 2) == kGroup;
            sawGroup = sawGroup || inGroup;
            sawAnyGroup = true;
            continue;
        }
        std::size_t equals = line.find('=');
        // Even keys of other groups need an '=' and must follow some group header.
        if (equals == std::string_view::npos || !sawAnyGroup) {
            why.Format("%s:%d: %s", path, lineNumber,
                       equals == std::string_view::npos ? "a line that is neither a group nor a key"
                                                        : "a key before the first group");
            return FALSE;
        }
        if (!inGroup)
            continue; // a key of another group
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        // Key names compare case-sensitively, and unknown keys are ignored.
        std::string_view* field = key == "Name"            ? &name
                                  : key == "Exec"          ? &exec
                                  : key == kMultipleUseKey ? &multipleUse
                                                           : nullptr;
        if (!field)
            continue;
        // A key counts as given once it holds a non-empty value, so a repeat is an error.
        if (!field->empty()) {
            why.Format("%s:%d: %.*s given twice", path, lineNumber, int(key.size()), key.data());
            return FALSE;
        }
        *field = value;
    }
    if (!multipleUse.empty() && multipleUse != "true" && multipleUse != "false") {
        why = file + ": " + kMultipleUseKey + " must be true or false";
        return FALSE;
    }
    if (!sawGroup || name.empty() || exec.empty()) {
        why = file + ": needs a [D-BUS Service] group with Name and Exec";
        return FALSE;
    }
    if (!IsValidName(name)) {
        why = file + ": Name \"" + CString(name) + "\" is not a valid class name";
        return FALSE;
    }
    // These fields are filled before the ownership check and the Exec split, so Find sees the name
    // of a refused file and reports why it was refused.
    entry.name = CString(name);
    entry.file = file;
    entry.multipleUse = multipleUse == "true";
    entry.clsid = ServerClassId(name);
    if (!trusted) {
        why = file + ": refused, it is writable by others or belongs to another user";
        return FALSE;
    }
    CString splitWhy;
    if (!SplitExec(exec, entry.argv, splitWhy)) {
        why = file + ": " + splitWhy;
        return FALSE;
    }
    // argv[0] is non-empty after SplitExec. A relative program such as bin/srv in /opt/x/s.service
    // becomes /opt/x/bin/srv.
    if (entry.argv[0][0] != '/')
        entry.argv[0] = FolderOf(path) + "/" + entry.argv[0];
    return TRUE;
}

namespace {

// Calls `visit` with every readable service file of the registry, folder
// by folder and by file name within a folder, until it returns true.
template <class Visit> bool ForEachServiceFile(Visit visit) {
    for (const CString& folder : CServerRegistry::SearchFolders()) {
        DIR* dir = opendir(folder);
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (dirent* e = readdir(dir)) {
            std::string_view n(e->d_name);
            // The file name needs at least one character before ".service", so a file named just
            // ".service" is skipped.
            if (n.size() > 8 && n.substr(n.size() - 8) == ".service")
                names.emplace_back(n);
        }
        closedir(dir);
        // Sorting makes the order independent of readdir and decides which of two same-named files
        // in one folder wins.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (visit(folder + "/" + n.c_str()))
                return true;
    }
    return false;
}

} // namespace

BOOL CServerRegistry::Find(std::string_view progId, CServerEntry& entry, CString* why) {
    CString refusal;
    bool found = ForEachServiceFile([&](const CString& path) {
        CServerEntry candidate;
        CString reason;
        BOOL ok = ReadServiceFile(path, candidate, reason);
        // Files that failed before their name was parsed have an empty name and match nothing. A
        // refused file with a matching name does not stop the search, so a later valid file can
        // still win.
        if (!SameName(candidate.name.view(), progId))
            return false;
        // Only the first refusal is kept for the message.
        if (!ok) {
            if (refusal.IsEmpty())
                refusal = reason;
            return false;
        }
        entry = std::move(candidate);
        return true;
    });
    if (!found && why)
        *why = refusal.IsEmpty()
                   ? CString("No server is registered for \"" + CString(progId) + "\".")
                   : refusal;
    return found;
}

// Refusals are skipped silently here; the id comparison covers case differences, since
// ServerClassId folds case.
BOOL CServerRegistry::FindByClassId(REFCLSID clsid, CServerEntry& entry) {
    return ForEachServiceFile([&](const CString& path) {
        CServerEntry candidate;
        CString reason;
        if (!ReadServiceFile(path, candidate, reason) || !(candidate.clsid == clsid))
            return false;
        entry = std::move(candidate);
        return true;
    });
}

// Folding case here gives "Vibrix.Application" and "vibrix.application" the same id, in step with
// SameName.
CLSID CServerRegistry::ServerClassId(std::string_view progId) {
    // FNV-1a, 128 bits; the result is marked as a version 8 (custom) UUID.
    unsigned __int128 hash =
        (static_cast<unsigned __int128>(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
    const unsigned __int128 prime = (static_cast<unsigned __int128>(1) << 88) | 0x13B;
    for (char c : progId) {
        hash ^= static_cast<unsigned char>(LowerAscii(c));
        hash *= prime;
    }
    CLSID id{};
    // Data1 and Data2 take the top 48 bits of the hash, and Data4 takes the low 64 bits, most
    // significant byte first.
    id.Data1 = static_cast<DWORD>(hash >> 96);
    id.Data2 = static_cast<WORD>(hash >> 80);
    // The top four bits of Data3 are replaced with the version number 8.
    id.Data3 = static_cast<WORD>(((hash >> 64) & 0x0FFF) | 0x8000);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = static_cast<BYTE>(hash >> (56 - 8 * i));
    // The top two bits of Data4[0] become binary 10, the standard UUID variant.
    id.Data4[0] = static_cast<BYTE>((id.Data4[0] & 0x3F) | 0x80);
    return id;
}
