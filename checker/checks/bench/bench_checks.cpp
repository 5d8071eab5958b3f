// The demo checks end to end, from the servers' start to the saved workbook,
// on the demo vehicle of vibrix-host (make-demo defaults: twelve panels with
// 10-30 points each), with the number of automation calls each makes; the
// sensor check again on a larger project (nine experiments per excited
// subsystem, points as in the demo); beside them the floor of the sensor
// check (its six working copies, copies of the project written with fsync,
// plus one `vibrix-host info` of the project) and the host's peak resident
// memory during the demo sensor check. Prints its figures; not a test. The
// last line sums them up:
//   checks: demo validity X s (N calls), demo sensor Y s (M calls), large sensor Z s (K.Kx data)
// K being the large project's file size over the demo's.
//   bench_checks [--by-value] [--by-cell] [--only validity|sensor]
//     --by-value  reads every transfer value by itself and every band
//                 function band by band, as from a host without
//                 "GetBandValues", "GetAllValues", "GetSubsystemValues" and
//                 "SetSubsystemValues"
//     --by-cell   writes cell by cell, as into a spreadsheet without the
//                 block members
//     --only      makes the demo projects and runs that demo check alone,
//                 for a profile of it (no floor, no summing-up line)
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "checker/checks/SensorCheck.h"
#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "checker/spreadsheet/ExcelDriver.h"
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

double Seconds(const std::function<bool()>& run, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Copies `from` to `to` and syncs the copy to the disk, as a working copy
/// of the sensor check is written.
bool CopyWithSync(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

/// The highest VmHWM (kB) of any process running `program`, sampled every
/// few milliseconds between Start and Stop.
class CPeakMemory {
public:
    explicit CPeakMemory(std::string program) : m_program(std::move(program)) {}
    ~CPeakMemory() { Stop(); }
    void Start() {
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                Sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    long Stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return m_peakKb;
    }

private:
    // The host found once is watched alone: a scan of /proc every few
    // milliseconds would take the processor from the run it measures.
    void Sample() {
        std::error_code ec;
        if (!m_watched.empty() && ReadPeak(m_watched))
            return;
        m_watched.clear();
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            if (fs::read_symlink(entry.path() / "exe", ec) == m_program && ReadPeak(entry.path())) {
                m_watched = entry.path();
                return;
            }
        }
    }
    bool ReadPeak(const fs::path& process) {
        std::ifstream status(process / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) {
                m_peakKb = std::max(m_peakKb, std::atol(line.c_str() + 6));
                return true;
            }
        return false;
    }
    fs::path m_watched;
    std::string m_program;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    long m_peakKb = 0;
};

} // namespace

int main(int argc, char** argv) {
    bool byCell = false, byValue = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--by-value") {
            SensorAllowBandReads(false);
            byValue = true;
        } else if (std::string(argv[i]) == "--by-cell")
            byCell = true;
        else if (std::string(argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
    }
    if (!only.empty() && only != "validity" && only != "sensor") {
        std::fprintf(stderr, "bench_checks: --only takes validity or sensor\n");
        return 2;
    }
    const fs::path folder = fs::temp_directory_path() / "trov-bench-checks";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string project = (folder / "demo.rvp").string();
    const std::string large = (folder / "large" / "large.rvp").string();
    fs::create_directories(folder / "large");
    const std::string host = fs::canonical(VIBRIX_HOST).string();
    if (std::system(("'" + host + "' make-demo '" + project + "' >/dev/null").c_str()) != 0 ||
        (only.empty() &&
         std::system(("'" + host + "' make-demo --experiments-min 9 --experiments-max 9 '" + large +
                      "' >/dev/null")
                         .c_str()) != 0)) {
        std::fprintf(stderr, "bench_checks: cannot make the demo projects\n");
        return 1;
    }
    const double demoBytes = double(fs::file_size(project));
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    const auto sensorRun = [&](const std::string& path, const char* what, Figures& figures) {
        CTrovCheckerCore core;
        core.GetDocument().m_strProjectPath = path.c_str();
        SetUpSensor(core.GetDocument(), fs::path(path).parent_path());
        core.Excel().AllowBlockWrites(!byCell);
        core.Host().AllowFunctionBlocks(!byValue);
        return Measure(
            what, [&] { return RunSensorCheck(core); }, figures);
    };
    const auto validityRun = [&](Figures& figures) {
        CTrovCheckerCore core;
        if (!core.NewDocument(CString(project.c_str()))) {
            std::fprintf(stderr, "bench_checks: the demo project does not open\n");
            return false;
        }
        core.GetDocument().GetValidationSetting().m_strOutputFile =
            (folder / "validity.xlsx").string().c_str();
        core.ShutdownServers(); // the timed run starts both servers itself
        core.Excel().AllowBlockWrites(!byCell);
        core.Host().AllowFunctionBlocks(!byValue);
        return Measure(
            "validity", [&] { return RunValidityCheck(core); }, figures);
    };
    if (!only.empty()) {
        Figures figures;
        const bool done =
            only == "validity" ? validityRun(figures) : sensorRun(project, "sensor", figures);
        std::printf("%s: %.2f s, %ju automation calls\n", only.c_str(), figures.seconds,
                    std::uintmax_t(figures.calls));
        fs::remove_all(folder);
        return done ? 0 : 1;
    }
    const double k = double(fs::file_size(large)) / demoBytes;

    // The floor: what the sensor check cannot avoid.
    bool ok = true;
    const double copies = Seconds(
        [&] {
            bool all = true;
            for (int i = 0; i < 6; ++i)
                all =
                    CopyWithSync(project, (folder / ("copy" + std::to_string(i))).string()) && all;
            return all;
        },
        ok);
    const double info = Seconds(
        [&] {
            return std::system(("'" + host + "' info '" + project + "' >/dev/null").c_str()) == 0;
        },
        ok);
    for (int i = 0; i < 6; ++i)
        fs::remove(folder / ("copy" + std::to_string(i)));
    std::printf("floor: %.3f s (six copies with fsync %.3f s, one vibrix-host info %.3f s) of "
                "%.1f MB\n",
                copies + info, copies, info, demoBytes / 1e6);

    Figures validity;
    if (!validityRun(validity))
        return 1;
    std::printf("validity: %.2f s, %ju automation calls; %.2fx one vibrix-host info\n",
                validity.seconds, std::uintmax_t(validity.calls), validity.seconds / info);

    Figures sensor;
    CPeakMemory peak(host);
    peak.Start();
    if (!sensorRun(project, "sensor", sensor))
        return 1;
    const long peakKb = peak.Stop();
    const CSensorRunStats stats = SensorLastRunStats();
    std::printf("sensor: %.2f s, %ju automation calls, %lld of them reading transfer values "
                "(%s); %.2fx the floor\n",
                sensor.seconds, std::uintmax_t(sensor.calls), stats.transferCalls,
                stats.bandReads ? "a band per call" : "a value per call",
                sensor.seconds / (copies + info));
    std::printf("host peak memory: %.1f MB (VmHWM) for a %.1f MB project: %.2fx\n",
                double(peakKb) * 1024.0 / 1e6, demoBytes / 1e6,
                double(peakKb) * 1024.0 / demoBytes);

    Figures largeSensor;
    if (!sensorRun(large, "large sensor", largeSensor))
        return 1;
    std::printf("large sensor: %.2f s, %ju automation calls, %.1fx the data: %.2fx the demo's "
                "time (%.2fx per unit of data)\n",
                largeSensor.seconds, std::uintmax_t(largeSensor.calls), k,
                largeSensor.seconds / sensor.seconds, largeSensor.seconds / sensor.seconds / k);
    fs::remove_all(folder);
    std::printf("checks: demo validity %.2f s (%ju calls), demo sensor %.2f s (%ju calls), large "
                "sensor %.2f s (%.1fx data)\n",
                validity.seconds, std::uintmax_t(validity.calls), sensor.seconds,
                std::uintmax_t(sensor.calls), largeSensor.seconds, k);
    return ok ? 0 : 1;
}
