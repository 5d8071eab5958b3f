/*
 * Maps the coupling loss factor calls onto host members. Subsystem names go through the indexed
 * "Subsystem" property, and a name's position comes from the host method "GetSubsystemIndex".
 * Values go through "Value", indexed by band and then by direction.
 */
#include "elemcore/proxies/CQoCOM_ClfFunc.h"

#include "elemcore/proxies/ProxyCalls.h"

CString CQoCOM_ClfFunc::GetSubsystem(int i) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "Subsystem", i);
}

void CQoCOM_ClfFunc::SetSubsystem(int i, const char* name) {
    elemcore_detail::PutIndexedString(GetDriver(), "Subsystem", i, name);
}

int CQoCOM_ClfFunc::GetSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetSubsystemIndex", name);
}

// The band goes first and `i` second, the order in which the host's "Value" takes its two indices.
double CQoCOM_ClfFunc::GetValue(int band, int i) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Value", {band, i});
}

void CQoCOM_ClfFunc::SetValue(int band, int i, double value) {
    elemcore_detail::PutIndexedR8(GetDriver(), "Value", {band, i}, value);
}
