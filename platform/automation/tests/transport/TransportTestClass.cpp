/*
 * Implements the calculator automation class and the parts it keeps. Calls come in through the
 * dispatch maps, which bind each automation name to a member. The members read or write VARIANTs,
 * and those taking a VARIANT* write their results back through a by-reference argument. Two
 * process-wide counters track how many calculators exist and give each one a serial number; the
 * constructor and destructor keep both. Parts live in their calculator's m_parts and are deleted
 * only by that calculator, in its destructor, DropParts or DropPart, with Forget taking a part out
 * of the list before it is deleted.
 */
#include "platform/automation/tests/transport/TransportTestClass.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/automation/OleObjectFactory.h"
#include "platform/core/Exceptions.h"

namespace {
// Raised by each constructor and lowered by each destructor, so it counts the calculators alive in
// this process; LiveCount reads it.
long g_live = 0;
// Only grows: because of the pre-increment the first calculator gets serial 1, and a serial is
// never reused within the process.
long g_serials = 0;
// GetString hands these out in order, one per call; its check against 3 is tied to the size of
// this table.
const char* const kStrings[] = {"あか", "みどり (green)", "青"};
} // namespace

IMPLEMENT_DYNCREATE(CTransportTestObject, CCmdTarget)
IMPLEMENT_OLECREATE(CTransportTestObject, "TransportTest.Calculator",
                    "{5E0A6C1D-2B7F-4E39-9A84-3C1D0F6B2E57}")

IMPLEMENT_DISPATCH_MAP(CTransportTestObject, CCmdTarget) {
    // The raw-bus test addresses members by number and expects member 10 to be Serial, the tenth
    // entry here, so inserting or reordering entries changes what such clients reach. BOOL is an
    // integer type, so Returning(VT_BOOL) is given where a result should go out as a boolean.
    return {
        DispIndexedProperty<&CTransportTestObject::GetValue>("Value"),
        DispMethod<&CTransportTestObject::Echo>("Echo"),
        DispMethod<&CTransportTestObject::TypeOf>("TypeOf"),
        DispMethod<&CTransportTestObject::IsMissing>("IsMissing").Returning(VT_BOOL),
        DispMethod<&CTransportTestObject::Fail>("Fail"),
        DispMethod<&CTransportTestObject::Deny>("Deny"),
        DispProperty<&CTransportTestObject::GetName, &CTransportTestObject::SetName>("Name"),
        DispMethod<&CTransportTestObject::NewChild>("NewChild"),
        DispMethod<&CTransportTestObject::Self>("Self"),
        DispProperty<&CTransportTestObject::GetSerial>("Serial"),
        DispMethod<&CTransportTestObject::SerialOf>("SerialOf"),
        DispProperty<&CTransportTestObject::GetLiveCount>("LiveCount"),
        DispMethod<&CTransportTestObject::GetString>("GetString").Returning(VT_BOOL),
        DispMethod<&CTransportTestObject::Twice>("Twice"),
        DispMethod<&CTransportTestObject::Sleep>("Sleep"),
        DispProperty<&CTransportTestObject::GetProcessId>("ProcessId"),
        DispMethod<&CTransportTestObject::NewPart>("NewPart"),
        DispMethod<&CTransportTestObject::DropParts>("DropParts"),
        DispMethod<&CTransportTestObject::DropPart>("DropPart"),
        DispMethod<&CTransportTestObject::DropPartByRef>("DropPartByRef"),
        DispProperty<&CTransportTestObject::GetPartCount>("PartCount"),
    };
}

IMPLEMENT_DISPATCH_MAP(CTransportTestPart, CCmdTarget) {
    return {
        DispProperty<&CTransportTestPart::GetNumber>("Number"),
    };
}

CTransportTestObject::CTransportTestObject() : m_serial(++g_serials) {
    ++g_live;
}

CTransportTestObject::~CTransportTestObject() {
    // Parts are deleted here whatever references clients still hold; their empty OnFinalRelease
    // means a client's last release does not delete them.
    for (CTransportTestPart* part : m_parts)
        delete part;
    --g_live;
}

IDispatch* CTransportTestObject::NewPart() {
    // GetIDispatch(TRUE) adds a reference for the caller, but the calculator still owns the part
    // and deletes it regardless of that reference.
    m_parts.push_back(new CTransportTestPart(this));
    return m_parts.back()->GetIDispatch(TRUE);
}

void CTransportTestObject::Forget(CTransportTestPart* part) {
    // Erase-remove drops every entry equal to part without deleting it; a part not in the list
    // leaves the list unchanged.
    m_parts.erase(std::remove(m_parts.begin(), m_parts.end(), part), m_parts.end());
}

void CTransportTestObject::DropParts() {
    std::vector<CTransportTestPart*> parts;
    // Swapping first leaves m_parts empty before any delete, so PartCount reads 0 and the list
    // never points at a freed part.
    parts.swap(m_parts);
    for (CTransportTestPart* part : parts)
        delete part;
}

void CTransportTestObject::DropPart(const VARIANT& value) {
    auto drop = [this](IUnknown* object) {
        // FromIDispatch leads back to the C++ object, and dynamic_cast yields null for anything
        // but a part, such as a calculator; a part that belongs to another calculator is refused
        // as well.
        auto* part = dynamic_cast<CTransportTestPart*>(CCmdTarget::FromIDispatch(object));
        if (!part || part->m_owner != this)
            AfxThrowOleDispatchException(5, "DropPart needs parts of this calculator");
        // Forget comes before delete so the list never holds the freed pointer.
        Forget(part);
        delete part;
    };
    if (value.vt == VT_DISPATCH) {
        drop(value.pdispVal);
        return;
    }
    if (value.vt != (VT_ARRAY | VT_DISPATCH) && value.vt != (VT_ARRAY | VT_VARIANT))
        AfxThrowOleDispatchException(5, "DropPart needs a part or an array of parts");
    // Read in place: a copy would hold references to parts about to go.
    LONG lower = 0, upper = -1;
    // Only the first dimension is read: bounds 1 to 3 give upper - lower = 2, so i runs 0, 1, 2
    // over the flat data; if neither bound is written, the defaults 0 and -1 make the loop run
    // zero times.
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    std::vector<IUnknown*> objects;
    for (LONG i = 0; i <= upper - lower; ++i)
        objects.push_back(value.vt == (VT_ARRAY | VT_DISPATCH)
                              ? static_cast<IDispatch**>(data)[i]
                              : static_cast<VARIANT*>(data)[i].punkVal);
    // The array is unlocked before any part is deleted; a refused element stops the loop with its
    // exception, and the parts before it are already deleted by then.
    SafeArrayUnaccessData(value.parray);
    for (IUnknown* object : objects)
        drop(object);
}

void CTransportTestObject::DropPartByRef(VARIANT* part) {
    if (part->vt != (VT_BYREF | VT_DISPATCH) || !*part->ppdispVal)
        AfxThrowOleDispatchException(5, "DropPartByRef needs a part by reference");
    // A plain VT_DISPATCH copy of the pointer, with no reference added, lets the single-object
    // path of DropPart do the work.
    VARIANT value{};
    value.vt = VT_DISPATCH;
    value.pdispVal = *part->ppdispVal;
    DropPart(value);
}

long CTransportTestObject::LiveCount() {
    return g_live;
}

double CTransportTestObject::GetValue(long band, long row, long col) {
    // Each index lands in its own decimal places: band 1, row 2, col 3 gives 10000 + 200 + 3 + 0.5
    // = 10203.5.
    return band * 10000.0 + row * 100.0 + col + 0.5;
}

COleVariant CTransportTestObject::Echo(const VARIANT& value) {
    COleVariant copy;
    // VariantCopyInd follows a reference and copies the value it points at, so a by-reference
    // argument comes back as a plain value.
    VariantCopyInd(&copy, &value);
    return copy;
}

long CTransportTestObject::TypeOf(const VARIANT& value) {
    // vt is returned whole, with flags such as VT_BYREF included.
    return value.vt;
}

BOOL CTransportTestObject::IsMissing(const VARIANT& value) {
    return AfxIsMissingArgument(value);
}

void CTransportTestObject::Fail(long code, const char* description) {
    // code is cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464.
    COleDispatchException e(description, 4711, static_cast<WORD>(code));
    e.m_strSource = "TransportTest";
    e.m_strHelpFile = "transport.hlp";
    throw e;
}

void CTransportTestObject::Deny() {
    AfxThrowOleException(E_ACCESSDENIED);
}

IDispatch* CTransportTestObject::NewChild() {
    // A new CCmdTarget starts with one reference, so GetIDispatch(FALSE) passes that reference on
    // and the caller owns the child.
    return (new CTransportTestObject)->GetIDispatch(FALSE);
}

IDispatch* CTransportTestObject::Self() {
    // TRUE adds the reference the caller will release, since this object already exists.
    return GetIDispatch(TRUE);
}

long CTransportTestObject::SerialOf(IDispatch* object) {
    auto* other = DYNAMIC_DOWNCAST(CTransportTestObject, CCmdTarget::FromIDispatch(object));
    // DYNAMIC_DOWNCAST yields null for objects of any other class, which gives -1.
    return other ? other->m_serial : -1;
}

BOOL CTransportTestObject::GetString(VARIANT* out) {
    // After three strings it answers FALSE without touching out; m_nextString never resets, so
    // each calculator hands out the table only once.
    if (m_nextString == 3)
        return FALSE;
    BSTR text = AfxAllocBSTR(kStrings[m_nextString++]);
    if (out->vt == (VT_BYREF | VT_BSTR)) {
        // The string the reference held is freed and the new one is handed over; from then on the
        // owner of the reference frees it.
        SysFreeString(*out->pbstrVal);
        *out->pbstrVal = text;
    } else if (out->vt == (VT_BYREF | VT_VARIANT)) {
        VariantClear(out->pvarVal);
        out->pvarVal->vt = VT_BSTR;
        out->pvarVal->bstrVal = text;
    } else {
        // The new string is freed before the throw because nothing else owns it.
        SysFreeString(text);
        AfxThrowOleDispatchException(5, "GetString needs a string by reference");
    }
    return TRUE;
}

void CTransportTestObject::Twice(VARIANT* target) {
    switch (target->vt) {
    case VT_BYREF | VT_I4:
        *target->plVal *= 2;
        break;
    case VT_BYREF | VT_R8:
        *target->pdblVal *= 2;
        break;
    case VT_BYREF | VT_BSTR: {
        CString text = AfxBSTRToString(*target->pbstrVal);
        SysFreeString(*target->pbstrVal);
        *target->pbstrVal = AfxAllocBSTR((text + text).view());
        break;
    }
    case VT_BYREF | VT_DECIMAL:
        // Only the 64-bit low part is doubled and scale and sign are kept: 1.50, stored as 150
        // with scale 2, becomes 300, that is 3.00.
        target->pdecVal->Lo64 *= 2;
        break;
    case VT_BYREF | VT_DISPATCH:
        // The old object's reference is released before the new child takes its place, and the
        // child's single reference now belongs to the caller.
        if (*target->ppdispVal)
            (*target->ppdispVal)->Release();
        *target->ppdispVal = NewChild();
        break;
    case VT_BYREF | VT_ARRAY | VT_I4: {
        SAFEARRAY* old = *target->pparray;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(old, 1, &lower);
        SafeArrayGetUBound(old, 1, &upper);
        // The copy keeps the old lower bound and length: bounds 0..2 holding 1, 2, 3 become 2, 4,
        // 6, and the old array is destroyed once it has been copied.
        SAFEARRAY* doubled = SafeArrayCreateVector(VT_I4, lower, ULONG(upper - lower + 1));
        for (LONG i = lower; i <= upper; ++i) {
            std::int32_t v = 0;
            SafeArrayGetElement(old, &i, &v);
            v *= 2;
            SafeArrayPutElement(doubled, &i, &v);
        }
        SafeArrayDestroy(old);
        *target->pparray = doubled;
        break;
    }
    case VT_BYREF | VT_VARIANT: {
        // Any type may go back: the value becomes its text.
        VARIANT text{};
        // The integer 12, for example, becomes "12" and then "1212"; a value that
        // VariantChangeType cannot turn into text is refused, and the target is left unchanged.
        if (FAILED(VariantChangeType(&text, target->pvarVal, 0, VT_BSTR)))
            AfxThrowOleDispatchException(5, "Twice cannot make text of that");
        CString s = AfxBSTRToString(text.bstrVal);
        VariantClear(&text);
        VariantClear(target->pvarVal);
        target->pvarVal->vt = VT_BSTR;
        target->pvarVal->bstrVal = AfxAllocBSTR((s + s).view());
        break;
    }
    default:
        // Plain values and other reference types are refused.
        AfxThrowOleDispatchException(5, "Twice needs a reference");
    }
}

void CTransportTestObject::Sleep(long milliseconds) {
    // The calling thread blocks for that long; sleep_for returns at once for zero or a negative
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

long CTransportTestObject::GetProcessId() {
    // The id of the process that holds the object, so an object reached through the socket reports
    // the server's id and not the client's.
    return static_cast<long>(getpid());
}
