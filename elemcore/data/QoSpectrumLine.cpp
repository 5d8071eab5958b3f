#include "elemcore/data/QoSpectrumLine.h"

#include "elemcore/data/CQoFuncElement.h"

namespace elemcore_detail {

CString FormatSpectrumLine(const CString& name, const double* values, unsigned count) {
    CString line = name;
    for (unsigned i = 0; i < count; ++i)
        line += CQoFuncElement::FormatExportValue(values[i]);
    line += '\n';
    return line;
}

bool ParseSpectrumLine(const CString& line, unsigned maxCount, CString& name,
                       std::vector<double>& values) {
    const std::vector<CString> pieces = CQoFuncElement::SplitTabs(line);
    const std::size_t count = pieces.size() - 1;
    if (count > maxCount)
        return false;
    std::vector<double> parsed(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Export writes what it holds, infinities included; they read back.
        if (!CQoFuncElement::ParseDecimal(pieces[i + 1], parsed[i], TRUE))
            return false;
    }
    name = pieces[0];
    values.swap(parsed);
    return true;
}

} // namespace elemcore_detail
