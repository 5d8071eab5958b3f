#pragma once
// The text line of a spectrum that belongs to one subsystem: the subsystem's
// name, then a tab and a number per band (inside the library only). The
// vector, matrix and coupling functions write their lines the same way, with
// more than one name before the numbers.
#include <cstddef>
#include <vector>

#include "platform/core/CString.h"

namespace elemcore_detail {

/// "name" followed by the export form of each of the `count` values and a
/// line feed. The values lie `stride` doubles apart (one band's block of a
/// vector or matrix function to the next).
CString FormatSpectrumLine(const CString& name, const double* values, unsigned count,
                           std::size_t stride = 1);

/// The numbers of `pieces` from position `first` on into `values`. False,
/// with `values` untouched, when a piece is not a number or there are more
/// than `maxCount` of them; none at all when `pieces` ends before `first`.
bool ParseValuePieces(const std::vector<CString>& pieces, std::size_t first, unsigned maxCount,
                      std::vector<double>& values);

/// Splits a line written by FormatSpectrumLine: the first piece into `name`,
/// the following ones into `values`. False, with both untouched, when a
/// piece is not a number or there are more than `maxCount` of them.
bool ParseSpectrumLine(const CString& line, unsigned maxCount, CString& name,
                       std::vector<double>& values);

} // namespace elemcore_detail
