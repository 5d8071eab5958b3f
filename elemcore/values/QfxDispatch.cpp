/*
 * Builds and sends automation calls through IDispatch. CDispParams holds an argument array in the
 * reversed order Invoke expects and frees the BSTRs in it. CDispatch turns a member name into a
 * DISPID, invokes it, converts the result to the type the caller asked for, and raises OLE
 * exceptions on failure. The macro-built wrappers give typed property gets, property puts and
 * method calls, by id or by name. The remaining helpers throw formatted dispatch exceptions, count
 * references while accepting null, and keep a register of locked entries that can be written to a
 * file.
 */
#include "elemcore/values/QfxDispatch.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/automation/OleObjectFactory.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Resources.h"
#include "platform/core/SafeSave.h"

// ---------------------------------------------------------------------------
// CDispParams

namespace {

// Gives the number of bytes SetArg copies into a variant's value area. A type not listed gives 0,
// so nothing is copied and the value stays zero; VT_BOOL gives 2, the width of a VARIANT_BOOL.
std::size_t ValueWidth(VARTYPE vt) {
    // The flags are tested first, so VT_I4|VT_BYREF gets a pointer's width rather than 4.
    if (vt & (VT_BYREF | VT_ARRAY))
        return sizeof(void*);
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// Starts empty so that SetArgCount's freeing loop sees no arguments and a null array.
CDispParams::CDispParams(int count) : DISPPARAMS{nullptr, nullptr, 0, 0} {
    SetArgCount(count);
}

CDispParams::~CDispParams() {
    SetArgCount(0);
}

// Discards every argument, freeing the BSTR slots and the array, then makes n new slots; an n of
// zero or less leaves none. Only slots of type VT_BSTR have anything freed.
void CDispParams::SetArgCount(int n) {
    for (UINT i = 0; i < cArgs; ++i)
        if (rgvarg[i].vt == VT_BSTR)
            SysFreeString(rgvarg[i].bstrVal);
    delete[] rgvarg;
    rgvarg = nullptr;
    cArgs = 0;
    if (n > 0) {
        // Value-initialised, so each slot starts as VT_EMPTY with every byte zero.
        rgvarg = new VARIANT[std::size_t(n)]();
        cArgs = static_cast<UINT>(n);
    }
}

// Positions count from the first argument, but rgvarg stores the arguments last to first. With
// cArgs 3, pos 0 is rgvarg[2] and pos 2 is rgvarg[0]; a position out of range gives null.
VARIANT* CDispParams::GetArg(int pos) {
    if (pos < 0 || static_cast<UINT>(pos) >= cArgs)
        return nullptr;
    return &rgvarg[cArgs - 1 - static_cast<UINT>(pos)];
}

void CDispParams::ClearArg(int pos) {
    VARIANT* slot = GetArg(pos);
    if (slot && slot->vt == VT_BSTR) {
        SysFreeString(slot->bstrVal);
        *slot = VARIANT{};
    }
}

// With VT_VARIANT the whole VARIANT is copied into the slot, and the slot then holds whatever that
// variant held. Any other type zeroes the slot, sets vt and copies ValueWidth(vt) bytes from
// value; a null value leaves a typed zero.
void CDispParams::SetArg(int pos, VARTYPE vt, const void* value) {
    VARIANT* slot = GetArg(pos);
    if (!slot)
        return;
    // A BSTR already in the slot is freed here; overwriting it would lose it.
    ClearArg(pos);
    if (vt == VT_VARIANT) {
        if (value)
            std::memcpy(slot, value, sizeof(VARIANT));
        else
            *slot = VARIANT{};
        return;
    }
    *slot = VARIANT{};
    slot->vt = vt;
    if (value)
        std::memcpy(&slot->llVal, value, ValueWidth(vt));
}

void CDispParams::SetI2(int pos, short value) {
    SetArg(pos, VT_I2, &value);
}

void CDispParams::SetI4(int pos, long value) {
    // A VT_I4 is 4 bytes, and SetArg copies only those 4. Narrowing to int32 first makes them the
    // value's bytes whatever the width of long; a value beyond 32 bits is cut by the cast.
    auto v = static_cast<std::int32_t>(value);
    SetArg(pos, VT_I4, &v);
}

void CDispParams::SetR8(int pos, double value) {
    SetArg(pos, VT_R8, &value);
}

void CDispParams::SetDispatch(int pos, IDispatch* dispatch) {
    SetArg(pos, VT_DISPATCH, &dispatch);
}

void CDispParams::SetInt(int pos, int value) {
    SetArg(pos, VT_INT, &value);
}

void CDispParams::SetBool(int pos, BOOL value) {
    // Any nonzero BOOL becomes VARIANT_TRUE.
    VARIANT_BOOL b = value ? VARIANT_TRUE : VARIANT_FALSE;
    SetArg(pos, VT_BOOL, &b);
}

// The position is checked before the string is allocated, so a bad position allocates nothing.
// From then on the slot owns the BSTR, and clearing, resizing or destroying the list frees it;
// null text gives a VT_BSTR whose pointer is null.
void CDispParams::SetString(int pos, const char* text) {
    if (!GetArg(pos))
        return;
    BSTR s = text ? AfxAllocBSTR(text) : nullptr;
    SetArg(pos, VT_BSTR, &s);
}

void CDispParams::SetMissing(int pos) {
    VARIANT missing = AfxMissingArgument();
    SetArg(pos, VT_VARIANT, &missing);
}

// ---------------------------------------------------------------------------
// CDispatch

CDispatch::CDispatch(IDispatch* dispatch, BOOL autoRelease)
    : COleDispatchDriver(dispatch, autoRelease) {}

CDispatch::CDispatch(const CDispatch& other) : COleDispatchDriver(other) {}

CDispatch& CDispatch::operator=(const CDispatch& other) {
    COleDispatchDriver::operator=(other);
    return *this;
}

CDispatch::~CDispatch() = default;

// Converts the UTF-8 name to UTF-16 and asks the server for its id. With no dispatch pointer or no
// name it gives DISPID_UNKNOWN, and InvokeDisp returns at once for that id, so a call by an
// unknown name leaves its result as it was.
DISPID CDispatch::GetDispID(const char* name) {
    if (!m_lpDispatch || !name)
        return DISPID_UNKNOWN;
    std::u16string wide;
    codepage::Utf8ToUtf16Lenient(name, wide);
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_lpDispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr))
        return id;
    // Only an unknown name is the quiet "no such member"; anything else (a
    // server that has gone, a broken connection) must not pass for one.
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
        return DISPID_UNKNOWN;
    AfxThrowOleException(hr);
}

// Does nothing when there is no dispatch pointer or the id is DISPID_UNKNOWN. Otherwise it invokes
// the member, coerces the result to resultType and stores it through result, whose pointee must
// match: long for VT_I4, CString for VT_BSTR, BOOL for VT_BOOL, SCODE for VT_ERROR.
void CDispatch::InvokeDisp(DISPID id, WORD flags, DISPPARAMS* args, VARTYPE resultType,
                           void* result) {
    if (!m_lpDispatch || id == DISPID_UNKNOWN)
        return;
    // Result types outside this list are rejected before the server is called. VT_EMPTY asks for
    // no result, and result may then be null.
    switch (resultType) {
    case VT_EMPTY:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_UI1:
        break;
    default:
        AfxThrowOleException(DISP_E_BADVARTYPE); // a result type this driver cannot store
    }
    if (resultType != VT_EMPTY && !result)
        AfxThrowOleException(E_POINTER);
    // Invoke needs a DISPPARAMS even when there are no arguments.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO info{};
    UINT argErr = 0;
    VARIANT out{};
    HRESULT hr = m_lpDispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, args ? args : &none,
                                      resultType != VT_EMPTY ? &out : nullptr, &info, &argErr);
    if (FAILED(hr)) {
        VariantClear(&out);
        if (hr != DISP_E_EXCEPTION) {
            AfxClearExcepInfo(&info);
            AfxThrowOleException(hr);
        }
        // The server may fill the exception details only when asked, so this must run before any
        // field is read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        COleDispatchException e(AfxBSTRToString(info.bstrDescription), info.dwHelpContext,
                                info.wCode);
        e.m_strSource = AfxBSTRToString(info.bstrSource);
        e.m_strHelpFile = AfxBSTRToString(info.bstrHelpFile);
        e.m_scError = info.scode;
        // The strings have been copied into the exception, so the EXCEPINFO's BSTRs can be freed
        // before the throw.
        AfxClearExcepInfo(&info);
        throw e;
    }
    AfxClearExcepInfo(&info);
    if (resultType == VT_EMPTY)
        return;
    if (resultType != VT_VARIANT) {
        // Converts in place. A VT_I4 of 42 asked for as VT_R8 becomes 42.0, while text that is not
        // a number asked for as VT_I4 fails and throws; VT_VARIANT skips this and keeps the
        // server's type.
        hr = VariantChangeType(&out, &out, 0, resultType);
        if (FAILED(hr)) {
            VariantClear(&out);
            AfxThrowOleException(hr);
        }
    }
    switch (resultType) {
    case VT_I2:
        *static_cast<short*>(result) = out.iVal;
        break;
    case VT_I4:
        *static_cast<long*>(result) = out.lVal;
        break;
    case VT_R4:
        *static_cast<float*>(result) = out.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        *static_cast<double*>(result) = out.dblVal;
        break;
    case VT_CY:
        *static_cast<CY*>(result) = out.cyVal;
        break;
    case VT_ERROR:
        *static_cast<SCODE*>(result) = out.scode;
        break;
    // For VT_DISPATCH and VT_UNKNOWN the caller receives the reference and must release it. For
    // VT_VARIANT the caller owns the variant and must clear it.
    case VT_DISPATCH:
        *static_cast<IDispatch**>(result) = out.pdispVal; // the reference goes with it
        break;
    case VT_UNKNOWN:
        *static_cast<IUnknown**>(result) = out.punkVal;
        break;
    case VT_BSTR:
        *static_cast<CString*>(result) = AfxBSTRToString(out.bstrVal);
        SysFreeString(out.bstrVal);
        break;
    case VT_BOOL:
        *static_cast<BOOL*>(result) = out.boolVal != 0 ? TRUE : FALSE;
        break;
    case VT_UI1:
        *static_cast<BYTE*>(result) = out.bVal;
        break;
    default: // VT_VARIANT
        *static_cast<VARIANT*>(result) = out;
        break;
    }
}

// By IDispatch convention, the value of a property put is the named argument DISPID_PROPERTYPUT,
// and it is rgvarg[0], the highest position given to SetArg. The caller's args are changed to say
// so, and the DISPID is static so its address stays valid for the call.
void CDispatch::Dispatch(DISPID id, WORD flags, DISPPARAMS* args, VARTYPE resultType,
                         void* result) {
    // The value of a put is named; no other call names its arguments.
    static DISPID propertyPut = DISPID_PROPERTYPUT;
    if (args) {
        const bool put = (flags & DISPATCH_PROPERTYPUT) && args->cArgs > 0;
        args->rgdispidNamedArgs = put ? &propertyPut : nullptr;
        args->cNamedArgs = put ? 1 : 0;
    }
    InvokeDisp(id, flags, args, resultType, result);
}

// Fills values.total positions from pos on, moving pos past them. With total 3, count 1 and pos 5,
// position 5 gets a copy of the first value, positions 6 and 7 are marked missing, and pos ends at
// 8; null values marks all of them missing.
void CDispArgs::Set(CDispParams& list, int& pos, const CDispVariants& values) {
    for (int i = 0; i < values.total; ++i) {
        if (i < values.count && values.values) {
            // The list frees the strings it holds: it gets a copy.
            VARIANT copy{};
            VariantCopy(&copy, &values.values[i]);
            list.SetArg(pos++, VT_VARIANT, &copy);
        } else
            list.SetMissing(pos++);
    }
}

// Each use defines the pair taking an id and the pair taking a name; the name is looked up again
// on every call.
#define TROV_BY_ID(Name, Flags, Type, Vt)                                                          \
    void CDispatch::Name(DISPID id, Type* result, DISPPARAMS* args) {                              \
        Dispatch(id, Flags, args, Vt, result);                                                     \
    }                                                                                              \
    void CDispatch::Name(const char* name, Type* result, DISPPARAMS* args) {                       \
        Dispatch(GetDispID(name), Flags, args, Vt, result);                                        \
    }

#define TROV_NO_RESULT(Name, Flags)                                                                \
    void CDispatch::Name(DISPID id, DISPPARAMS* args) {                                            \
        Dispatch(id, Flags, args, VT_EMPTY, nullptr);                                              \
    }                                                                                              \
    void CDispatch::Name(const char* name, DISPPARAMS* args) {                                     \
        Dispatch(GetDispID(name), Flags, args, VT_EMPTY, nullptr);                                 \
    }

// The value forms return what the pointer forms store; a VARIANT result
// comes back as a COleVariant that clears it.
#define TROV_VALUE(Name, Type, Initial)                                                            \
    Type CDispatch::Name(DISPID id, DISPPARAMS* args) {                                            \
        Type value = Initial;                                                                      \
        Name(id, &value, args);                                                                    \
        return value;                                                                              \
    }                                                                                              \
    Type CDispatch::Name(const char* name, DISPPARAMS* args) {                                     \
        Type value = Initial;                                                                      \
        Name(name, &value, args);                                                                  \
        return value;                                                                              \
    }

// Each row fixes the result type the pointer argument must have; GetPropertyString, for example,
// needs a CString*.
TROV_BY_ID(GetPropertyI2, DISPATCH_PROPERTYGET, short, VT_I2)
TROV_BY_ID(GetPropertyI4, DISPATCH_PROPERTYGET, long, VT_I4)
TROV_BY_ID(GetPropertyR8, DISPATCH_PROPERTYGET, double, VT_R8)
TROV_BY_ID(GetPropertyDate, DISPATCH_PROPERTYGET, DATE, VT_DATE)
TROV_BY_ID(GetPropertyString, DISPATCH_PROPERTYGET, CString, VT_BSTR)
TROV_BY_ID(GetPropertyDispatch, DISPATCH_PROPERTYGET, IDispatch*, VT_DISPATCH)
TROV_BY_ID(GetPropertyBool, DISPATCH_PROPERTYGET, BOOL, VT_BOOL)
TROV_BY_ID(GetPropertyVariant, DISPATCH_PROPERTYGET, VARIANT, VT_VARIANT)
TROV_BY_ID(CallMethodI2, DISPATCH_METHOD, short, VT_I2)
TROV_BY_ID(CallMethodI4, DISPATCH_METHOD, long, VT_I4)
TROV_BY_ID(CallMethodR8, DISPATCH_METHOD, double, VT_R8)
TROV_BY_ID(CallMethodString, DISPATCH_METHOD, CString, VT_BSTR)
TROV_BY_ID(CallMethodDispatch, DISPATCH_METHOD, IDispatch*, VT_DISPATCH)
TROV_BY_ID(CallMethodBool, DISPATCH_METHOD, BOOL, VT_BOOL)
TROV_BY_ID(CallMethodVariant, DISPATCH_METHOD, VARIANT, VT_VARIANT)

TROV_VALUE(GetPropertyI2, short, 0)
TROV_VALUE(GetPropertyI4, long, 0)
TROV_VALUE(GetPropertyR8, double, 0)
TROV_VALUE(GetPropertyDate, DATE, 0)
TROV_VALUE(GetPropertyString, CString, CString())
TROV_VALUE(GetPropertyDispatch, IDispatch*, nullptr)
TROV_VALUE(GetPropertyBool, BOOL, FALSE)
TROV_VALUE(CallMethodI2, short, 0)
TROV_VALUE(CallMethodI4, long, 0)
TROV_VALUE(CallMethodR8, double, 0)
TROV_VALUE(CallMethodString, CString, CString())
TROV_VALUE(CallMethodDispatch, IDispatch*, nullptr)
TROV_VALUE(CallMethodBool, BOOL, FALSE)
TROV_VALUE(GetPropertyVariant, COleVariant, COleVariant())
TROV_VALUE(CallMethodVariant, COleVariant, COleVariant())

TROV_NO_RESULT(PutProperty, DISPATCH_PROPERTYPUT)
TROV_NO_RESULT(CallMethod, DISPATCH_METHOD)

// ---------------------------------------------------------------------------
// Errors, references, locks

namespace {

// Function-local statics, built on first use.
std::vector<CString>& LockedStrings() {
    static std::vector<CString> registers;
    return registers;
}

std::vector<CObject*>& LockedObjects() {
    static std::vector<CObject*> registers;
    return registers;
}

} // namespace

// Formats the description from the arguments after helpId; a null format gives an empty
// description. It always throws.
void QfxThrowOleDispatchException(WORD code, const char* format, UINT helpId, ...) {
    CString description;
    if (format) {
        va_list args;
        va_start(args, helpId);
        description.FormatV(format, args);
        va_end(args);
    }
    throw COleDispatchException(description, helpId, code);
}

// If the resource string cannot be loaded, the description is empty and the arguments are not
// read.
void QfxThrowOleDispatchException(WORD code, UINT formatId, UINT helpId, ...) {
    CString format, description;
    if (AfxLoadString(formatId, format)) {
        va_list args;
        va_start(args, helpId);
        description.FormatV(format.GetString(), args);
        va_end(args);
    }
    throw COleDispatchException(description, helpId, code);
}

// Null gives 0xFFFFFFFF, a value set apart from the counts the object returns.
ULONG SafeAddRef(IUnknown* object) {
    return object ? object->AddRef() : 0xFFFFFFFFul;
}

ULONG SafeRelease(IUnknown* object) {
    return object ? object->Release() : 0xFFFFFFFFul;
}

ULONG SafeAddRef(CCmdTarget* target) {
    return target ? static_cast<ULONG>(target->ExternalAddRef()) : 0xFFFFFFFFul;
}

ULONG SafeRelease(CCmdTarget* target) {
    return target ? static_cast<ULONG>(target->ExternalRelease()) : 0xFFFFFFFFul;
}

// Empties both registers without freeing or releasing what they held.
void QfxOleInitLockedList() {
    LockedStrings().clear();
    LockedObjects().clear();
}

// The object is ignored; the lock is counted for the whole application.
void QfxOleLockApp(CObject*) {
    AfxOleLockApp();
}

void QfxOleUnlockApp(CObject*) {
    AfxOleUnlockApp();
}

// Writes both registers as tab-separated index and name lines. Objects that are null or have no
// runtime class are left out, but the index still advances, so each index stays the object's place
// in the register. A null path writes nothing, and a failed write is ignored.
void QfxOleDumpLockedObject(const char* path) {
    if (!path)
        return;
    std::string text = "[g_saLockedObjects]\n[INDEX]\t[CLASS NAME]\n";
    int index = 0;
    for (const CString& s : LockedStrings())
        text += std::to_string(index++) + "\t" + s.str() + "\n";
    text += "\n[g_oaLockedObjects]\n[INDEX]\t[CLASS NAME]\n";
    index = 0;
    for (CObject* object : LockedObjects()) {
        const CRuntimeClass* cls = object ? object->GetRuntimeClass() : nullptr;
        if (cls)
            text += std::to_string(index) + "\t" + cls->m_lpszClassName + "\n";
        ++index;
    }
    try {
        AfxSaveBytesSafely(CString(path), text.data(), text.size());
    } catch (const CException&) {
        // A diagnostic listing that cannot be written is left out, as before.
    }
}
