#include "elemcore/proxies/CQoCOM_FuncElement.h"

int CQoCOM_FuncElement::GetDataCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("DataCount"));
}

double CQoCOM_FuncElement::GetDataIndex(int band) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetI4(0, band);
    return driver.GetPropertyR8("DataIndex", &args);
}

void CQoCOM_FuncElement::SetDataIndex(int band, double x) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetI4(0, band);
    args.SetR8(1, x);
    driver.PutProperty("DataIndex", &args);
}

int CQoCOM_FuncElement::FindDataIndex(double x) const {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetR8(0, x);
    return static_cast<int>(driver.CallMethodI4("FindDataIndex", &args));
}

void CQoCOM_FuncElement::SetAllValues(double x) {
    CDispatch driver = GetDriver();
    CDispParams args(1);
    args.SetR8(0, x);
    driver.CallMethod("SetAllValues", &args);
}

void CQoCOM_FuncElement::Empty() {
    GetDriver().CallMethod("Empty");
}
