#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_TableData.h"

/// A host band function: a count of bands (data points), each with its
/// frequency in Hz. Bands are 0-based. See CQoCOMObject for binding and
/// errors.
class ELEMCORE_API CQoCOM_FuncElement : public CQoCOM_TableData {
public:
    /// The number of bands.
    int GetDataCount() const;
    /// The frequency of `band` (Hz).
    double GetDataIndex(int band) const;
    void SetDataIndex(int band, double x);
    /// The band whose frequency is `x` (Hz), as the host finds it.
    int FindDataIndex(double x) const;
    /// Sets every value of every band to `x`.
    void SetAllValues(double x);
    void Empty();
};
