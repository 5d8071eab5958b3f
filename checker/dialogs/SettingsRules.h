#pragma once
// The rules the settings dialogs apply to the records, without windows, so
// that each can be checked on its own. The rules every reader shares (band
// labels, numbers, setting names) are in checker/document/TrovSettingsRules.h.
#include <functional>

#include "checker/document/TrovSettingsRules.h"
#include "checker/dialogs/Export.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

class CTrovSensorSetting;
class CTrovSensorSettingG;

/// Renames the group's settings to their 1-based positions in child order.
CHECKER_DIALOGS_API void RenumberSensorSettings(CTrovSensorSettingG& group);

/// The group's setting named exactly `name`, among its own children only
/// (a subsystem of some setting may carry a number as its name); null when
/// there is none.
CHECKER_DIALOGS_API CTrovSensorSetting* FindSensorSetting(const CTrovSensorSettingG& group,
                                                          const CString& name);

/// Rows of an evaluation or use table grid for a local-point mode: three
/// (right, left, use) for left-right symmetric mode 0, two (point, use)
/// otherwise.
CHECKER_DIALOGS_API int LocalPointRowCount(int mode);

/// How many evaluation targets a sensor setting must have in `mode`: one in
/// left-right symmetric mode 0 (the points come in pairs), two without
/// symmetry (mode 1), one in the hidden mode 2.
CHECKER_DIALOGS_API int RequiredEvalTargetCount(int mode);

/// Marks each subsystem entry of `setting` as processing when
/// `isProcessing` says so and assigns the evaluation targets: the first
/// processing entry flagged as evaluation target (child order) becomes
/// `m_strEvalTarget1`, every later one `m_strEvalTarget2`. Both names are
/// emptied first, so that a target dropped since the last confirmation does
/// not linger. Returns the number of processing evaluation targets.
CHECKER_DIALOGS_API int AssignEvalTargets(CTrovSensorSetting& setting,
                                          const std::function<bool(const CString&)>& isProcessing);
