/*
 * Wraps the band members every band function shares: the count, each band's frequency through
 * "DataIndex", the host's frequency search, a fill of every value, and "Empty".
 */
#include "elemcore/proxies/CQoCOM_FuncElement.h"

#include "elemcore/proxies/ProxyCalls.h"

int CQoCOM_FuncElement::GetDataCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("DataCount"));
}

double CQoCOM_FuncElement::GetDataIndex(int band) const {
    // The band goes as the only index of "DataIndex"; the result is the frequency.
    return elemcore_detail::GetIndexedR8(GetDriver(), "DataIndex", {band});
}

void CQoCOM_FuncElement::SetDataIndex(int band, double x) {
    elemcore_detail::PutIndexedR8(GetDriver(), "DataIndex", {band}, x);
}

// The search is the host's own; this wrapper adds no matching or tolerance.
int CQoCOM_FuncElement::FindDataIndex(double x) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetR8(0, x);
    return static_cast<int>(driver.CallMethodI4("FindDataIndex", &args));
}

// One host call fills every value of every band with `x`.
void CQoCOM_FuncElement::SetAllValues(double x) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetR8(0, x);
    driver.CallMethod("SetAllValues", &args);
}

// Calls the host's "Empty" with no arguments.
void CQoCOM_FuncElement::Empty() {
    GetDriver().CallMethod("Empty");
}
