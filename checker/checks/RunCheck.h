#pragma once
// The one way to run a check, for the window and the command line alike:
// refuse bad settings, run the check (which acquires the servers, writes and
// saves in its own order), end the servers, set the step, tell the end.
#include <functional>
#include <vector>

#include "checker/checks/Export.h"
#include "checker/checks/RunOutcome.h"
#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovSettingsCheck.h"

class CTrovCheckerCore;

/// Decides on the problems the settings check found (never called without
/// one): true to go on with the run. Called before anything is written.
using TrovProblemReview = std::function<bool(const std::vector<CTrovSettingsProblem>&)>;

/// What a run did, for the caller to show beyond the end message.
struct CTrovRunReport {
    TrovRunOutcome outcome = TrovRunOutcome::kFailed;
    /// The settings' problems found before the run.
    std::vector<CTrovSettingsProblem> problems;
    /// The validity check's pairs left out and bands without a value.
    CValiditySummary validity;
    /// Every sheet the run wrote, its record included, in the order written.
    std::vector<CString> sheets;
};

/// Runs `check` on the core's document:
/// 1. the settings are checked against the host project (CheckSettings);
///    with problems `review` decides, and errors always refuse: then
///    nothing is written, no working copy made and the step is unchanged;
/// 2. the check's own part (RunValidityPasses or RunSensorPasses);
/// 3. when it ran to its end, both servers are ended and the check's step
///    becomes 2 (the refresh listener is told);
/// 4. "処理が中断されました。" after a cancel, then "処理が終了しました。" or
///    "処理に失敗しました。" (not after refused settings: the review told).
/// Automation failures propagate for the caller to show (the step is then
/// unchanged); CUserException means the user was told.
CHECKER_CHECKS_API CTrovRunReport RunTrovCheck(CTrovCheckerCore& core, TrovCheck check,
                                               const TrovProblemReview& review);

/// The window's review: every problem in one message box; with an error the
/// box only tells (false), with warnings only it asks whether to go on.
CHECKER_CHECKS_API bool
ReviewProblemsInMessageBox(const std::vector<CTrovSettingsProblem>& problems);
