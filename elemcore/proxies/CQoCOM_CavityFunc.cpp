/*
 * Reads the host's "Cavity" property, and writes it with a property put whose single argument is
 * the name.
 */
#include "elemcore/proxies/CQoCOM_CavityFunc.h"

CString CQoCOM_CavityFunc::GetCavity() const {
    return GetDriver().GetPropertyString("Cavity");
}

void CQoCOM_CavityFunc::SetCavity(const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    driver.PutProperty("Cavity", &args);
}
