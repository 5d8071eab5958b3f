#pragma once
// The rules the settings dialogs apply to the records, without windows, so
// that each can be checked on its own.
#include <functional>

#include "checker/dialogs/Export.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

class CTrovSensorSetting;
class CTrovSensorSettingG;

/// A band label without its leading blanks ("  100" gives "100"): the form
/// the records keep band range ends in.
CHECKER_DIALOGS_API CString StripBandLabel(const CString& label);

/// Position (0-based) of the first label of `labels` that, without its
/// leading blanks, equals `value`; -1 when none does.
CHECKER_DIALOGS_API int FindBandLabel(const CStringList& labels, const CString& value);

/// The number a settings field holds, read the way the checks expect: leading
/// blanks skipped, the longest leading number taken, 0 when the text does not
/// begin with one ("abc" gives 0, "12abc" 12). Independent of the locale.
CHECKER_DIALOGS_API double ParseSettingDouble(const CString& text);
/// The same for whole numbers ("3.7" gives 3).
CHECKER_DIALOGS_API int ParseSettingInt(const CString& text);

/// Name of sensor setting `number` (1-based): "%2d", so " 1" ... " 9", "10".
CHECKER_DIALOGS_API CString SensorSettingName(int number);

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
