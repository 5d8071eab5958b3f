#pragma once
// The rules every reader of the settings applies: band labels, setting
// names, numbers in settings texts. One place, used by the dialogs, the
// checks, the pre-run check and the JSON import.
#include "checker/document/Export.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

/// A band label without its leading blanks ("  100" gives "100"): the form
/// the records keep band range ends in.
CHECKER_DOCUMENT_API CString StripBandLabel(const CString& label);

/// Position (0-based) of the first label of `labels` that, without its
/// leading blanks, equals `value` (as the records keep it, without blanks);
/// -1 when none does.
CHECKER_DOCUMENT_API int FindBandLabel(const CStringList& labels, const CString& value);

/// The number a settings field holds, read the way the checks expect: leading
/// blanks skipped, the longest leading number taken, 0 when the text does not
/// begin with one ("abc" gives 0, "12abc" 12). Independent of the locale.
CHECKER_DOCUMENT_API double ParseSettingDouble(const CString& text);
/// The same for whole numbers ("3.7" gives 3; 0 outside the int range).
CHECKER_DOCUMENT_API int ParseSettingInt(const CString& text);

/// Name of sensor setting `number` (1-based): "%2d", so " 1" ... " 9", "10".
CHECKER_DOCUMENT_API CString SensorSettingName(int number);

/// The range a new record starts with: the labels of 100 Hz and 1 kHz when
/// `labels` has them, else the labels nearest to them (without leading
/// blanks). Both stay as they are when `labels` is empty.
CHECKER_DOCUMENT_API void DefaultBandRange(const CStringList& labels, CString& lower, CString& upper);
