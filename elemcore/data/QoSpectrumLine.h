#pragma once
// The text line of a spectrum that belongs to one subsystem: the subsystem's
// name, then a tab and a number per band (inside the library only).
#include <vector>

#include "platform/core/CString.h"

namespace elemcore_detail {

/// "name" followed by the export form of each of the `count` values and a
/// line feed.
CString FormatSpectrumLine(const CString& name, const double* values, unsigned count);

/// Splits a line written by FormatSpectrumLine: the first piece into `name`,
/// the following ones into `values`. False, with both untouched, when a
/// piece is not a number or there are more than `maxCount` of them.
bool ParseSpectrumLine(const CString& line, unsigned maxCount, CString& name,
                       std::vector<double>& values);

} // namespace elemcore_detail
