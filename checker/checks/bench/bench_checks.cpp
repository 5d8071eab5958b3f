// The demo checks end to end, from server start to saved workbook, on the
// default demo vehicle (scripts/bench). Prints its figures; not a test.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;

int main() {
    const fs::path folder = fs::temp_directory_path() / "trov-bench-checks";
    fs::create_directories(folder);
    const std::string project = (folder / "demo.rvp").string();
    const std::string host =
        (fs::read_symlink("/proc/self/exe").parent_path() / "vibrix-host").string();
    if (!fs::exists(project) &&
        std::system(("'" + host + "' make-demo '" + project + "' >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "bench_checks: cannot make the demo\n");
        return 1;
    }
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    double validity = 0;
    try {
        CTrovCheckerCore core;
        if (!core.NewDocument(CString(project.c_str())))
            return 1;
        CTrovValidationSetting& s = core.GetDocument().GetValidationSetting();
        s.m_strOutputFile = (folder / "validity.xlsx").string().c_str();
        fs::remove(folder / "validity.xlsx");
        core.ShutdownServers();
        const auto t1 = std::chrono::steady_clock::now();
        if (!RunValidityCheck(core)) {
            std::fprintf(stderr, "bench_checks: the validity check failed\n");
            return 1;
        }
        validity = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    } catch (const CException& e) {
        std::fprintf(stderr, "bench_checks: %s\n", e.what());
        return 1;
    }
    // The sensor-placement check comes with its own part; the automation
    // layer keeps no call counter yet, so the counts are not shown.
    std::printf("checks: demo validity %.2f s (calls not counted), demo sensor n/a\n", validity);
    return 0;
}
