// The automation side of the SEA function kinds: their dispatch maps,
// members and creation by automation class name.
#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/tree/AutomationArgs.h"

// Each function kind is registered under its own automation class name and class id, so a client
// can create it by that name.
IMPLEMENT_ELEMENT_OLECREATE(CQoClfFunc, "ElemCore.ClfFunc",
                            "{D76C13F0-8D9E-4CE5-8BBD-A95CC2DDB8E9}")
IMPLEMENT_ELEMENT_OLECREATE(CQoDlfFunc, "ElemCore.DlfFunc",
                            "{4F19F6F2-5CB1-4113-B6F9-000A42D652E3}")
IMPLEMENT_ELEMENT_OLECREATE(CQoPowerFunc, "ElemCore.PowerFunc",
                            "{C5D359F4-0983-47D1-8150-A40190F8D645}")
IMPLEMENT_ELEMENT_OLECREATE(CQoCavityFunc, "ElemCore.CavityFunc",
                            "{3920DB1E-1B91-4476-98EC-7A819666804A}")
IMPLEMENT_ELEMENT_OLECREATE(CQoCavity2Func, "ElemCore.Cavity2Func",
                            "{1ADC915D-874C-42F9-8F17-D529C4571817}")

// Each kind's own members follow those of its base; the order of the
// entries fixes their ids.
IMPLEMENT_DISPATCH_MAP(CQoClfFunc, CQoFuncElement, "{4A73D52C-9202-4EF0-BD7D-54DC0D131DC8}") {
    // The entries take ids in this order after CQoFuncElement's members. Subsystem takes a
    // direction, Value takes a band and a direction, and GetSubsystemIndex returns GetIndex of the
    // given name.
    return {
        DispIndexedProperty<&CQoClfFunc::AutoGetSubsystem, &CQoClfFunc::AutoSetSubsystem>(
            "Subsystem"),
        DispIndexedProperty<&CQoClfFunc::AutoGetValue, &CQoClfFunc::AutoSetValue>("Value"),
        DispMethod<&CQoClfFunc::AutoGetSubsystemIndex>("GetSubsystemIndex"),
    };
}

// CQoDlfFunc and CQoPowerFunc each carry a single subsystem, so their property takes no index.
// Their members follow CQoFunc's rather than CQoFuncElement's.
IMPLEMENT_DISPATCH_MAP(CQoDlfFunc, CQoFunc, "{F4802BD6-0FF8-4F83-85B9-CACCE5CDB112}") {
    return {
        DispProperty<&CQoDlfFunc::AutoGetSubsystem, &CQoDlfFunc::AutoSetSubsystem>("Subsystem"),
    };
}

IMPLEMENT_DISPATCH_MAP(CQoPowerFunc, CQoFunc, "{D410E191-6A45-4C76-BBCE-3DD73E280653}") {
    return {
        DispProperty<&CQoPowerFunc::AutoGetSubsystem, &CQoPowerFunc::AutoSetSubsystem>("Subsystem"),
    };
}

// CQoCavityFunc exposes one cavity name and CQoCavity2Func an indexed pair. Both follow
// CQoUnfixVecFunc's members.
IMPLEMENT_DISPATCH_MAP(CQoCavityFunc, CQoUnfixVecFunc, "{2B5D3D9A-8238-407B-8FBD-1F75EDD5E003}") {
    return {
        DispProperty<&CQoCavityFunc::AutoGetCavity, &CQoCavityFunc::AutoSetCavity>("Cavity"),
    };
}

IMPLEMENT_DISPATCH_MAP(CQoCavity2Func, CQoUnfixVecFunc, "{5804328D-1261-4DD3-B83B-5D8F94B3C6D9}") {
    return {
        DispIndexedProperty<&CQoCavity2Func::AutoGetCavity, &CQoCavity2Func::AutoSetCavity>(
            "Cavity"),
    };
}

namespace {

// The bound for the direction argument `k` of the CLF subsystem and value accessors.
constexpr unsigned kDirections = 2;

} // namespace

// ---------------------------------------------------------------------------
// CQoClfFunc

CString CQoClfFunc::AutoGetSubsystem(long k) {
    // The last argument of CheckedIndex follows the position of the checked parameter in the call:
    // 1 for `k` here, and in AutoGetValue 1 for the band and 2 for `k`.
    return GetSubsystem(CheckedIndex(k, kDirections, 1));
}

void CQoClfFunc::AutoSetSubsystem(long k, const CString& name) {
    SetSubsystem(CheckedIndex(k, kDirections, 1), name.GetString());
}

// A function whose storage could not be had holds no values, whatever its
// band count says.

double CQoClfFunc::AutoGetValue(long band, long k) {
    // With m_pValues[0] null the bound passed is zero, so every band index is refused before
    // DataValue could touch storage.
    const unsigned b = CheckedIndex(band, m_pValues[0] ? m_nDataCount : 0u, 1);
    return DataValue(b, CheckedIndex(k, kDirections, 2));
}

void CQoClfFunc::AutoSetValue(long band, long k, double value) {
    const unsigned b = CheckedIndex(band, m_pValues[0] ? m_nDataCount : 0u, 1);
    // DataValue returns a reference here; it is written through only after both indices have
    // passed CheckedIndex.
    DataValue(b, CheckedIndex(k, kDirections, 2)) = value;
}

long CQoClfFunc::AutoGetSubsystemIndex(const CString& name) {
    return GetIndex(name);
}

// ---------------------------------------------------------------------------
// CQoDlfFunc and CQoPowerFunc

CString CQoDlfFunc::AutoGetSubsystem() {
    // The getter reads the field directly, while the setter below goes through SetSubsystem with
    // the name's C string.
    return m_strSubsystem;
}

void CQoDlfFunc::AutoSetSubsystem(const CString& name) {
    SetSubsystem(name.GetString());
}

CString CQoPowerFunc::AutoGetSubsystem() {
    return m_strSubsystem;
}

void CQoPowerFunc::AutoSetSubsystem(const CString& name) {
    SetSubsystem(name.GetString());
}

// ---------------------------------------------------------------------------
// CQoCavityFunc and CQoCavity2Func

CString CQoCavityFunc::AutoGetCavity() {
    return m_strCavity;
}

void CQoCavityFunc::AutoSetCavity(const CString& name) {
    // Unlike the subsystem setters, the cavity name is assigned straight to the field with no
    // further call.
    m_strCavity = name;
}

CString CQoCavity2Func::AutoGetCavity(long k) {
    // The index is bounded by 2, so only the two stored cavity names can be reached.
    return m_strCavity[CheckedIndex(k, 2, 1)];
}

void CQoCavity2Func::AutoSetCavity(long k, const CString& name) {
    m_strCavity[CheckedIndex(k, 2, 1)] = name;
}
