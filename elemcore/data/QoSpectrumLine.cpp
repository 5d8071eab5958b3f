/*
 * Writes and reads the tab-separated text line of a spectrum: a name followed by one exported
 * number per band. FormatSpectrumLine builds the line. ParseSpectrumLine splits it with SplitTabs
 * and passes the pieces after the first to ParseValuePieces, which parses into a scratch vector
 * and swaps it into `values` only once every piece has succeeded.
 */
#include "elemcore/data/QoSpectrumLine.h"

#include "elemcore/data/CQoFuncElement.h"

namespace elemcore_detail {

CString FormatSpectrumLine(const CString& name, const double* values, unsigned count,
                           std::size_t stride) {
    CString line = name;
    for (unsigned i = 0; i < count; ++i)
        line += CQoFuncElement::FormatExportValue(values[i * stride]);
    line += '\n';
    return line;
}

bool ParseValuePieces(const std::vector<CString>& pieces, std::size_t first, unsigned maxCount,
                      std::vector<double>& values) {
    // A piece list that ends before `first` gives a count of zero instead of an unsigned
    // underflow.
    const std::size_t count = pieces.size() > first ? pieces.size() - first : 0;
    if (count > maxCount)
        return false;
    std::vector<double> parsed(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Export writes what it holds, infinities included; they read back.
        if (!CQoFuncElement::ParseDecimal(pieces[first + i], parsed[i], TRUE))
            return false;
    }
    // The swap happens only after every piece has parsed, so any failure above leaves the caller's
    // vector exactly as it was.
    values.swap(parsed);
    return true;
}

bool ParseSpectrumLine(const CString& line, unsigned maxCount, CString& name,
                       std::vector<double>& values) {
    const std::vector<CString> pieces = CQoFuncElement::SplitTabs(line);
    if (!ParseValuePieces(pieces, 1, maxCount, values))
        return false;
    name = pieces[0];
    return true;
}

} // namespace elemcore_detail
