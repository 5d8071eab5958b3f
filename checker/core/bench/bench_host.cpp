// End to end from the client: the host started and the default demo
// project opened (AcquireHost), then one CalcMultiExpERs over all the
// demo's subsystems with every model ratio read back. Prints its figures;
// the last line sums them up.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "checker/core/TrovCheckerCore.h"
#include "checker/host/HostProxies.h"
#include "platform/core/CStringList.h"

namespace {

// Converts a steady-clock duration to milliseconds as a double, so the printed figures keep
// fractions of a millisecond.
double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the vector by value so sorting leaves the caller's list as it was; with an even count it
// returns the upper of the two middle values, e.g. {3, 1, 4, 2} sorts to {1, 2, 3, 4} and gives
// v[2] = 3. An empty vector would index past the end; main passes kRuns = 5 entries each time.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    // mkdtemp replaces the trailing XXXXXX in place, so after the call folder holds the path of
    // the folder it created; data() gives the writable buffer it needs.
    std::string folder = (fs::temp_directory_path() / "bench-host-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    const std::string project = folder + "/demo.rvp";
    // Both the host program and the project path are put in single quotes, so a temporary path
    // with spaces still reaches make-demo as one argument.
    const std::string make = std::string("'") + VIBRIX_HOST + "' make-demo '" + project + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_host: make-demo failed\n");
        return 1;
    }
    std::printf("demo project: %.1f MB\n", double(fs::file_size(project)) / 1e6);

    constexpr int kRuns = 5;
    std::vector<double> open, calc, read;
    int subsystems = 0, bands = 0;
    // Each run builds a fresh CTrovCheckerCore and quits its host at the end, so every open figure
    // includes starting the host as well as loading the project.
    for (int run = 0; run < kRuns; ++run) {
        CTrovCheckerCore core;
        auto t0 = std::chrono::steady_clock::now();
        CVibrixDriver& host = core.AcquireHost(project.c_str(), nullptr, FALSE);
        open.push_back(Ms(std::chrono::steady_clock::now() - t0));

        CDAQDataProxy daq;
        host.GetDAQData(daq);
        CStringList names;
        subsystems = daq.GetSubsystemCount();
        bands = daq.GetFreqCount();
        for (int s = 0; s < subsystems; ++s)
            names.AddTail(daq.GetSubsystem(s));
        t0 = std::chrono::steady_clock::now();
        CMultiERProxy er;
        host.CalcMultiExpERs(names, er);
        // callOnly covers CalcMultiExpERs alone; t0 is not reset, so the read time below is the
        // total since t0 minus this call's time.
        const double callOnly = Ms(std::chrono::steady_clock::now() - t0);
        // The ratios are summed and printed so the reads are used, and equal sums across runs show
        // each run computed the same thing.
        double sum = 0;
        for (int k = 0; k < subsystems; ++k)
            for (int i = 0; i < subsystems; ++i) {
                CQoCOM_Func f;
                // Every ordered pair of subsystems is asked for, subsystems squared in all; a pair
                // the proxy has no ratio for adds nothing to the sum.
                if (er.GetEnergyRatio(daq.GetSubsystem(k).GetString(),
                                      daq.GetSubsystem(i).GetString(), f))
                    for (int b = 0; b < bands; ++b)
                        sum += f.GetValue(b);
            }
        read.push_back(Ms(std::chrono::steady_clock::now() - t0) - callOnly);
        calc.push_back(callOnly);
        std::printf("run %d: open %.1f ms, CalcMultiExpERs %.1f ms, its %d ratios read in %.1f ms "
                    "(sum %.6g)\n",
                    run + 1, open.back(), callOnly, subsystems * subsystems, read.back(), sum);
        // Quitting here makes the next run's AcquireHost start a new host rather than reuse this
        // one.
        host.Quit();
    }
    fs::remove_all(folder);
    std::printf("reading the model ratios: %.1f ms (median)\n", Median(read));
    // subsystems and bands are whatever the last run read; the timings are medians over all five
    // runs.
    std::printf("host: open demo %.1f ms, CalcMultiExpERs %.1f ms (%d subsystems, %d bands)\n",
                Median(open), Median(calc), subsystems, bands);
    return 0;
}
