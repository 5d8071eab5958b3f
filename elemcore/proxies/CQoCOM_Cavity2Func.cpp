#include "elemcore/proxies/CQoCOM_Cavity2Func.h"

CString CQoCOM_Cavity2Func::GetCavity(int i) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, i);
    return driver.GetPropertyString("Cavity", &args);
}

void CQoCOM_Cavity2Func::SetCavity(int i, const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, i);
    args.SetString(1, name);
    driver.PutProperty("Cavity", &args);
}
