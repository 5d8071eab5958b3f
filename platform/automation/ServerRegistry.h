#pragma once
// Where automation classes of other programs are found: a registry of
// D-Bus service files, one per class,
//
//     [D-BUS Service]
//     Name=Vibrix.Application
//     Exec=/opt/vibrix/bin/vibrix --automation
//     X-Trov-Multiple-Use=true
//
// X-Trov-Multiple-Use (optional, "true" or "false", default false) says
// that one process of the server may serve several objects: a client then
// creates every object of a class so marked in the process it already runs
// with the same Exec line, while that process lives (see LocalServer.h).
// Without it every object gets a process of its own.
// searched in these folders, the first file naming the class winning:
//   1. each folder of the environment variable TROV_SERVER_PATH (absolute
//      folders separated by ':'), so that tests and users add private servers;
//   2. "dbus-services" beside the running program (the folder of
//      /proc/self/exe);
//   3. "trovchecker/dbus-services" in $XDG_DATA_HOME (~/.local/share), then
//      in each folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share).
// Names compare without regard to the case of ASCII letters. Files that are
// not regular, are larger than 64 KiB, are writable by others, or belong to
// another user than the current one or root are skipped: what they say is
// run as the current user.
//
// Exec is split into arguments like a command line, without any shell:
// blanks separate arguments; single quotes keep everything up to the next
// single quote; double quotes keep everything up to the next unescaped
// double quote; a backslash outside single quotes takes the next character
// literally. Nothing is expanded ($, ~, *, ; and the like are ordinary
// characters). The program is the first argument: an absolute path, or a
// path relative to the folder holding the service file. It is never
// searched in PATH.
#include <string_view>
#include <vector>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/CString.h"

/// One registered server.
struct CServerEntry {
    CString name;              ///< the automation class name as the file gives it
    CString file;              ///< the service file
    std::vector<CString> argv; ///< Exec split; argv[0] made absolute
    CLSID clsid{};             ///< ServerClassId(name)
    bool multipleUse = false;  ///< X-Trov-Multiple-Use
};

class PLATFORM_API CServerRegistry {
public:
    /// The folders searched, in order (existing or not).
    static std::vector<CString> SearchFolders();

    /// The server registered for `progId`. FALSE when none is; `why`
    /// (when given) then says so, or why a file naming it was refused.
    static BOOL Find(std::string_view progId, CServerEntry& entry, CString* why = nullptr);
    /// The server whose class id (ServerClassId of its name) is `clsid`.
    static BOOL FindByClassId(REFCLSID clsid, CServerEntry& entry);

    /// Reads one service file. FALSE with the reason in `why` for a file
    /// that is not a valid service file or may not be trusted.
    static BOOL ReadServiceFile(const char* path, CServerEntry& entry, CString& why);
    /// Splits an Exec line. FALSE with the reason in `why` for an empty
    /// line, an unterminated quote or a trailing backslash.
    static BOOL SplitExec(std::string_view exec, std::vector<CString>& argv, CString& why);

    /// The class id under which a registered server's class is known when
    /// no class of this process has the name: derived from the name (case
    /// of ASCII letters ignored), the same in every process.
    static CLSID ServerClassId(std::string_view progId);
};
