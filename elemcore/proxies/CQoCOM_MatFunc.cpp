/*
 * Wraps a host matrix function. Row and column subsystems are read by index or looked up by name,
 * and values go through "Value", indexed by band, row and column. A whole band can be fetched in
 * one call. That call first checks that the host has the "GetBandValues" member, then converts the
 * variant array it returns into doubles.
 */
#include "elemcore/proxies/CQoCOM_MatFunc.h"

#include "elemcore/proxies/ProxyCalls.h"
#include "elemcore/values/VariantConvert.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CArray.h"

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

// Row and column lookups call separate host methods, so a name can have a row index and a column
// index that differ.
int CQoCOM_MatFunc::GetRowSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetRowSubsystemIndex", name);
}

int CQoCOM_MatFunc::GetColSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetColSubsystemIndex", name);
}

// The index order is band, row, column, the order the host's "Value" takes.
double CQoCOM_MatFunc::GetValue(int band, int row, int col) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Value", {band, row, col});
}

void CQoCOM_MatFunc::SetValue(int band, int row, int col, double value) {
    elemcore_detail::PutIndexedR8(GetDriver(), "Value", {band, row, col}, value);
}

BOOL CQoCOM_MatFunc::GetBandValues(int band, std::vector<double>& out) const {
    CDispatch driver = GetDriver();
    // Looking up the member's DISPID first turns a host without "GetBandValues" into FALSE instead
    // of a failed call.
    const DISPID id = driver.GetDispID("GetBandValues");
    if (id == DISPID_UNKNOWN)
        return FALSE;
    CDispParams args(1);
    args.SetI4(0, band);
    COleVariant result;
    // The call goes by the DISPID already found, so the name is not looked up twice.
    driver.CallMethodVariant(id, &result, &args);
    CArray<double, double> values;
    // Any success code from the conversion is accepted, not only S_OK.
    if (FAILED(static_cast<HRESULT>(VariantToXXXArray(&result, &values, 0))))
        return FALSE;
    // `out` is replaced only after a successful conversion. A band of 2 rows by 3 columns gives 6
    // values, row 0 first.
    out.assign(values.GetData(), values.GetData() + values.GetSize());
    return TRUE;
}
