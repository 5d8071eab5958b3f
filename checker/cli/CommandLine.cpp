// The checker without windows. Makes a document from a host project, moves
// the settings in and out as JSON, and runs the checks.
//
// Exit status: 0 success, 1 the command failed or was cancelled, 2 bad
// arguments.
#include "checker/cli/CommandLine.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "checker/checks/ValidityCheck.h"
#include "checker/cli/ConsoleProgress.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/core/TrovSettingsJson.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Translation.h"
#include "platform/ui/UiServices.h"

#include "checker/checks/SensorCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/// A text of the command line, written in English, in the user's language.
std::string Tr(const char* text) {
    return AfxTranslateText("CommandLine", text).GetString();
}

/// Tells `format` (translated; its "%s" replaced by `argument`) on stderr.
void Error(const char* format, const std::string& argument = {}) {
    std::string text = Tr(format);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    std::fprintf(stderr, "trovchecker: %s\n", text.c_str());
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

/// Opens the ".trov" file into the core's document; the document tells the
/// user what went wrong.
bool OpenDocument(CTrovCheckerCore& core, const std::string& path) {
    auto doc = std::make_unique<CTrovCheckerDoc>();
    if (!doc->OnOpenDocument(CString(path.c_str())))
        return false;
    core.SetDocument(std::move(doc));
    return true;
}

int CommandNew(CTrovCheckerCore& core, const std::string& host, const std::string& out) {
    if (!fs::is_regular_file(host)) {
        Error("no host project file: %s", host);
        return kExitFailed;
    }
    if (!core.NewDocument(CString(Absolute(host).c_str())))
        return kExitFailed;
    if (!core.GetDocument().OnSaveDocument(CString(out.c_str())))
        return kExitFailed;
    std::printf("%s\n", Absolute(out).c_str());
    return kExitOk;
}

int CommandExport(CTrovCheckerCore& core, const std::string& file, const std::string& out) {
    if (!OpenDocument(core, file))
        return kExitFailed;
    const std::string text = TrovSettingsToJson(core.GetDocument());
    if (out.empty() || out == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kExitOk;
    }
    AfxSaveBytesSafely(CString(out.c_str()), text.data(), text.size());
    return kExitOk;
}

int CommandImport(CTrovCheckerCore& core, const std::string& file, const std::string& json) {
    std::string text;
    if (!ReadFile(json, text)) {
        Error("cannot read %s", json);
        return kExitFailed;
    }
    if (!OpenDocument(core, file))
        return kExitFailed;
    try {
        TrovImportSettingsJson(text, core.GetDocument());
    } catch (const CTrovSettingsJsonException& e) {
        Error("%s", json + ": " + e.what());
        return kExitFailed;
    }
    return core.GetDocument().OnSaveDocument(CString(file.c_str())) ? kExitOk : kExitFailed;
}

int CommandRun(CTrovCheckerCore& core, const std::string& check, const std::string& file) {
    if (!OpenDocument(core, file))
        return kExitFailed;
    CTrovCheckerDoc& doc = core.GetDocument();
    CString workbook;
    if (check == "validity") {
        const CTrovValidationSetting& setting = doc.GetValidationSetting();
        if (setting.m_strOutputFile.IsEmpty()) {
            Error("the validity check has no result workbook (settings key validation/outputFile)");
            return kExitFailed;
        }
        if (!RunValidityCheck(core))
            return kExitFailed;
        workbook = setting.m_strOutputFile;
    } else {
        if (!RunSensorCheck(core))
            return kExitFailed;
        workbook = doc.GetSensorSettings().m_strOutputFile;
    }
    // Keep the step the check reached, as the user's save would.
    if (!doc.OnSaveDocument(CString(file.c_str())))
        return kExitFailed;
    std::printf("%s\n", workbook.GetString());
    return kExitOk;
}

} // namespace

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

bool IsCommandLineInvocation(int argc, char** argv, bool hasDisplay) {
    if (argc <= 1)
        return !hasDisplay;
    if (argc > 2)
        return true;
    const char* arg = argv[1];
    const size_t n = std::strlen(arg);
    const bool document = arg[0] != '-' && n > 5 && std::strcmp(arg + n - 5, ".trov") == 0;
    return !document;
}

int RunCommandLine(int argc, char** argv) {
    CLI::App app{Tr("TrovChecker: structural-input preparation checks of a Vibrix SEA model")};
    app.set_version_flag("--version", std::string("trovchecker ") + TROV_VERSION);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, Tr("no progress display and no informational messages"));
    app.require_subcommand(1);

    std::string host, out, file, json, check;
    CLI::App* cmdNew = app.add_subcommand("new", Tr("a new document filled from the host's lists"));
    cmdNew->add_option("--host", host, Tr("host project (.rvp)"))->required();
    cmdNew->add_option("-o,--output", out, Tr("document to write (.trov)"))->required();

    CLI::App* cmdSettings = app.add_subcommand("settings", Tr("the settings as JSON"));
    cmdSettings->require_subcommand(1);
    CLI::App* cmdExport = cmdSettings->add_subcommand("export", Tr("every settings field as JSON"));
    cmdExport->add_option("FILE", file, Tr("document (.trov)"))->required();
    cmdExport->add_option("-o,--output", out, Tr("JSON file (default: standard output)"));
    CLI::App* cmdImport =
        cmdSettings->add_subcommand("import", Tr("replace the settings; unknown keys are refused"));
    cmdImport->add_option("FILE", file, Tr("document (.trov)"))->required();
    cmdImport->add_option("JSON", json, Tr("settings JSON"))->required();

    CLI::App* cmdRun =
        app.add_subcommand("run", Tr("run a check and save the document's new step"));
    cmdRun->add_option("CHECK", check, Tr("validity or sensor"))
        ->required()
        ->check(CLI::IsMember({"validity", "sensor"}));
    cmdRun->add_option("FILE", file, Tr("document (.trov)"))->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? kExitOk : kExitUsage;
    }

    AfxSetAppName("TrovChecker");
    const ProgressStyle style = quiet                   ? ProgressStyle::kNone
                                : isatty(STDERR_FILENO) ? ProgressStyle::kBar
                                                        : ProgressStyle::kLines;
    CCommandLineInterface ui(style, quiet);
    CUserInterfaceScope scope(ui);
    InstallCancelOnInterrupt();

    int status = kExitFailed;
    CTrovCheckerCore core;
    try {
        if (*cmdNew)
            status = CommandNew(core, host, out);
        else if (*cmdExport)
            status = CommandExport(core, file, out);
        else if (*cmdImport)
            status = CommandImport(core, file, json);
        else if (*cmdRun)
            status = CommandRun(core, check, file);
    } catch (const CUserException&) {
        status = kExitFailed; // the user was told already
    } catch (const CException& e) {
        Error("%s", e.what());
        status = kExitFailed;
    }
    // Servers never outlive the command, whether it ran to the end or not.
    core.ShutdownServers();
    return status;
}
