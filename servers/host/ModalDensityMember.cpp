// The model project's extension member "GetModalDensity"(name).
#include <cstdlib>
#include <string>

#include "elemcore/data/CQoData.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/Exceptions.h"
#include "servers/host/HostObjects.h"
#include "servers/host/ModalDensity.h"

// Subsystem resolves the name first. An empty density comes back as a VT_EMPTY variant rather than
// an error. Otherwise the result is a zero-based one-dimensional array of doubles, one per band,
// held by the returned variant.
VARIANT CVibrixModelProject::AutoGetModalDensity(const CString& name) {
    const int s = Subsystem(name); // raises for an unknown name
    const std::vector<double> density = vibrix::ModalDensityOf(*m_pFile->GetModel(), s);
    VARIANT result;
    VariantInit(&result);
    if (density.empty())
        return result;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(density.size()));
    if (!array)
        AfxThrowMemoryException();
    for (LONG b = 0; b < LONG(density.size()); ++b) {
        double v = density[std::size_t(b)];
        SafeArrayPutElement(array, &b, &v);
    }
    result.vt = VT_ARRAY | VT_R8;
    result.parray = array;
    return result;
}

// Hides members from late-bound callers. VIBRIX_HOST_WITHOUT="GetModalDensity,Energy" becomes
// ",GetModalDensity,Energy,", so ",GetModalDensity," matches only a whole name, case-sensitively.
// Only the first requested name is tested, and every id is set to DISPID_UNKNOWN.
HRESULT CVibrixModelProject::OnGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    if (const char* without = std::getenv("VIBRIX_HOST_WITHOUT"); without && names && names[0]) {
        std::size_t n = 0;
        // Counts UTF-16 units up to the terminator for the conversion.
        while (names[0][n])
            ++n;
        const std::string name = AfxUtf16ToString(names[0], n).str();
        const std::string list = std::string(",") + without + ",";
        if (list.find("," + name + ",") != std::string::npos) {
            for (UINT i = 0; ids && i < count; ++i)
                ids[i] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
    }
    return CCmdTarget::OnGetIDsOfNames(names, count, ids);
}
