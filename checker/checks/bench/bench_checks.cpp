// The demo checks end to end, from the servers' start to the saved workbook,
// on the demo vehicle of vibrix-host (make-demo defaults: twelve panels with
// 10-30 points each), with the number of automation calls each makes.
// Prints its figures; not a test. The last line sums them up:
//   checks: demo validity X s (N calls), demo sensor Y s (M calls)
//   bench_checks [--by-value]   (--by-value reads every transfer value by
//                                itself, as from a host without
//                                "GetBandValues")
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "checker/checks/SensorCheck.h"
#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
    double seconds = 0;
    std::uint64_t calls = 0;
};

/// Times `run` and counts its round trips; false when the check fails.
bool Measure(const char* what, const std::function<bool()>& run, Figures& figures) {
    const std::uint64_t calls = AfxGetAutomationCallCount();
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    try {
        ok = run();
    } catch (const CException& e) {
        std::fprintf(stderr, "bench_checks: %s: %s\n", what, e.what());
    }
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.calls = AfxGetAutomationCallCount() - calls;
    if (!ok)
        std::fprintf(stderr, "bench_checks: the %s check failed\n", what);
    return ok;
}

/// One sensor setting over the two floor panels with five more processing
/// panels, rim excitation from the dash, and points excluded and kept.
void SetUpSensor(CTrovCheckerDoc& doc, const fs::path& folder) {
    doc.m_strMainTarget = "Cabin";
    const char* panels[] = {"FloorFront", "FloorRear", "Dash",       "Roof",
                            "DoorFL",     "DoorFR",    "ParcelShelf"};
    doc.m_inputSubsystems.RemoveAll();
    for (const char* p : panels)
        doc.m_inputSubsystems.AddTail(p);
    doc.m_freqList.RemoveAll();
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
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--by-value")
        SensorAllowBandReads(false);
    const fs::path folder = fs::temp_directory_path() / "trov-bench-checks";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string project = (folder / "demo.rvp").string();
    const std::string host = std::string(VIBRIX_HOST);
    if (std::system(("'" + host + "' make-demo '" + project + "' >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "bench_checks: cannot make the demo\n");
        return 1;
    }
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);

    Figures validity;
    {
        CTrovCheckerCore core;
        if (!core.NewDocument(CString(project.c_str()))) {
            std::fprintf(stderr, "bench_checks: the demo project does not open\n");
            return 1;
        }
        core.GetDocument().GetValidationSetting().m_strOutputFile =
            (folder / "validity.xlsx").string().c_str();
        core.ShutdownServers(); // the timed run starts both servers itself
        if (!Measure(
                "validity", [&] { return RunValidityCheck(core); }, validity))
            return 1;
    }
    std::printf("validity: %.2f s, %ju automation calls\n", validity.seconds,
                std::uintmax_t(validity.calls));

    Figures sensor;
    {
        CTrovCheckerCore core;
        core.GetDocument().m_strProjectPath = project.c_str();
        SetUpSensor(core.GetDocument(), folder);
        if (!Measure(
                "sensor", [&] { return RunSensorCheck(core); }, sensor))
            return 1;
    }
    const CSensorRunStats stats = SensorLastRunStats();
    std::printf("sensor: %.2f s, %ju automation calls, %lld of them reading transfer values "
                "(%s)\n",
                sensor.seconds, std::uintmax_t(sensor.calls), stats.transferCalls,
                stats.bandReads ? "a band per call" : "a value per call");
    fs::remove_all(folder);
    std::printf("checks: demo validity %.2f s (%ju calls), demo sensor %.2f s (%ju calls)\n",
                validity.seconds, std::uintmax_t(validity.calls), sensor.seconds,
                std::uintmax_t(sensor.calls));
    return 0;
}
