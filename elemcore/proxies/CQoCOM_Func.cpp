/*
 * Per-band values go through the host's "Value" property, indexed by band. All bands at once come
 * from the host method "GetAllValues" through CallForDoubles.
 */
#include "elemcore/proxies/CQoCOM_Func.h"

#include "elemcore/proxies/ProxyCalls.h"

double CQoCOM_Func::GetValue(int band) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Value", {band});
}

void CQoCOM_Func::SetValue(int band, double value) {
    elemcore_detail::PutIndexedR8(GetDriver(), "Value", {band}, value);
}

BOOL CQoCOM_Func::GetAllValues(std::vector<double>& out) const {
    // nullptr passes no arguments to "GetAllValues".
    return elemcore_detail::CallForDoubles(GetDriver(), "GetAllValues", nullptr, out);
}
