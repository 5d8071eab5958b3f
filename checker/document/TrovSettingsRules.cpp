/*
 * Shared helpers that turn settings text into values: band labels matched without their leading
 * blanks, numbers read with std::from_chars whatever the locale, two-digit sensor setting names,
 * and a default band range picked by log distance, which relies on the label stripping and the
 * number parsing.
 */
#include "checker/document/TrovSettingsRules.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

CString StripBandLabel(const CString& label) {
    CString stripped = label;
    stripped.TrimLeft(' ');
    return stripped;
}

int FindBandLabel(const CStringList& labels, const CString& value) {
    int index = 0;
    // The first matching label wins, and later duplicates are never reported.
    for (POSITION pos = labels.GetHeadPosition(); pos; ++index) {
        if (StripBandLabel(labels.GetNext(pos)) == value)
            return index;
    }
    return -1;
}

double ParseSettingDouble(const CString& text) {
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    while (first < last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    // from_chars refuses the '+' that the C library's conversion accepts.
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    // Any failure gives 0.0, including text that is out of range.
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

int ParseSettingInt(const CString& text) {
    const double value = ParseSettingDouble(text);
    // The negated test also turns NaN into 0, and values in range truncate toward zero.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(value);
}

CString SensorSettingName(int number) {
    CString name;
    name.Format("%2d", number);
    return name;
}

void DefaultBandRange(const CStringList& labels, CString& lower, CString& upper) {
    const auto nearest = [&labels](double hz) {
        CString best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (POSITION pos = labels.GetHeadPosition(); pos;) {
            const CString label = StripBandLabel(labels.GetNext(pos));
            // Bands compare on a log scale: 80 Hz is as near 100 Hz as 125.
            const double value = ParseSettingDouble(label);
            // A label that reads as 0 or less gets the current best distance, which never beats
            // it, so such a label is never picked.
            const double distance = value > 0 ? std::fabs(std::log(value / hz)) : bestDistance;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = label;
            }
        }
        return best;
    };
    if (labels.IsEmpty())
        return;
    const CString low = nearest(100.0);
    const CString high = nearest(1000.0);
    // When no label is positive the result is empty, and the caller's value stays as it was.
    if (!low.IsEmpty())
        lower = low;
    if (!high.IsEmpty())
        upper = high;
}
