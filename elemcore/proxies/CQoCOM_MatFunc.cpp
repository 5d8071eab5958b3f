#include "elemcore/proxies/CQoCOM_MatFunc.h"

#include "elemcore/proxies/ProxyCalls.h"

int CQoCOM_MatFunc::GetRowSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("RowSubsystemCount"));
}

int CQoCOM_MatFunc::GetColSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("ColSubsystemCount"));
}

CString CQoCOM_MatFunc::GetRowSubsystem(int index) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "RowSubsystem", index);
}

CString CQoCOM_MatFunc::GetColSubsystem(int index) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "ColSubsystem", index);
}

int CQoCOM_MatFunc::GetRowSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetRowSubsystemIndex", name);
}

int CQoCOM_MatFunc::GetColSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetColSubsystemIndex", name);
}

double CQoCOM_MatFunc::GetValue(int band, int row, int col) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Value", {band, row, col});
}

void CQoCOM_MatFunc::SetValue(int band, int row, int col, double value) {
    elemcore_detail::PutIndexedR8(GetDriver(), "Value", {band, row, col}, value);
}

BOOL CQoCOM_MatFunc::GetBandValues(int band, std::vector<double>& out) const {
    return elemcore_detail::CallForDoubles(GetDriver(), "GetBandValues", &band, out);
}
