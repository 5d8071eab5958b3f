// spreadsheet-server: the stand-in spreadsheet "Excel.Application". Clients
// start one process per application object through the server registry; it
// keeps workbooks in memory and reads and writes .xlsx files.
//
//   spreadsheet-server --write-addin PATH   writes the add-in workbook
//   SPREADSHEET_VERSION, --version-text=X    the Version the server reports
//   SPREADSHEET_MACRO_LOG=FILE               one JSON line per macro run
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "platform/automation/LocalServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/SafeSave.h"
#include "servers/spreadsheet/SheetObjects.h"
#include "servers/spreadsheet/WorkbookIo.h"

using sheet::CSheetApplication;

namespace {

sheet::ApplicationOptions g_options;

CCmdTarget* CreateApplication() {
    return new sheet::CSheetApplication(g_options);
}

const COleObjectFactory kFactory(&CreateApplication, RUNTIME_CLASS(CSheetApplication),
                                 "Excel.Application",
                                 GuidLiteral("{00024500-0000-0000-C000-000000000046}"), true);

int Run(int argc, char** argv) {
    if (const char* v = std::getenv("SPREADSHEET_VERSION"); v && *v)
        g_options.version = v;
    if (const char* log = std::getenv("SPREADSHEET_MACRO_LOG"); log && *log)
        g_options.macroLog = log;
    g_options.desktop = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                        (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--version-text=", 0) == 0)
            g_options.version = std::string(arg.substr(15));
        else if (arg == "--version-text" && i + 1 < argc)
            g_options.version = argv[++i];
        else if (arg.rfind("--automation-fd=", 0) == 0)
            g_options.connectionFd = std::atoi(argv[i] + 16);
        else if (arg == "--write-addin" && i + 1 < argc) {
            try {
                sheet::WriteAddIn(argv[i + 1]);
                return 0;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "spreadsheet-server: %s\n", e.what());
                return 1;
            }
        }
    }
    AfxRemoveSaveFilesOnSignal();
    const int status = AfxRunLocalServer(argc, argv);
    if (status >= 0)
        return status;
    std::fprintf(stderr,
                 "usage: %s --automation-fd=N --automation-class=Excel.Application "
                 "[--version-text=X]\n"
                 "       %s --write-addin PATH\n"
                 "The stand-in spreadsheet: started by automation clients through the server\n"
                 "registry; reads and writes .xlsx workbooks.\n",
                 argv[0], argv[0]);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever escapes is said and ends with a status, never with an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "spreadsheet-server: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spreadsheet-server: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "spreadsheet-server: an unknown error ended the program\n");
    }
    return 1;
}
