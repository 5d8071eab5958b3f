#include "elemcore/proxies/CQoCOM_MatFunc.h"

namespace {

CString GetIndexedName(CDispatch driver, const char* member, int index) {
    CDispParams args(1);
    args.SetI4(0, index);
    return driver.GetPropertyString(member, &args);
}

int IndexOfName(CDispatch driver, const char* member, const char* name) {
    CDispParams args(1);
    args.SetString(0, name);
    return static_cast<int>(driver.CallMethodI4(member, &args));
}

} // namespace

int CQoCOM_MatFunc::GetRowSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("RowSubsystemCount"));
}

int CQoCOM_MatFunc::GetColSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("ColSubsystemCount"));
}

CString CQoCOM_MatFunc::GetRowSubsystem(int index) const {
    return GetIndexedName(GetDriver(), "RowSubsystem", index);
}

CString CQoCOM_MatFunc::GetColSubsystem(int index) const {
    return GetIndexedName(GetDriver(), "ColSubsystem", index);
}

int CQoCOM_MatFunc::GetRowSubsystemIndex(const char* name) const {
    return IndexOfName(GetDriver(), "GetRowSubsystemIndex", name);
}

int CQoCOM_MatFunc::GetColSubsystemIndex(const char* name) const {
    return IndexOfName(GetDriver(), "GetColSubsystemIndex", name);
}

double CQoCOM_MatFunc::GetValue(int band, int row, int col) const {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetI4(0, band);
    args.SetI4(1, row);
    args.SetI4(2, col);
    return driver.GetPropertyR8("Value", &args);
}

void CQoCOM_MatFunc::SetValue(int band, int row, int col, double value) {
    CDispatch driver = GetDriver();
    CDispParams args(4);
    args.SetI4(0, band);
    args.SetI4(1, row);
    args.SetI4(2, col);
    args.SetR8(3, value);
    driver.PutProperty("Value", &args);
}
