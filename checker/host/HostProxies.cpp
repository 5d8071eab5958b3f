#include "checker/host/HostProxies.h"

#include "platform/automation/OleAuto.h"

BOOL CMultiERProxy::GetEnergyRatio(const char* from, const char* to, CQoCOM_Func& out) {
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetString(0, from);
    args.SetString(1, to);
    IDispatch* result = nullptr;
    driver.CallMethodDispatch("GetEnergyRatio", &result, &args);
    return BindResult(&out, result);
}

BOOL CDAQDataProxy::GetExpPair(const char* kind, const char* subsystem, const char* target,
                               int expNo, CExpPairProxy& out) {
    CDispatch driver = GetDriver();
    CDispParams args(4);
    args.SetString(0, kind);
    args.SetString(1, subsystem);
    args.SetString(2, target);
    args.SetI4(3, expNo);
    COleVariant result;
    driver.CallMethodVariant("GetExpPair", &result, &args);
    if (result.vt != VT_DISPATCH || !result.pdispVal)
        return FALSE;
    result.pdispVal->AddRef(); // the variant keeps its own reference
    return BindResult(&out, result.pdispVal);
}

BOOL CDAQDataProxy::GetExpEnergyRatio(const char* from, const char* to, std::vector<double>& out) {
    out.clear();
    CDispatch driver = GetDriver();
    CDispParams args(2);
    args.SetString(0, from);
    args.SetString(1, to);
    COleVariant result;
    driver.CallMethodVariant("GetExpEnergyRatio", &result, &args);
    if (result.vt != (VT_ARRAY | VT_R8) || !result.parray || SafeArrayGetDim(result.parray) != 1)
        return FALSE;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(result.parray, 1, &lower);
    SafeArrayGetUBound(result.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        double value = 0;
        // Skipping an element would move every later band to the wrong
        // index; the read ends instead.
        if (const HRESULT hr = SafeArrayGetElement(result.parray, &i, &value); FAILED(hr)) {
            out.clear();
            AfxThrowOleException(hr);
        }
        out.push_back(value);
    }
    return TRUE;
}

namespace {

CString IndexedText(CDispatch driver, const char* member, int index) {
    CDispParams args(1);
    args.SetI4(0, index);
    CString text;
    driver.GetPropertyString(member, &text, &args);
    return text;
}

} // namespace

CString CExpEntryProxy::GetSubsystem(int index) {
    return IndexedText(GetDriver(), "Subsystem", index);
}

CString CExpPairProxy::GetSubsystem(int index) {
    return IndexedText(GetDriver(), "Subsystem", index);
}

BOOL CExpPairProxy::GetEnergy(CQoCOM_VecFunc& out) {
    IDispatch* result = nullptr;
    GetDriver().GetPropertyDispatch("Energy", &result);
    return BindResult(&out, result);
}

BOOL CExpPairProxy::GetEnergyRatioFunc(CQoCOM_VecFunc& out) {
    IDispatch* result = nullptr;
    GetDriver().GetPropertyDispatch("EnergyRatio", &result);
    return BindResult(&out, result);
}

BOOL CExpPairProxy::GetVelocity(CQoCOM_MatFunc& out) {
    IDispatch* result = nullptr;
    GetDriver().GetPropertyDispatch("Velocity", &result);
    return BindResult(&out, result);
}
