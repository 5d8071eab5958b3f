/*
 * Runs either check through one fixed sequence. RunTrovCheck stamps the start time, gets the
 * settings' problems from the core, lets the review decide, then hands a run context to the
 * validity or sensor passes, which collect the sheets they write. Only a kDone outcome ends the
 * servers, marks the check's step computed and flags the document modified. Every outcome except
 * kRefused ends in message boxes. The two wrappers pass ReviewProblemsInMessageBox and reduce the
 * report to done or not.
 */
#include "checker/checks/RunCheck.h"

#include "checker/checks/ResultSheets.h"
#include "checker/checks/SensorCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/resources/CheckerStrings.h"
#include "platform/ui/UiServices.h"

bool ReviewProblemsInMessageBox(const std::vector<CTrovSettingsProblem>& problems) {
    const bool refuse = TrovHasError(problems);
    CString text = TrovLoadString(refuse ? IDS_RUN_REFUSED : IDS_RUN_WARNINGS);
    for (const CTrovSettingsProblem& problem : problems)
        text += "\n" + TrovProblemLine(problem);
    if (refuse) {
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    text += "\n\n" + TrovLoadString(IDS_RUN_GO_ON);
    return AfxMessageBox(text.GetString(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

CTrovRunReport RunTrovCheck(CTrovCheckerCore& core, TrovCheck check,
                            const TrovProblemReview& review) {
    CTrovRunReport report;
    CTrovRunContext run;
    run.startTime = TrovIsoTimeNow();
    report.problems = core.CheckSettings(check);
    if (!report.problems.empty()) {
        // An empty review counts as a no, and errors refuse even after a yes.
        const bool goOn = review && review(report.problems);
        if (!goOn || TrovHasError(report.problems)) {
            report.outcome = TrovRunOutcome::kRefused;
            return report;
        }
    }
    run.problems = report.problems;
    report.outcome = check == TrovCheck::kValidity ? RunValidityPasses(core, report.validity, &run)
                                                   : RunSensorPasses(core, &run);
    report.sheets = run.sheets;
    if (report.outcome == TrovRunOutcome::kDone) {
        core.ShutdownServers();
        if (check == TrovCheck::kValidity)
            core.SetValidityState(kTrovStateComputed);
        else
            core.SetSensorState(kTrovStateComputed);
        core.GetDocument().SetModifiedFlag();
    }
    // A cancel shows its own box and then the failure box, because only kDone picks the done
    // message.
    if (report.outcome == TrovRunOutcome::kCancelled)
        AfxMessageBox(IDS_CHECK_CANCELLED, MB_OK | MB_ICONINFORMATION);
    AfxMessageBox(report.outcome == TrovRunOutcome::kDone ? IDS_CHECK_DONE : IDS_CHECK_FAILED,
                  MB_OK | MB_ICONINFORMATION);
    return report;
}

BOOL RunValidityCheck(CTrovCheckerCore& core) {
    return RunTrovCheck(core, TrovCheck::kValidity, ReviewProblemsInMessageBox).outcome ==
           TrovRunOutcome::kDone;
}

bool RunSensorCheck(CTrovCheckerCore& core) {
    return RunTrovCheck(core, TrovCheck::kSensor, ReviewProblemsInMessageBox).outcome ==
           TrovRunOutcome::kDone;
}
