// vibrix-host: the stand-in for the host modelling application. Started by
// an automation client it serves "Vibrix.Application"; on the command line
// it moves projects between the JSON form and project files and makes the
// demo vehicle (docs/host.md).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "platform/automation/LocalServer.h"
#include "platform/core/InputFile.h"
#include "platform/core/SafeSave.h"
#include "servers/host/CsvExchange.h"
#include "servers/host/HostObjects.h"
#include "servers/host/Template.h"
#include "servers/host/UffImport.h"
#include "servers/host/VibrixProject.h"

namespace {

/// The largest JSON project read: the demo vehicle's is about 85 MB.
constexpr std::size_t kMaxJsonBytes = std::size_t(512) << 20;

// Writes the reason with the program's prefix to stderr and returns 1, so callers can return its
// result as the exit status.
int Refuse(const std::string& text) {
    std::fprintf(stderr, "vibrix-host: %s\n", text.c_str());
    return 1;
}

int Run(int argc, char** argv) {
    // Any argument beginning "--automation-" switches to the server before CLI11 parses anything.
    // The subcommand parser defines no such options, so these arguments never reach it.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--automation-")) {
            // The environment's version text is set first, so a later --version-text on the
            // command line takes its place.
            if (const char* env = std::getenv("VIBRIX_HOST_VERSION"))
                vibrix::SetVersionText(env);
            // j + 1 < argc guarantees argv[j + 1] exists; with several --version-text arguments,
            // the last one wins.
            for (int j = 1; j + 1 < argc; ++j)
                if (std::string_view(argv[j]) == "--version-text")
                    vibrix::SetVersionText(argv[j + 1]);
            const int status = AfxRunLocalServer(argc, argv);
            // A negative server status is reported as 2; other statuses pass through unchanged.
            return status < 0 ? 2 : status;
        }
    }

    CLI::App app{"vibrix-host: the stand-in host application \"Vibrix.Application\".\n"
                 "Started by automation clients it serves projects; on the command line it\n"
                 "converts projects, brings in measured data and makes the demo vehicle."};
    // Exactly one subcommand must be given; running without one is a parse error.
    app.require_subcommand(1);

    std::string in, out;
    auto* import = app.add_subcommand("import", "JSON project -> project file (.rvp)");
    import->add_option("PROJECT.json", in, "the project in the JSON form")->required();
    import->add_option("OUT.rvp", out, "the project file to write")->required();

    std::string exportIn, exportOut;
    auto* exportCmd = app.add_subcommand("export", "project file -> JSON (stdout without -o)");
    exportCmd->add_option("IN.rvp", exportIn, "the project file")->required();
    exportCmd->add_option("-o,--output", exportOut, "write the JSON here");

    std::string infoIn;
    auto* info = app.add_subcommand("info", "a short summary: bands, subsystems, pairs");
    info->add_option("IN.rvp", infoIn, "the project file")->required();

    vibrix::DemoOptions demo;
    std::string demoOut;
    auto* make = app.add_subcommand("make-demo", "make the demo vehicle's project file");
    make->add_option("OUT.rvp", demoOut, "the project file to write")->required();
    // capture_default_str makes --help show the DemoOptions defaults as they stand in the struct.
    make->add_option("--seed", demo.seed, "seed of the generator")->capture_default_str();
    make->add_option("--panels", demo.panels, "body panels (1 to 12)")
        ->check(CLI::Range(1, 12))
        ->capture_default_str();
    make->add_option("--points-min", demo.pointsMin, "fewest local points on a panel")
        ->check(CLI::Range(1, 200))
        ->capture_default_str();
    make->add_option("--points-max", demo.pointsMax, "most local points on a panel")
        ->check(CLI::Range(1, 200))
        ->capture_default_str();
    make->add_option("--mics-min", demo.micsMin, "fewest microphone points in the cabin")
        ->check(CLI::Range(1, 200))
        ->capture_default_str();
    make->add_option("--mics-max", demo.micsMax, "most microphone points in the cabin")
        ->check(CLI::Range(1, 200))
        ->capture_default_str();
    make->add_option("--experiments-min", demo.experimentsMin,
                     "experiments per excited subsystem: at least this many")
        ->check(CLI::Range(1, 9))
        ->capture_default_str();
    make->add_option("--experiments-max", demo.experimentsMax,
                     "experiments per excited subsystem: 1 to this many")
        ->check(CLI::Range(1, 9))
        ->capture_default_str();
    make->add_option("--scatter-db", demo.scatterDb,
                     "spatial scatter of the transfer values at 200 Hz and below, dB (one "
                     "sigma; 0.3 times this at 5 kHz)")
        ->check(CLI::Range(0.0, 20.0))
        ->capture_default_str();
    make->add_option("--noise-db", demo.noiseDb,
                     "measurement noise of energies and transfer values, dB (one sigma)")
        ->check(CLI::Range(0.0, 20.0))
        ->capture_default_str();
    // --start and --end have no range check here; they are validated after parsing, through the
    // band table.
    make->add_option("--start", demo.startHz, "first one-third-octave band, Hz")
        ->capture_default_str();
    make->add_option("--end", demo.endHz, "last one-third-octave band, Hz")->capture_default_str();
    make->add_flag("--clean", demo.clean,
                   "leave out the planted measurement faults (missing junction, loose "
                   "accelerometer, mis-calibrated microphones)");

    std::string templateOut;
    int templatePanels = 2, templatePoints = 3, templateMics = 2;
    auto* templ =
        app.add_subcommand("template", "write a small project in the JSON form to start from");
    templ->add_option("-o,--output", templateOut, "the JSON file to write")->required();
    templ->add_option("--panels", templatePanels, "body panels around the cabin (1 to 12)")
        ->check(CLI::Range(1, 12))
        ->capture_default_str();
    templ->add_option("--points", templatePoints, "local points per panel")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    templ->add_option("--mics", templateMics, "microphones in the cabin")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();

    std::string csvIn, csvDir;
    auto* exportCsv = app.add_subcommand("export-csv", "project file -> folder of CSV files");
    exportCsv->add_option("IN.rvp", csvIn, "the project file")->required();
    exportCsv->add_option("DIR", csvDir, "the folder to write (made if missing)")->required();
    std::string csvFrom, csvOut;
    auto* importCsv = app.add_subcommand("import-csv", "folder of CSV files -> project file");
    importCsv->add_option("DIR", csvFrom, "the folder with project.json and the CSV files")
        ->required();
    importCsv->add_option("OUT.rvp", csvOut, "the project file to write")->required();

    std::string uffMap, uffOut;
    auto* importUff = app.add_subcommand(
        "import-uff", "universal files (dataset 58/58b frequency responses) -> project file");
    importUff->add_option("MAP.json", uffMap, "the map of subsystems, points and files")
        ->required();
    importUff->add_option("OUT.rvp", uffOut, "the project file to write")->required();

    // On a parse error or --help, CLI11_PARSE returns from Run with CLI11's exit status, before
    // any file work starts.
    CLI11_PARSE(app, argc, argv);
    AfxRemoveSaveFilesOnSignal();
    try {
        if (*import) {
            std::string text, why;
            // The file is read whole, refused above kMaxJsonBytes (512 MiB), and a read failure is
            // reported with its reason.
            if (!AfxReadWholeFile(in.c_str(), text, why, kMaxJsonBytes))
                return Refuse("cannot read " + in + ": " + why);
            const vibrix::Project project = vibrix::ReadJson(text);
            // The root from BuildTree is a temporary that lives until the end of this statement,
            // long enough for SaveTree to write it.
            vibrix::SaveTree(*vibrix::BuildTree(project), out);
        } else if (*exportCmd) {
            const std::string json =
                vibrix::WriteJson(vibrix::ReadTree(*vibrix::LoadTree(exportIn)));
            // With no -o, the JSON goes to stdout unchanged, with no newline added.
            if (exportOut.empty())
                std::fwrite(json.data(), 1, json.size(), stdout);
            else
                AfxSaveBytesSafely(CString(exportOut.c_str()), json.data(), json.size());
        } else if (*info) {
            std::fputs(vibrix::Summary(vibrix::ReadTree(*vibrix::LoadTree(infoIn))).c_str(),
                       stdout);
        } else if (*make) {
            // Minima above maxima are refused here because the CLI11 range checks test each value
            // alone.
            if (demo.pointsMin > demo.pointsMax || demo.micsMin > demo.micsMax ||
                demo.experimentsMin > demo.experimentsMax)
                return Refuse("make-demo: a minimum is above its maximum");
            // A scratch project holds only the bands, in the default one-third-octave type, so
            // that BandCentres can show whether --start and --end give any band. An empty list is
            // refused with the message below.
            vibrix::Project bands;
            bands.bands.start = demo.startHz;
            bands.bands.end = demo.endHz;
            // The isfinite checks catch infinities and NaN, which a plain comparison with 0 would
            // let through or mishandle.
            if (!std::isfinite(demo.startHz) || !std::isfinite(demo.endHz) || !(demo.startHz > 0) ||
                bands.BandCentres().empty())
                return Refuse("make-demo: --start and --end must be nominal one-third-octave "
                              "centres above 0 Hz, --start not above --end");
            vibrix::SaveTree(*vibrix::BuildTree(vibrix::MakeDemo(demo)), demoOut);
        } else if (*templ) {
            const std::string json = vibrix::WriteJson(
                vibrix::MakeTemplate(templatePanels, templatePoints, templateMics));
            AfxSaveBytesSafely(CString(templateOut.c_str()), json.data(), json.size());
        } else if (*exportCsv) {
            vibrix::ExportCsv(vibrix::ReadTree(*vibrix::LoadTree(csvIn)), csvDir);
        } else if (*importCsv) {
            vibrix::SaveTree(*vibrix::BuildTree(vibrix::ImportCsv(csvFrom)), csvOut);
        } else if (*importUff) {
            // The import fills the figures; the counts are printed only after the project file is
            // saved.
            vibrix::UffImportFigures figures;
            const vibrix::Project project = vibrix::ImportUff(uffMap, &figures);
            vibrix::SaveTree(*vibrix::BuildTree(project), uffOut);
            std::printf("import-uff: %zu files, %zu functions (%zu used), %zu pairs\n",
                        figures.files, figures.functions, figures.used, project.experiments.size());
        }
    } catch (const vibrix::ProjectError& e) {
        return Refuse(e.what());
    } catch (const std::bad_alloc&) {
        return Refuse("out of memory");
    } catch (const std::exception& e) {
        return Refuse(e.what());
    } catch (...) {
        return Refuse("an unexpected failure");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever escapes is said and ends with a status, never with an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Refuse("out of memory");
    } catch (const std::exception& e) {
        return Refuse(e.what());
    } catch (...) {
        return Refuse("an unknown error ended the program");
    }
}
