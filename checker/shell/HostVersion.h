#pragma once
// The start-up check that the host is recent enough for the checks.
#include "checker/shell/Export.h"
#include "platform/core/Types.h"

class CTrovCheckerCore;

/// Splits a version text "M.m.p build(B)" into its four numbers. All four
/// start at -1; a text without " build(" keeps the build at -1, and a part
/// without leading digits gives 0 (the usual leading-digits rule).
CHECKER_SHELL_API void ParseVersion(const char* text, int& major, int& minor, int& patch,
                                    int& build);

/// Whether the host `version` text is at least the required version; only
/// the build numbers count.
CHECKER_SHELL_API bool IsHostVersionSufficient(const char* version);

/// Starts the host hidden, reads its version and ends it; when the build is
/// older than required shows message 7004 in the warning box and returns
/// FALSE. A host that cannot be started is reported (61447) and ends the
/// call with CUserException.
CHECKER_SHELL_API BOOL CheckHostVersion(CTrovCheckerCore& core);
