#include "elemcore/proxies/CQoCOM_Func.h"

double CQoCOM_Func::GetValue(int band) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, band);
    return driver.GetPropertyR8("Value", &args);
}

void CQoCOM_Func::SetValue(int band, double value) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, band);
    args.SetR8(1, value);
    driver.PutProperty("Value", &args);
}
