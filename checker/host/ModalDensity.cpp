// CVibrixDriver's reads of the host's extension member "GetModalDensity".
#include "checker/host/CVibrixDriver.h"
#include "checker/host/HostProxies.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/Exceptions.h"

BOOL CVibrixDriver::OffersModalDensity() {
    if (!HasProjectFile())
        return FALSE;
    RequireModel();
    // A model without the member answers -1 here, so its absence is found before any call is made.
    return m_model.GetDispID("GetModalDensity") != -1;
}

BOOL CVibrixDriver::GetModalDensity(const char* name, std::vector<double>& out) {
    // Cleared first, so each FALSE, including one for a missing member, leaves out empty.
    out.clear();
    if (!OffersModalDensity())
        return FALSE;
    const COleVariant result = m_model.Call<COleVariant>("GetModalDensity", name);
    return HostDoubleArray(result, out);
}
