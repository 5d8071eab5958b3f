#include "elemcore/proxies/CQoCOM_VecFunc.h"

#include "elemcore/proxies/ProxyCalls.h"

int CQoCOM_VecFunc::GetSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("SubsystemCount"));
}

CString CQoCOM_VecFunc::GetSubsystem(int index) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "Subsystem", index);
}

int CQoCOM_VecFunc::GetSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetSubsystemIndex", name);
}

double CQoCOM_VecFunc::GetValue(int band, int subsystem) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Value", {band, subsystem});
}

void CQoCOM_VecFunc::SetValue(int band, int subsystem, double value) {
    elemcore_detail::PutIndexedR8(GetDriver(), "Value", {band, subsystem}, value);
}
