#pragma once
// How a check's run ended.

/// The end of a check's run.
enum class TrovRunOutcome {
    kDone,      ///< ran to its end; the result workbook is saved
    kFailed,    ///< stopped by a failure the user was told of
    kCancelled, ///< stopped by the user
    kRefused,   ///< the settings were refused before any work
};
