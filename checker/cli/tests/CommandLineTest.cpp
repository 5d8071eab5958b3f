/*
 * Checks IsCommandLineInvocation against a table of argument lists, each paired with a display
 * flag, to pin down when the program answers on the command line instead of opening its window.
 */
#include "checker/cli/CommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool ForCommandLine(std::vector<std::string> args, bool display) {
    // The program name goes in front because argv[0] is never an argument; the pointers stay valid
    // because args outlives the call and is not resized after they are taken.
    args.insert(args.begin(), "trovchecker");
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (std::string& a : args)
        argv.push_back(a.data());
    return IsCommandLineInvocation(static_cast<int>(argv.size()), argv.data(), display);
}

} // namespace

TEST(TheProgram, OpensTheWindowOnlyForNothingOrOneDocument) {
    struct Case {
        std::vector<std::string> args;
        bool display;
        bool commandLine;
    };
    const std::vector<Case> cases = {
        {{}, true, false},
        {{}, false, true}, // no display: the usage instead of a failing window
        {{"/data/car.trov"}, true, false},
        {{"car.trov"}, false, false},
        {{"run", "validity", "car.trov"}, true, true},
        {{"--help"}, true, true},
        {{"--version"}, true, true},
        {{"-x.trov"}, true, true},
        {{".trov"}, true, true},
        {{"car.rvp"}, true, true},
        {{"a.trov", "b.trov"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(ForCommandLine(c.args, c.display), c.commandLine);
    }
}
