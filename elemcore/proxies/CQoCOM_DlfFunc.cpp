/*
 * Reads the host's "Subsystem" property, and writes it with a property put of the name.
 */
#include "elemcore/proxies/CQoCOM_DlfFunc.h"

CString CQoCOM_DlfFunc::GetSubsystem() const {
    return GetDriver().GetPropertyString("Subsystem");
}

void CQoCOM_DlfFunc::SetSubsystem(const char* name) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetString(0, name);
    driver.PutProperty("Subsystem", &args);
}
