/*
 * Forwards each proxy call to a named automation member of the host object reached through
 * GetDriver(). Object answers go to BindResult, which binds them into the caller's out proxy.
 * Answers that are arrays of doubles go through HostDoubleArray, which GetExpEnergyRatio here and
 * the driver's modal-density read share. GetExpPair alone asks for a variant, so it can turn down
 * an answer that is not an object.
 */
#include "checker/host/HostProxies.h"

#include "platform/automation/OleAuto.h"

BOOL CMultiERProxy::GetEnergyRatio(const char* from, const char* to, CQoCOM_Func& out) {
    return BindResult(&out, GetDriver().Call<IDispatch*>("GetEnergyRatio", from, to));
}

BOOL CDAQDataProxy::GetExpPair(const char* kind, const char* subsystem, const char* target,
                               int expNo, CExpPairProxy& out) {
    const COleVariant result =
        GetDriver().Call<COleVariant>("GetExpPair", kind, subsystem, target, expNo);
    // An empty or numeric answer, or a null object, gives FALSE before BindResult is reached, so
    // out stays unbound.
    if (result.vt != VT_DISPATCH || !result.pdispVal)
        return FALSE;
    result.pdispVal->AddRef(); // the variant keeps its own reference
    return BindResult(&out, result.pdispVal);
}

BOOL HostDoubleArray(const COleVariant& result, std::vector<double>& out) {
    out.clear();
    if (result.vt != (VT_ARRAY | VT_R8) || !result.parray || SafeArrayGetDim(result.parray) != 1)
        return FALSE;
    // If the bound queries leave these values unchanged, the loop below runs zero times.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(result.parray, 1, &lower);
    SafeArrayGetUBound(result.parray, 1, &upper);
    // Bounds are inclusive and may start above 0: bounds 1 to 3 read three values into out[0] to
    // out[2].
    for (LONG i = lower; i <= upper; ++i) {
        double value = 0;
        if (const HRESULT hr = SafeArrayGetElement(result.parray, &i, &value); FAILED(hr)) {
            out.clear();
            AfxThrowOleException(hr);
        }
        out.push_back(value);
    }
    return TRUE;
}

BOOL CDAQDataProxy::GetExpEnergyRatio(const char* from, const char* to, std::vector<double>& out) {
    out.clear();
    const COleVariant result = GetDriver().Call<COleVariant>("GetExpEnergyRatio", from, to);
    return HostDoubleArray(result, out);
}

CString CExpEntryProxy::GetSubsystem(int index) {
    return GetDriver().Get<CString>("Subsystem", index);
}

CString CExpPairProxy::GetSubsystem(int index) {
    return GetDriver().Get<CString>("Subsystem", index);
}

BOOL CExpPairProxy::GetEnergy(CQoCOM_VecFunc& out) {
    return BindResult(&out, GetDriver().Get<IDispatch*>("Energy"));
}

BOOL CExpPairProxy::GetEnergyRatioFunc(CQoCOM_VecFunc& out) {
    return BindResult(&out, GetDriver().Get<IDispatch*>("EnergyRatio"));
}

BOOL CExpPairProxy::GetVelocity(CQoCOM_MatFunc& out) {
    return BindResult(&out, GetDriver().Get<IDispatch*>("Velocity"));
}
