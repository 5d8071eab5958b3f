// CVibrixDriver's reads of the host's extension member "GetModalDensity".
#include "checker/host/CVibrixDriver.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/Exceptions.h"

BOOL CVibrixDriver::OffersModalDensity() {
    if (!HasProjectFile())
        return FALSE;
    RequireModel();
    return m_model.GetDispID("GetModalDensity") != -1;
}

BOOL CVibrixDriver::GetModalDensity(const char* name, std::vector<double>& out) {
    out.clear();
    if (!OffersModalDensity())
        return FALSE;
    const COleVariant result = m_model.Call<COleVariant>("GetModalDensity", name);
    if (result.vt != (VT_ARRAY | VT_R8) || !result.parray || SafeArrayGetDim(result.parray) != 1)
        return FALSE;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(result.parray, 1, &lower);
    SafeArrayGetUBound(result.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        double value = 0;
        // A band left out would shift every later one.
        if (const HRESULT hr = SafeArrayGetElement(result.parray, &i, &value); FAILED(hr)) {
            out.clear();
            AfxThrowOleException(hr);
        }
        out.push_back(value);
    }
    return TRUE;
}
