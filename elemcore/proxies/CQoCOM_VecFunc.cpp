#include "elemcore/proxies/CQoCOM_VecFunc.h"

int CQoCOM_VecFunc::GetSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("SubsystemCount"));
}

CString CQoCOM_VecFunc::GetSubsystem(int index) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, index);
    return driver.GetPropertyString("Subsystem", &args);
}

int CQoCOM_VecFunc::GetSubsystemIndex(const char* name) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    return static_cast<int>(driver.CallMethodI4("GetSubsystemIndex", &args));
}

double CQoCOM_VecFunc::GetValue(int band, int subsystem) const {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, band);
    args.SetI4(1, subsystem);
    return driver.GetPropertyR8("Value", &args);
}

void CQoCOM_VecFunc::SetValue(int band, int subsystem, double value) {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetI4(0, band);
    args.SetI4(1, subsystem);
    args.SetR8(2, value);
    driver.PutProperty("Value", &args);
}
