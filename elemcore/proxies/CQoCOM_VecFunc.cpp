/*
 * Forwards reads and writes of a function holding one value per band and subsystem to its host
 * object through the proxy's driver, mostly by way of the shared indexed-call helpers. The two
 * whole-subsystem calls use optional host members: each first looks its member up and answers
 * FALSE when it is absent, which lets the caller fall back to reading or writing band by band.
 */
#include "elemcore/proxies/CQoCOM_VecFunc.h"

#include "elemcore/proxies/ProxyCalls.h"
#include "platform/automation/OleAuto.h"

int CQoCOM_VecFunc::GetSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("SubsystemCount"));
}

CString CQoCOM_VecFunc::GetSubsystem(int index) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "Subsystem", index);
}

int CQoCOM_VecFunc::GetSubsystemIndex(const char* name) const {
    return elemcore_detail::IndexOfName(GetDriver(), "GetSubsystemIndex", name);
}

double CQoCOM_VecFunc::GetValue(int band, int subsystem) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Value", {band, subsystem});
}

void CQoCOM_VecFunc::SetValue(int band, int subsystem, double value) {
    elemcore_detail::PutIndexedR8(GetDriver(), "Value", {band, subsystem}, value);
}

BOOL CQoCOM_VecFunc::GetSubsystemValues(int subsystem, std::vector<double>& out) const {
    return elemcore_detail::CallForDoubles(GetDriver(), "GetSubsystemValues", &subsystem, out);
}

BOOL CQoCOM_VecFunc::SetSubsystemValues(int subsystem, const std::vector<double>& values) {
    CDispatch driver = GetDriver();
    const DISPID id = driver.GetDispID("SetSubsystemValues");
    if (id == DISPID_UNKNOWN)
        return FALSE;
    // The array is filled from index 0, so values[0] is band 0; it stays owned here, destroyed
    // before the error is rethrown and otherwise after the call, so neither way leaks it.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    if (!array)
        AfxThrowMemoryException();
    for (LONG i = 0; i < LONG(values.size()); ++i) {
        double v = values[std::size_t(i)];
        SafeArrayPutElement(array, &i, &v);
    }
    try {
        driver.Call<void>(id, subsystem, CDispArray{VT_R8, array});
    } catch (...) {
        SafeArrayDestroy(array);
        throw;
    }
    SafeArrayDestroy(array);
    return TRUE;
}
