#pragma once
// The value types of automation: variants, currency, decimals, strings,
// arrays and the two base interfaces. This header only gives their layout;
// the automation layer adds the functions that create, convert and free them.
#include <cstdint>

#include "platform/core/Types.h"

// The types cross every library boundary (and decide the visibility of the
// templates instantiated with them), so they are all public.
#pragma GCC visibility push(default)

/// Status code of an automation call: negative values are failures.
using HRESULT = std::int32_t;
using SCODE = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Failures of name lookup, invocation and conversion.
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_UNKNOWNLCID = static_cast<HRESULT>(0x8002000Cu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
constexpr HRESULT DISP_E_BADCALLEE = static_cast<HRESULT>(0x80020010u);
constexpr HRESULT DISP_E_NOTACOLLECTION = static_cast<HRESULT>(0x80020011u);

// Failures of the connection to another process.
constexpr HRESULT RPC_E_CALL_REJECTED = static_cast<HRESULT>(0x80010001u);
constexpr HRESULT RPC_E_SERVER_DIED = static_cast<HRESULT>(0x80010007u);
constexpr HRESULT RPC_E_SERVERFAULT = static_cast<HRESULT>(0x80010105u);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);
constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011Fu);

// Failures of object creation by class.
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_APPNOTFOUND = static_cast<HRESULT>(0x800401F5u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005u);

/// The standard errors of a property written although it is read-only, or
/// read although it is write-only (they travel as the status code of a
/// DISP_E_EXCEPTION).
constexpr HRESULT CTL_E_SETNOTSUPPORTED = static_cast<HRESULT>(0x800A017Fu);
constexpr HRESULT CTL_E_GETNOTSUPPORTED = static_cast<HRESULT>(0x800A018Au);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

/// A 128-bit interface or class identifier.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

/// The null identifier; `Invoke` and `GetIDsOfNames` are always called with it.
inline constexpr GUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID GUID_NULL = IID_NULL;

/// One UTF-16 code unit of automation text.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

/// Locale of a call. This platform formats and parses in the C locale
/// whatever is passed; the value travels only so that calls look as clients
/// expect.
using LCID = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

/// Automation string: UTF-16 text, null-terminated, freed only by the
/// automation layer that allocated it. Null stands for the empty string.
using BSTR = char16_t*;

/// Automation boolean: VARIANT_TRUE (all bits set) or VARIANT_FALSE.
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

/// Automation date: days since 30 December 1899, the fraction being the time of day.
using DATE = double;

/// Automation currency: a 64-bit integer amount scaled by 10000.
union CY {
    LONGLONG int64;
};
static_assert(sizeof(CY) == 8);

/// A 96-bit unsigned integer with a decimal scale (0..28) and a sign byte
/// (0x80 negative), 16 bytes as automation lays it out.
struct DECIMAL {
    WORD wReserved;
    BYTE scale;
    BYTE sign;
    DWORD Hi32;
    ULONGLONG Lo64;
};
static_assert(sizeof(DECIMAL) == 16);

struct SAFEARRAYBOUND {
    DWORD cElements;
    std::int32_t lLbound;
};

/// An automation array; the descriptor is followed by `cDims` bounds in
/// memory (the first one is declared here). Created and destroyed only by the
/// automation layer.
struct SAFEARRAY {
    WORD cDims;
    WORD fFeatures;
    DWORD cbElements;
    DWORD cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// Feature bits of SAFEARRAY::fFeatures.
constexpr WORD FADF_AUTO = 0x0001;
constexpr WORD FADF_STATIC = 0x0002;
constexpr WORD FADF_EMBEDDED = 0x0004;
constexpr WORD FADF_FIXEDSIZE = 0x0010;
constexpr WORD FADF_RECORD = 0x0020;
constexpr WORD FADF_HAVEIID = 0x0040;
constexpr WORD FADF_HAVEVARTYPE = 0x0080; ///< the element type is kept with the array
constexpr WORD FADF_BSTR = 0x0100;
constexpr WORD FADF_UNKNOWN = 0x0200;
constexpr WORD FADF_DISPATCH = 0x0400;
constexpr WORD FADF_VARIANT = 0x0800;

/// Base of every automation interface. The object lives while references
/// are held; it is never deleted through this interface, only released.
class IUnknown {
public:
    /// Stores a referenced interface of the kind `iid` in `*object` and
    /// returns S_OK, or stores null and returns E_NOINTERFACE.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    /// Both return the new reference count, for diagnostics only.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;

/// Identifier of an automation member (or of a named argument).
using DISPID = std::int32_t;
using MEMBERID = DISPID;

constexpr DISPID DISPID_UNKNOWN = -1;     ///< a name the object does not know
constexpr DISPID DISPID_VALUE = 0;        ///< the default member
constexpr DISPID DISPID_PROPERTYPUT = -3; ///< names the value argument of a put
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;
constexpr DISPID DISPID_CONSTRUCTOR = -6;
constexpr DISPID DISPID_DESTRUCTOR = -7;
constexpr DISPID DISPID_COLLECT = -8;

// Kinds of call (flags of `IDispatch::Invoke`).
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

/// The interface through which members are called by name.
///
/// `Invoke` is the one call that crosses a process boundary: a proxy of a
/// remote object implements this interface by sending the id, the flags and
/// the DISPPARAMS across and bringing the result, the EXCEPINFO and the
/// argument-error index back. Everything an object offers goes through it;
/// there is no type information on this platform.
class IDispatch : public IUnknown {
public:
    /// Resolves `names[0]` (a member) and `names[1..count-1]` (its parameter
    /// names) into `ids`; `iid` must be IID_NULL. Names compare without
    /// regard to the case of ASCII letters. An unknown name gets
    /// DISPID_UNKNOWN and the result is DISP_E_UNKNOWNNAME (the other ids
    /// are still filled).
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* ids) = 0;
    /// Calls member `id`. `params` holds the arguments last-first (see
    /// DISPPARAMS). `result` may be null when the caller wants none; when
    /// given, the caller passes it empty (VT_EMPTY) and owns what comes back.
    /// `excepInfo` may be null; on DISP_E_EXCEPTION it receives the error
    /// and the caller frees its strings. `argErr` may be null; on
    /// DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW and DISP_E_PARAMNOTFOUND it
    /// receives the index into `params->rgvarg` of the offending argument.
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// The kind of value a VARIANT holds: one base type, optionally combined
/// with VT_ARRAY (a SAFEARRAY of it) or VT_BYREF (a pointer to it).
using VARTYPE = WORD;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF,
};

/// A tagged automation value, 16 bytes: the type, three reserved words and
/// eight bytes of value. The archive keeps exactly these bytes, so the layout
/// must not change. A VARIANT that holds a BSTR, an interface, an array or a
/// reference does not own it by itself; whoever filled it frees it through
/// the automation layer. `VARIANT{}` is VT_EMPTY with all bytes zero.
///
/// A DECIMAL does not fit in the eight value bytes; it travels by reference
/// (VT_DECIMAL | VT_BYREF, `pdecVal`).
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal; // first, so that value-initialisation clears all eight bytes
        ULONGLONG ullVal;
        std::int32_t lVal;
        DWORD ulVal;
        int intVal;
        UINT uintVal;
        std::int16_t iVal;
        WORD uiVal;
        char cVal;
        BYTE bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        DECIMAL* pdecVal;
        char* pcVal;
        WORD* puiVal;
        DWORD* pulVal;
        ULONGLONG* pullVal;
        int* pintVal;
        UINT* puintVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16, "the archive stores a VARIANT as its 16 bytes");
static_assert(offsetof(VARIANT, llVal) == 8);

using VARIANTARG = VARIANT;

/// The arguments of one `IDispatch::Invoke`, as OLE lays them out.
///
/// `rgvarg` holds `cArgs` arguments in reverse order: the last argument of
/// the member's parameter list is `rgvarg[0]`, the first is
/// `rgvarg[cArgs - 1]`. The first `cNamedArgs` slots are the named
/// arguments, `rgdispidNamedArgs[i]` naming `rgvarg[i]`; the only name this
/// system uses is DISPID_PROPERTYPUT, which marks the value of a property
/// put (so a put of an indexed property passes the indices by position and
/// the value in `rgvarg[0]`). An omitted optional argument is passed as
/// VT_ERROR holding DISP_E_PARAMNOTFOUND. The caller owns the arguments;
/// the callee only reads them, except through by-reference arguments.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

/// What an automation member reports when it raises an error
/// (DISP_E_EXCEPTION). Either `wCode` (an error number of the member's own)
/// or `scode` (a status code) is non-zero, not both. The strings belong to
/// the receiver, who frees them with SysFreeString. `pfnDeferredFillIn`,
/// when set, fills the record in later; the receiver calls it first.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

#pragma GCC visibility pop
