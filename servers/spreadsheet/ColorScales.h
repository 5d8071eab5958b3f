#pragma once
// The range extension member "AddColorScale" of the stand-in spreadsheet.
#include <string>

#include "servers/spreadsheet/SheetModel.h"

namespace sheet {

/// One stop as the member receives it: the type ("min", "num", "percent",
/// "percentile", "max"), its value (ignored for "min" and "max") and its
/// colour as 0xRRGGBB.
struct ColorStopArgument {
    std::string type;
    double value = 0;
    long rgb = 0;
};

/// Adds a colour scale over (row1, column1):(row2, column2) of `sheet` with
/// the stops `low`, `mid` (left out when its type is empty) and `high`.
/// Throws SheetError for an unknown type, "min" anywhere but first or
/// "max" anywhere but last, a colour outside 0..0xFFFFFF, a value that is
/// not finite, or more than 10,000 scales on the sheet.
void AddColorScale(Sheet& sheet, int row1, int column1, int row2, int column2,
                   const ColorStopArgument& low, const ColorStopArgument& mid,
                   const ColorStopArgument& high);

} // namespace sheet
