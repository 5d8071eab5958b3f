#include "elemcore/proxies/CQoCOM_ClfFunc.h"

CString CQoCOM_ClfFunc::GetSubsystem(int i) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, i);
    return driver.GetPropertyString("Subsystem", &args);
}

void CQoCOM_ClfFunc::SetSubsystem(int i, const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, i);
    args.SetString(1, name);
    driver.PutProperty("Subsystem", &args);
}

int CQoCOM_ClfFunc::GetSubsystemIndex(const char* name) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    return static_cast<int>(driver.CallMethodI4("GetSubsystemIndex", &args));
}

double CQoCOM_ClfFunc::GetValue(int band, int i) const {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, band);
    args.SetI4(1, i);
    return driver.GetPropertyR8("Value", &args);
}

void CQoCOM_ClfFunc::SetValue(int band, int i, double value) {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetI4(0, band);
    args.SetI4(1, i);
    args.SetR8(2, value);
    driver.PutProperty("Value", &args);
}
