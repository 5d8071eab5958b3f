#pragma once
// The checker without windows, as a function the program's main calls
// before it creates any window: new documents, settings as JSON, the runs.
#include "checker/cli/Export.h"

/// Runs the command line `argv` (argv[0] the program) to its end and returns
/// the exit status: 0 success, 1 the command failed or was cancelled, 2 bad
/// arguments. Installs its own console user interface for the call.
CHECKER_CLI_API int RunCommandLine(int argc, char** argv);

/// True when `argv` is for the command line rather than the window: any
/// argument except a single document path (a ".trov" file, not an option).
/// Without arguments, true only when `hasDisplay` is false, so that a
/// machine without a display gets the usage instead of a failing window.
CHECKER_CLI_API bool IsCommandLineInvocation(int argc, char** argv, bool hasDisplay);

/// True when the environment names a display a window could open on
/// (DISPLAY, WAYLAND_DISPLAY or an explicit QT_QPA_PLATFORM).
CHECKER_CLI_API bool HasDisplay();
