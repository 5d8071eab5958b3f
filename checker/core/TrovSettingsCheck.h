#pragma once
// The settings of a check compared with the host project before any work:
// names that are no subsystem, a target that is no cavity, range labels
// outside the band list, result paths that cannot be written. The window,
// the command line's "check" and every run use the same list.
#include <string>
#include <vector>

#include "checker/core/Export.h"
#include "platform/core/CString.h"

class CTrovCheckerDoc;

/// The two checks.
enum class TrovCheck { kValidity, kSensor };

/// One problem of the settings. An error refuses the run; a warning names an
/// input the check will skip or leave empty (the run may go on).
struct CTrovSettingsProblem {
    bool bError = true;
    /// JSON pointer of the value in the settings JSON ("/validation/front/0").
    std::string key;
    /// What is wrong, with the bad value and the valid choices.
    CString text;
};

/// What the settings are checked against: the host project, asked at check
/// time.
class CHECKER_CORE_API ITrovProjectFacts {
public:
    virtual ~ITrovProjectFacts();
    /// File name of the host project, for the messages ("demo.rvp").
    virtual CString GetProjectName() = 0;
    /// Every subsystem name of the host's lists (targets and the four input
    /// kinds), in the host's order, each once.
    virtual std::vector<CString> GetSubsystems() = 0;
    /// The host's target subsystems that are cavities (not structures).
    virtual std::vector<CString> GetCavities() = 0;
    /// Number of measurement points of `excited` in the measured pair
    /// (`excited`, `response`, experiment `number`); -1 when there is no such
    /// pair.
    virtual int GetPointCount(const CString& excited, const CString& response, int number) = 0;
};

/// Every problem of `doc`'s settings for `check`, errors and warnings in the
/// order of the settings JSON. Reads nothing but `doc` and `facts`; the
/// result paths are looked at on disk (nothing is created).
CHECKER_CORE_API std::vector<CTrovSettingsProblem>
TrovCheckSettings(const CTrovCheckerDoc& doc, TrovCheck check, ITrovProjectFacts& facts);

/// True when `problems` holds an error.
CHECKER_CORE_API bool TrovHasError(const std::vector<CTrovSettingsProblem>& problems);

/// One problem as one line: "error: /validation/front/0: "Dsh" is not ...".
CHECKER_CORE_API CString TrovProblemLine(const CTrovSettingsProblem& problem);

/// The sheet names a check writes itself: a sensor setting's sheet must not
/// be one of them.
CHECKER_CORE_API bool TrovIsReservedSheetName(const CString& name);
