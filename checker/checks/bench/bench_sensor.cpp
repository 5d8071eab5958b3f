// The demo sensor-placement check end to end: from the servers' start to the
// saved workbook, on the demo vehicle of vibrix-host (make-demo defaults:
// twelve panels with 10-30 points each). Prints the time and the transfer
// values read from the host.
//   bench_sensor [--by-value] [DEMO.rvp]   (made in a temporary folder when
//   not given; --by-value reads every transfer value by itself, as from a
//   host without "GetBandValues")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "checker/checks/SensorCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/core/TrovCheckerDoc.h"
#include "checker/core/TrovSettings.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--by-value") {
        SensorAllowBandReads(false);
        --argc;
        ++argv;
    }
    const fs::path folder = fs::temp_directory_path() / "trov-bench-sensor";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string project = argc > 1 ? argv[1] : (folder / "demo.rvp").string();
    if (argc <= 1) {
        const std::string command =
            "'" + std::string(VIBRIX_HOST) + "' make-demo '" + project + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "bench_sensor: make-demo failed\n");
            return 1;
        }
    }
    // Working copies land beside the project: keep them out of the caller's
    // folder.
    if (argc > 1) {
        const fs::path copy = folder / fs::path(project).filename();
        fs::copy_file(project, copy, fs::copy_options::overwrite_existing);
        project = copy.string();
    }

    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CTrovCheckerCore core;
    CTrovCheckerDoc& doc = core.GetDocument();
    doc.m_strProjectPath = project.c_str();
    doc.m_strMainTarget = "Cabin";
    const char* panels[] = {"FloorFront", "FloorRear", "Dash",       "Roof",
                            "DoorFL",     "DoorFR",    "ParcelShelf"};
    for (const char* p : panels)
        doc.m_inputSubsystems.AddTail(p);
    for (int hz : {100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500,
                   3150, 4000, 5000}) {
        CString label;
        label.Format("%5.0f", double(hz));
        doc.m_freqList.AddTail(label);
    }
    doc.GetSensorSettings().m_strOutputFile = (folder / "sensor.xlsx").string().c_str();
    CTrovSensorSetting& s = *doc.AddSensorSetting();
    s.m_strSheetName = "Sensor";
    s.m_nLocalPointMode = 1;
    s.m_strEvalTarget1 = "FloorFront";
    s.m_strEvalTarget2 = "FloorRear";
    s.m_strTarget = "Cabin";
    s.m_strDefaultRimSubsystem = "Dash";
    for (int n = 0; n < 3; ++n)
        s.m_defaultRimTable[std::size_t(n)].Format("%d", n + 1);
    for (const char* p : panels) {
        CSSSetting& e = *s.FindSubsystem(p);
        e.m_bProcessing = true;
        e.m_bEvalTarget = e.GetName() == "FloorFront" || e.GetName() == "FloorRear";
    }
    // FloorFront has at least 10 points: two excluded, one always kept.
    for (int p = 1; p <= 10; ++p) {
        s.m_localPoints[0][std::size_t(p - 1)].Format("%d", p);
        s.m_localPoints[1][std::size_t(p - 1)] = p == 2 || p == 7 ? "×" : p == 5 ? "○" : "";
    }

    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    try {
        ok = RunSensorCheck(core);
    } catch (const CException& e) {
        std::fprintf(stderr, "bench_sensor: %s\n", e.what());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "bench_sensor: the check failed\n");
        return 1;
    }
    const CSensorRunStats stats = SensorLastRunStats();
    std::printf("sensor: demo %.2f s (%lld calls reading transfer values, %s)\n", seconds,
                stats.transferCalls, stats.bandReads ? "a band per call" : "a value per call");
    fs::remove_all(folder);
    return 0;
}
