/*
 * Checks the arguments of AddColorScale and stores them as a conditional-format colour scale on a
 * sheet. Point turns one stop argument into a ColorScale point and refuses it with SheetError.
 * AddColorScale checks the sheet's count, builds two or three points in order and appends the
 * scale. Every check runs before push_back, so a refused call leaves the sheet unchanged.
 */
#include "servers/spreadsheet/ColorScales.h"

#include <cmath>

namespace sheet {

namespace {

// "min" is accepted only as the first stop and "max" only as the last. Elsewhere they fall through
// to the error, so "max" given as `mid` is refused.
ColorScale::Point Point(const ColorStopArgument& a, bool first, bool last) {
    ColorScale::Point p;
    if (a.type == "min" && first)
        p.type = ColorScale::Stop::lowest;
    else if (a.type == "max" && last)
        p.type = ColorScale::Stop::highest;
    else if (a.type == "num")
        p.type = ColorScale::Stop::number;
    else if (a.type == "percent")
        p.type = ColorScale::Stop::percent;
    else if (a.type == "percentile")
        p.type = ColorScale::Stop::percentile;
    else
        throw SheetError("AddColorScale: \"" + a.type + "\" is no stop type here (min first, " +
                         "num, percent or percentile, max last).");
    // Checked even for "min" and "max", whose value is then dropped.
    if (!std::isfinite(a.value))
        throw SheetError("AddColorScale: a stop value is not a finite number.");
    if (a.rgb < 0 || a.rgb > 0xFFFFFF)
        throw SheetError("AddColorScale: a colour is not an RGB value 0 to 0xFFFFFF.");
    // Lowest and highest points keep value 0, so equal scales compare equal whatever value was
    // passed.
    if (p.type != ColorScale::Stop::lowest && p.type != ColorScale::Stop::highest)
        p.value = a.value;
    p.rgb = std::uint32_t(a.rgb);
    return p;
}

} // namespace

void AddColorScale(Sheet& sheet, int row1, int column1, int row2, int column2,
                   const ColorStopArgument& low, const ColorStopArgument& mid,
                   const ColorStopArgument& high) {
    if (sheet.ColorScales().size() >= 10'000)
        throw SheetError("AddColorScale: the sheet has 10000 colour scales already.");
    ColorScale scale{row1, column1, row2, column2, {}};
    scale.points.push_back(Point(low, true, false));
    // An empty mid type gives a two-point scale.
    if (!mid.type.empty())
        scale.points.push_back(Point(mid, false, false));
    scale.points.push_back(Point(high, false, true));
    sheet.ColorScales().push_back(std::move(scale));
}

} // namespace sheet
