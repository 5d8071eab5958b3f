// The checker without windows. Makes a document from a host project, moves
// the settings in and out as JSON, and runs the checks.
//
// Exit status: 0 success, 1 the command failed or was cancelled, 2 bad
// arguments.
#include "checker/cli/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "checker/checks/ResultSheets.h"
#include "checker/checks/RunCheck.h"
#include "checker/cli/ConsoleProgress.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovSettingsJson.h"
#include "platform/core/Exceptions.h"
#include "platform/core/InputFile.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Translation.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/// A text of the command line, written in English, in the user's language.
std::string Tr(const char* text) {
    return AfxTranslateText("CommandLine", text).GetString();
}

/// Tells `format` (translated; each "%s" replaced by the next argument) on
/// stderr. The arguments are names and causes, never translated.
template <class... Args> void Error(const char* format, const Args&... arguments) {
    std::string text = Tr(format);
    std::size_t from = 0;
    [[maybe_unused]] auto fill = [&](const std::string& argument) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            return;
        text.replace(at, 2, argument);
        from = at + argument.size();
    };
    (fill(std::string(arguments)), ...);
    std::fprintf(stderr, "trovchecker: %s\n", text.c_str());
}

/// Settings of a few dozen sensor settings take some hundred KB.
constexpr std::size_t kMaxSettingsBytes = std::size_t(16) << 20;

/// Holds the document's advisory lock for a command that saves it; false,
/// with the user told, when another run holds it or it cannot be opened.
bool LockDocument(CDocumentLock& lock, const std::string& file) {
    bool busy = false;
    std::string why;
    if (lock.TryLock(file.c_str(), busy, why))
        return true;
    if (busy)
        Error("the document %s is busy: %s", file, why);
    else
        Error("cannot open %s: %s", file, why);
    return false;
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

int CommandImport(CTrovCheckerCore& core, const std::string& file, const std::string& json,
                  bool merge) {
    std::string text, why;
    if (!AfxReadWholeFile(json.c_str(), text, why, kMaxSettingsBytes)) {
        Error("cannot read %s: %s", json, why);
        return kExitFailed;
    }
    CDocumentLock lock;
    if (!LockDocument(lock, file) || !OpenDocument(core, file))
        return kExitFailed;
    try {
        CTrovImportOptions options;
        options.merge = merge;
        // Paths in the JSON are meant from where the document lies.
        options.baseFolder = fs::path(Absolute(file)).parent_path().string();
        TrovImportSettingsJson(text, core.GetDocument(), options);
    } catch (const CTrovSettingsJsonException& e) {
        Error("%s: %s", json, e.what());
        return kExitFailed;
    }
    return core.GetDocument().OnSaveDocument(CString(file.c_str())) ? kExitOk : kExitFailed;
}

TrovCheck CheckOf(const std::string& name) {
    return name == "validity" ? TrovCheck::kValidity : TrovCheck::kSensor;
}

void PrintProblems(std::FILE* to, const std::vector<CTrovSettingsProblem>& problems) {
    for (const CTrovSettingsProblem& problem : problems)
        std::fprintf(to, "%s\n", TrovProblemLine(problem).GetString());
}

/// The dry run: every problem of the settings of `which` (both checks when
/// empty), without writing anything.
int CommandCheck(CTrovCheckerCore& core, const std::string& which, const std::string& file) {
    if (!OpenDocument(core, file))
        return kExitFailed;
    std::vector<CTrovSettingsProblem> problems;
    for (const char* name : {"validity", "sensor"}) {
        if (!which.empty() && which != name)
            continue;
        for (CTrovSettingsProblem& p : core.CheckSettings(CheckOf(name)))
            problems.push_back(std::move(p));
    }
    PrintProblems(stdout, problems);
    const auto errors = std::count_if(problems.begin(), problems.end(),
                                      [](const CTrovSettingsProblem& p) { return p.bError; });
    std::printf("%ld error(s), %ld warning(s)\n", long(errors),
                long(problems.size()) - long(errors));
    return errors ? kExitFailed : kExitOk;
}

/// The "Consistency" sheet's findings on stderr: each subsystem whose
/// calibration offset makes it suspect, and why parts were left out.
void PrintConsistency(const CConsistencySummary& consistency) {
    for (std::size_t i = 0; i < consistency.suspects.size(); ++i) {
        std::string text = Tr("suspect calibration: %s is off by %s dB");
        char offset[32] = "?";
        if (i < consistency.suspectOffsetsDb.size())
            std::snprintf(offset, sizeof offset, "%+.1f", consistency.suspectOffsetsDb[i]);
        for (const std::string& argument :
             {std::string(consistency.suspects[i].GetString()), std::string(offset)})
            if (const std::size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, argument);
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    // The note names the subsystems and the host's member: it is printed
    // as the sheet states it.
    if (!consistency.densityNote.IsEmpty())
        std::fprintf(stderr, "%s %s\n", Tr("modal densities:").c_str(),
                     consistency.densityNote.GetString());
}

int CommandRun(CTrovCheckerCore& core, const std::string& check, const std::string& file,
               bool quiet, const std::string& csvFolder) {
    // Two runs on one document would each save their own step over the
    // other's: the second is refused before it reads anything.
    CDocumentLock lock;
    if (!LockDocument(lock, file) || !OpenDocument(core, file))
        return kExitFailed;
    // A folder the CSV files cannot go into refuses the run before it
    // writes the workbook (std::runtime_error, told as every error is).
    if (!csvFolder.empty())
        TrovPrepareCsvFolder(csvFolder);
    CTrovCheckerDoc& doc = core.GetDocument();
    // Warnings go on; errors refuse the run, all of them listed at once.
    const CTrovRunReport report =
        RunTrovCheck(core, CheckOf(check), [](const std::vector<CTrovSettingsProblem>& problems) {
            PrintProblems(stderr, problems);
            return !TrovHasError(problems);
        });
    const CValiditySummary& summary = report.validity;
    for (const CString& line : summary.skipped)
        std::fprintf(stderr, "%s\n", line.GetString());
    if (report.outcome != TrovRunOutcome::kDone)
        return kExitFailed;
    // Keep the step the check reached, as the user's save would.
    if (!doc.OnSaveDocument(CString(file.c_str())))
        return kExitFailed;
    // Standard output is the workbook's path alone, for scripts.
    if (check == "validity") {
        std::printf("%s\n", doc.GetValidationSetting().m_strOutputFile.GetString());
        if (!quiet)
            std::fprintf(stderr,
                         "pairs left out: %d; bands with no model path: %d; bands with no dB "
                         "value: %d\n",
                         int(summary.skipped.size()), summary.noModelPath, summary.noDb);
        if (!quiet)
            PrintConsistency(summary.consistency);
    } else {
        std::printf("%s\n", doc.GetSensorSettings().m_strOutputFile.GetString());
    }
    if (!csvFolder.empty()) {
        const CString workbook = check == "validity" ? doc.GetValidationSetting().m_strOutputFile
                                                     : doc.GetSensorSettings().m_strOutputFile;
        for (const std::string& csv : TrovWriteSheetsCsv(core, workbook, report.sheets, csvFolder))
            if (!quiet)
                std::fprintf(stderr, "%s\n", csv.c_str());
    }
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

namespace {

int RunCommands(int argc, char** argv) {
    CLI::App app{Tr("TrovChecker: structural-input preparation checks of a Vibrix SEA model")};
    app.set_version_flag("--version", std::string("trovchecker ") + TROV_VERSION);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, Tr("no progress display and no informational messages"));
    app.require_subcommand(1);
    // Options of the program are accepted after the subcommand too
    // ("trovchecker run validity D.trov -q").
    app.fallthrough();

    std::string host, out, file, json, check, only;
    bool merge = false;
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
    cmdImport->add_flag("--merge", merge,
                        Tr("apply the JSON as a merge patch (RFC 7386): keys left out stay"));

    CLI::App* cmdCheck = app.add_subcommand(
        "check", Tr("check the settings against the host project; nothing is run or written"));
    cmdCheck->add_option("FILE", file, Tr("document (.trov)"))->required();
    cmdCheck->add_option("--check", only, Tr("only this check: validity or sensor"))
        ->check(CLI::IsMember({"validity", "sensor"}));

    CLI::App* cmdRun =
        app.add_subcommand("run", Tr("run a check and save the document's new step"));
    cmdRun->add_option("CHECK", check, Tr("validity or sensor"))
        ->required()
        ->check(CLI::IsMember({"validity", "sensor"}));
    cmdRun->add_option("FILE", file, Tr("document (.trov)"))->required();
    std::string csvFolder;
    cmdRun->add_option("--csv", csvFolder,
                       Tr("also write each sheet the run wrote as DIR/<sheet>.csv (UTF-8)"));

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
            status = CommandImport(core, file, json, merge);
        else if (*cmdCheck)
            status = CommandCheck(core, only, file);
        else if (*cmdRun)
            status = CommandRun(core, check, file, quiet, csvFolder);
    } catch (const CUserException&) {
        status = kExitFailed; // the user was told already
    } catch (const std::bad_alloc&) {
        Error("out of memory");
        status = kExitFailed;
    } catch (const std::exception& e) {
        Error("%s", e.what());
        status = kExitFailed;
    } catch (...) {
        Error("an unknown error ended the command");
        status = kExitFailed;
    }
    // Servers never outlive the command, whether it ran to the end or not.
    core.ShutdownServers();
    return status;
}

} // namespace

int RunCommandLine(int argc, char** argv) {
    // What escapes the commands (the servers' shutdown, the parser) ends
    // with a message and a status, never with an abort.
    try {
        return RunCommands(argc, argv);
    } catch (const std::bad_alloc&) {
        Error("out of memory");
    } catch (const std::exception& e) {
        Error("%s", e.what());
    } catch (...) {
        Error("an unknown error ended the command");
    }
    return kExitFailed;
}
