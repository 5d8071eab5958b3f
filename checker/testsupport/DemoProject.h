#pragma once
// The demo vehicle of `vibrix-host make-demo` (docs/host.md), made once per
// test process for each set of options and shared by every suite of that
// process that reads it. The test target defines VIBRIX_HOST, the path of
// the host program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/testsupport/ProgramRun.h"
#include "platform/testsupport/Processes.h"

#ifndef VIBRIX_HOST
#error "a test of the demo project defines VIBRIX_HOST"
#endif

namespace testsupport {

/// The path of "demo.rvp" made by `make-demo` with `options` (none: the
/// default demo with its planted faults), each set of options in a folder of
/// its own, so that the working copies the sensor check leaves beside it
/// never meet another variant's. The folder goes when the process ends;
/// tests read the project and never change it. Empty, with a test failure,
/// when the host cannot make it.
inline const std::string& DemoProject(const std::vector<std::string>& options = {}) {
    static const auto folder = std::make_unique<TempFolder>();
    static std::map<std::vector<std::string>, std::string> made;
    if (auto it = made.find(options); it != made.end())
        return it->second;
    const std::filesystem::path dir =
        std::filesystem::path(folder->Path()) / std::to_string(made.size());
    std::filesystem::create_directories(dir);
    const std::string project = (dir / "demo.rvp").string();
    std::vector<std::string> args = {"make-demo", project};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun run = RunProgram(VIBRIX_HOST, args, dir);
    if (run.status != 0) {
        ADD_FAILURE() << "make-demo failed: " << run.err;
        static const std::string none;
        return none;
    }
    return made.emplace(options, project).first->second;
}

} // namespace testsupport
