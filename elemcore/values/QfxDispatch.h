#pragma once
// Calling automation members by name or id (CDispatch with its argument
// list CDispParams), raising automation errors from the data core's own
// members, null-safe reference counting and the application lock.
//
// Error policy of the client side: a member the object does not know, or a
// driver without an object, is not an error (the call does nothing and the
// caller's initial value stands); a member that fails throws
// COleDispatchException (the member's code, description, source, help file,
// help context and status code) or COleException (the failure code,
// RPC_E_DISCONNECTED and the like included), as does a result that does
// not convert to the requested type. Nothing is caught here.
#include <cstdarg>
#include <type_traits>

#include "elemcore/Export.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/automation/COleDispatchDriver.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CString.h"

/// The argument list of one call, filled by the position of each argument
/// in the member's parameter list (0 = first); position i lives in slot
/// cArgs - 1 - i, the order IDispatch::Invoke expects.
///
/// The list owns the strings in its slots (set by SetString, or a BSTR
/// passed through SetArg with VT_BSTR or inside a VT_VARIANT) and frees
/// them when a slot is overwritten or the list goes; objects, arrays and
/// referenced values are the caller's and are never released. Positions
/// outside 0..count-1 are ignored. Build one per call with its final count.
class ELEMCORE_API CDispParams : public DISPPARAMS {
public:
    explicit CDispParams(int count = 0);
    virtual ~CDispParams();
    CDispParams(const CDispParams&) = delete;
    CDispParams& operator=(const CDispParams&) = delete;

    /// 0 frees the strings and the slots; a positive count replaces the
    /// slots by that many VT_EMPTY ones.
    void SetArgCount(int n);
    int GetArgCount() const { return static_cast<int>(cArgs); }
    /// The slot of position `pos`, or null outside the list.
    VARIANT* GetArg(int pos);

    void SetI2(int pos, short value);
    /// VT_I4: the value is cut to 32 bits.
    void SetI4(int pos, long value);
    void SetR8(int pos, double value);
    /// No reference is added; the object must outlive the call.
    void SetDispatch(int pos, IDispatch* dispatch);
    /// VT_INT.
    void SetInt(int pos, int value);
    /// VT_BOOL: -1 for any non-zero value, 0 otherwise.
    void SetBool(int pos, BOOL value);
    /// A new BSTR from UTF-8 text; null gives a null BSTR.
    void SetString(int pos, const char* text);
    /// The "missing" marker of an omitted optional argument.
    void SetMissing(int pos);
    /// The general form: frees a string held in the slot, sets its type to
    /// `vt` and copies the value from `value` by the width `vt` implies (1,
    /// 2, 4 or 8 bytes, a pointer for strings, objects, arrays and every
    /// by-reference type; for VT_VARIANT the whole variant given, type
    /// included). Types without a by-value form copy nothing.
    void SetArg(int pos, VARTYPE vt, const void* value);
    /// Frees the string in the slot, if it holds one, and empties the slot.
    void ClearArg(int pos);
};

// ---------------------------------------------------------------------------
// Typed calls: argument wrappers and result types

/// An automation boolean (VT_BOOL, -1 for any non-zero value, 0 otherwise):
/// BOOL is an int and would go as a 4-byte integer.
struct CDispBool {
    explicit CDispBool(BOOL on) : value(on) {}
    BOOL value;
};

/// A 2-byte integer (VT_I2) where a member's contract fixes one; the value
/// is cut to 16 bits.
struct CDispShort {
    explicit CDispShort(int v) : value(static_cast<short>(v)) {}
    short value;
};

/// `count` omitted optional arguments in a row, each the "missing" marker.
struct CDispMissing {
    explicit CDispMissing(int n = 1) : count(n) {}
    int count;
};

/// A SAFEARRAY of `elementType` (VT_ARRAY | elementType); the array stays
/// the caller's and must outlive the call.
struct CDispArray {
    VARTYPE elementType;
    SAFEARRAY* array;
};

/// Copies of the first `count` of `values` followed by missing markers up
/// to `total` arguments (for members with a fixed number of optional
/// arguments); the caller's values stay the caller's.
struct CDispVariants {
    const VARIANT* values;
    int count;
    int total;
};

/// How each C++ argument of a typed call goes into the argument list:
/// short VT_I2, int and long VT_I4 (cut to 32 bits), double VT_R8, text
/// (const char*, CString) VT_BSTR (null gives a null BSTR), IDispatch*
/// VT_DISPATCH (borrowed, no reference added), and the wrappers above.
/// A C++ bool is refused: say CDispBool.
struct ELEMCORE_API CDispArgs {
    template <class T> static int Count(const T&) { return 1; }
    static int Count(const CDispMissing& missing) { return missing.count; }
    static int Count(const CDispVariants& values) { return values.total; }

    static void Set(CDispParams& list, int& pos, short value) { list.SetI2(pos++, value); }
    static void Set(CDispParams& list, int& pos, int value) { list.SetI4(pos++, value); }
    static void Set(CDispParams& list, int& pos, long value) { list.SetI4(pos++, value); }
    static void Set(CDispParams& list, int& pos, double value) { list.SetR8(pos++, value); }
    static void Set(CDispParams& list, int& pos, const char* text) { list.SetString(pos++, text); }
    static void Set(CDispParams& list, int& pos, const CString& text) {
        list.SetString(pos++, text);
    }
    static void Set(CDispParams& list, int& pos, IDispatch* object) {
        list.SetDispatch(pos++, object);
    }
    static void Set(CDispParams& list, int& pos, CDispBool flag) {
        list.SetBool(pos++, flag.value);
    }
    static void Set(CDispParams& list, int& pos, CDispShort value) {
        list.SetI2(pos++, value.value);
    }
    static void Set(CDispParams& list, int& pos, CDispMissing missing) {
        for (int i = 0; i < missing.count; ++i)
            list.SetMissing(pos++);
    }
    static void Set(CDispParams& list, int& pos, CDispArray array) {
        list.SetArg(pos++, VARTYPE(VT_ARRAY | array.elementType), &array.array);
    }
    static void Set(CDispParams& list, int& pos, const CDispVariants& values);
    static void Set(CDispParams& list, int& pos, bool) = delete;
};

/// What `R` of a typed call stands for: `Value` is what the call returns,
/// `kType` the automation type the result is coerced to. void: no result
/// wanted; short, int, long, double, CString; IDispatch* (the caller owns
/// the reference that comes back; null when the member returned nothing);
/// CDispBool: a BOOL (TRUE or FALSE) from an automation boolean;
/// COleVariant: the result as it comes.
template <class R> struct CDispResult;
template <> struct CDispResult<void> { using Value = void; };
template <class T, VARTYPE vt, class S = T> struct CDispResultOf {
    using Value = T;
    using Stored = S;
    static constexpr VARTYPE kType = vt;
    static S Initial() { return S(); }
};
template <> struct CDispResult<short> : CDispResultOf<short, VT_I2> {};
template <> struct CDispResult<int> : CDispResultOf<int, VT_I4, long> {};
template <> struct CDispResult<long> : CDispResultOf<long, VT_I4> {};
template <> struct CDispResult<double> : CDispResultOf<double, VT_R8> {};
template <> struct CDispResult<CString> : CDispResultOf<CString, VT_BSTR> {};
template <> struct CDispResult<IDispatch*> : CDispResultOf<IDispatch*, VT_DISPATCH> {};
template <> struct CDispResult<CDispBool> : CDispResultOf<BOOL, VT_BOOL> {};
template <> struct CDispResult<COleVariant> {
    using Value = COleVariant;
    using Stored = COleVariant;
    static constexpr VARTYPE kType = VT_VARIANT;
    static COleVariant Initial() { return COleVariant(); }
};

/// Calls members of one automation object. Holds the object's IDispatch
/// (COleDispatchDriver: `m_lpDispatch`, and `m_bAutoRelease` for whether a
/// reference is owned). Lives as long as its owner, usually a proxy.
///
/// Every by-name operation resolves the name with GetDispID at each call.
/// The operations take the argument list (null means none) and, where one
/// applies, a result pointer that keeps the caller's value when nothing is
/// called. Value forms start from 0, "", null or an empty variant and
/// return what the call stored. Result types: I2 short, I4 long (the 32-bit
/// value, sign-extended), R8 and DATE double, BSTR CString, DISPATCH
/// IDispatch* (the caller takes over the reference that came with it; null
/// when the member returned nothing), BOOL BOOL (1 or 0), VARIANT (the
/// caller owns the content).
class ELEMCORE_API CDispatch : public COleDispatchDriver {
public:
    CDispatch() = default;
    /// Takes `dispatch` as it is: no reference is added.
    CDispatch(IDispatch* dispatch, BOOL autoRelease);
    /// Shares the other's object with a reference of its own (auto-release).
    CDispatch(const CDispatch& other);
    /// Adds a reference to the new object, releases the old one if it was
    /// owned, and owns the new one; assigning a driver to itself changes
    /// nothing.
    CDispatch& operator=(const CDispatch& other);
    ~CDispatch() override;

    /// The member's id, or -1 when there is no object or it does not know
    /// the name. Throws COleException when asking fails for another reason
    /// (a server that has gone), so that a dead peer is never silent.
    DISPID GetDispID(const char* name);

    /// Calls member `id` with `flags` and stores the result, coerced to
    /// `resultType` (VT_EMPTY: none wanted, VT_VARIANT: as it comes), in
    /// `*result`, whose type follows the list above (also VT_R4 float,
    /// VT_CY CY, VT_ERROR SCODE, VT_UNKNOWN IUnknown*, VT_UI1 BYTE). Does
    /// nothing without an object or with id -1. Throws as described at the
    /// top of this header; `*result` is untouched then.
    virtual void InvokeDisp(DISPID id, WORD flags, DISPPARAMS* args, VARTYPE resultType,
                            void* result);

    // By id.
    void GetPropertyI2(DISPID id, short* result, DISPPARAMS* args = nullptr);
    void GetPropertyI4(DISPID id, long* result, DISPPARAMS* args = nullptr);
    void GetPropertyR8(DISPID id, double* result, DISPPARAMS* args = nullptr);
    void GetPropertyDate(DISPID id, DATE* result, DISPPARAMS* args = nullptr);
    void GetPropertyString(DISPID id, CString* result, DISPPARAMS* args = nullptr);
    void GetPropertyDispatch(DISPID id, IDispatch** result, DISPPARAMS* args = nullptr);
    void GetPropertyBool(DISPID id, BOOL* result, DISPPARAMS* args = nullptr);
    void GetPropertyVariant(DISPID id, VARIANT* result, DISPPARAMS* args = nullptr);
    /// The value is the last argument of `args`; it goes as the named
    /// argument DISPID_PROPERTYPUT.
    void PutProperty(DISPID id, DISPPARAMS* args);
    void CallMethod(DISPID id, DISPPARAMS* args = nullptr);
    void CallMethodI2(DISPID id, short* result, DISPPARAMS* args = nullptr);
    void CallMethodI4(DISPID id, long* result, DISPPARAMS* args = nullptr);
    void CallMethodR8(DISPID id, double* result, DISPPARAMS* args = nullptr);
    void CallMethodString(DISPID id, CString* result, DISPPARAMS* args = nullptr);
    void CallMethodDispatch(DISPID id, IDispatch** result, DISPPARAMS* args = nullptr);
    void CallMethodBool(DISPID id, BOOL* result, DISPPARAMS* args = nullptr);
    void CallMethodVariant(DISPID id, VARIANT* result, DISPPARAMS* args = nullptr);

    short GetPropertyI2(DISPID id, DISPPARAMS* args = nullptr);
    long GetPropertyI4(DISPID id, DISPPARAMS* args = nullptr);
    double GetPropertyR8(DISPID id, DISPPARAMS* args = nullptr);
    DATE GetPropertyDate(DISPID id, DISPPARAMS* args = nullptr);
    CString GetPropertyString(DISPID id, DISPPARAMS* args = nullptr);
    IDispatch* GetPropertyDispatch(DISPID id, DISPPARAMS* args = nullptr);
    BOOL GetPropertyBool(DISPID id, DISPPARAMS* args = nullptr);
    COleVariant GetPropertyVariant(DISPID id, DISPPARAMS* args = nullptr);
    short CallMethodI2(DISPID id, DISPPARAMS* args = nullptr);
    long CallMethodI4(DISPID id, DISPPARAMS* args = nullptr);
    double CallMethodR8(DISPID id, DISPPARAMS* args = nullptr);
    CString CallMethodString(DISPID id, DISPPARAMS* args = nullptr);
    IDispatch* CallMethodDispatch(DISPID id, DISPPARAMS* args = nullptr);
    BOOL CallMethodBool(DISPID id, DISPPARAMS* args = nullptr);
    COleVariant CallMethodVariant(DISPID id, DISPPARAMS* args = nullptr);

    // By name.
    void GetPropertyI2(const char* name, short* result, DISPPARAMS* args = nullptr);
    void GetPropertyI4(const char* name, long* result, DISPPARAMS* args = nullptr);
    void GetPropertyR8(const char* name, double* result, DISPPARAMS* args = nullptr);
    void GetPropertyDate(const char* name, DATE* result, DISPPARAMS* args = nullptr);
    void GetPropertyString(const char* name, CString* result, DISPPARAMS* args = nullptr);
    void GetPropertyDispatch(const char* name, IDispatch** result, DISPPARAMS* args = nullptr);
    void GetPropertyBool(const char* name, BOOL* result, DISPPARAMS* args = nullptr);
    void GetPropertyVariant(const char* name, VARIANT* result, DISPPARAMS* args = nullptr);
    void PutProperty(const char* name, DISPPARAMS* args);
    void CallMethod(const char* name, DISPPARAMS* args = nullptr);
    void CallMethodI2(const char* name, short* result, DISPPARAMS* args = nullptr);
    void CallMethodI4(const char* name, long* result, DISPPARAMS* args = nullptr);
    void CallMethodR8(const char* name, double* result, DISPPARAMS* args = nullptr);
    void CallMethodString(const char* name, CString* result, DISPPARAMS* args = nullptr);
    void CallMethodDispatch(const char* name, IDispatch** result, DISPPARAMS* args = nullptr);
    void CallMethodBool(const char* name, BOOL* result, DISPPARAMS* args = nullptr);
    void CallMethodVariant(const char* name, VARIANT* result, DISPPARAMS* args = nullptr);

    short GetPropertyI2(const char* name, DISPPARAMS* args = nullptr);
    long GetPropertyI4(const char* name, DISPPARAMS* args = nullptr);
    double GetPropertyR8(const char* name, DISPPARAMS* args = nullptr);
    DATE GetPropertyDate(const char* name, DISPPARAMS* args = nullptr);
    CString GetPropertyString(const char* name, DISPPARAMS* args = nullptr);
    IDispatch* GetPropertyDispatch(const char* name, DISPPARAMS* args = nullptr);
    BOOL GetPropertyBool(const char* name, DISPPARAMS* args = nullptr);
    COleVariant GetPropertyVariant(const char* name, DISPPARAMS* args = nullptr);
    short CallMethodI2(const char* name, DISPPARAMS* args = nullptr);
    long CallMethodI4(const char* name, DISPPARAMS* args = nullptr);
    double CallMethodR8(const char* name, DISPPARAMS* args = nullptr);
    CString CallMethodString(const char* name, DISPPARAMS* args = nullptr);
    IDispatch* CallMethodDispatch(const char* name, DISPPARAMS* args = nullptr);
    BOOL CallMethodBool(const char* name, DISPPARAMS* args = nullptr);
    COleVariant CallMethodVariant(const char* name, DISPPARAMS* args = nullptr);

    // Typed calls: the argument list is built from the C++ arguments (see
    // CDispArgs below for the type each one gets) and the result is coerced
    // to the type `R` stands for (CDispResult below). The member is a
    // dispatch id or a name, resolved with GetDispID at each call. Nothing
    // called and the initial value (0, "", null, empty) returned without an
    // object or for an unknown name; errors are thrown as by InvokeDisp.

    /// Calls method `member` with `args`; `R` = void wants no result.
    template <class R = void, class... Args>
    typename CDispResult<R>::Value Call(DISPID member, const Args&... args) {
        return Typed<R>(member, DISPATCH_METHOD, args...);
    }
    template <class R = void, class... Args>
    typename CDispResult<R>::Value Call(const char* member, const Args&... args) {
        return Typed<R>(GetDispID(member), DISPATCH_METHOD, args...);
    }
    /// Reads property `member`, indexed by `args` when it takes any.
    template <class R, class... Args>
    typename CDispResult<R>::Value Get(DISPID member, const Args&... args) {
        return Typed<R>(member, DISPATCH_PROPERTYGET, args...);
    }
    template <class R, class... Args>
    typename CDispResult<R>::Value Get(const char* member, const Args&... args) {
        return Typed<R>(GetDispID(member), DISPATCH_PROPERTYGET, args...);
    }
    /// Writes property `member`: the last argument is the value (sent as
    /// the named argument DISPID_PROPERTYPUT), those before it the index.
    template <class... Args> void Put(DISPID member, const Args&... indexThenValue) {
        static_assert(sizeof...(Args) > 0, "a put needs its value");
        Typed<void>(member, DISPATCH_PROPERTYPUT, indexThenValue...);
    }
    template <class... Args> void Put(const char* member, const Args&... indexThenValue) {
        static_assert(sizeof...(Args) > 0, "a put needs its value");
        Typed<void>(GetDispID(member), DISPATCH_PROPERTYPUT, indexThenValue...);
    }

private:
    void Dispatch(DISPID id, WORD flags, DISPPARAMS* args, VARTYPE resultType, void* result);

    template <class R, class... Args>
    typename CDispResult<R>::Value Typed(DISPID id, WORD flags, const Args&... args) {
        using Result = CDispResult<R>;
        CDispParams params((CDispArgs::Count(args) + ... + 0));
        [[maybe_unused]] int pos = 0;
        (CDispArgs::Set(params, pos, args), ...);
        DISPPARAMS* list = sizeof...(Args) > 0 ? &params : nullptr;
        if constexpr (std::is_void_v<R>) {
            Dispatch(id, flags, list, VT_EMPTY, nullptr);
        } else {
            typename Result::Stored value = Result::Initial();
            Dispatch(id, flags, list, Result::kType, &value);
            return static_cast<typename Result::Value>(value);
        }
    }
};

/// Raises the automation error of a data-core member: the description is
/// `format` formatted with the further arguments (printf rules), `code` the
/// member's error number, `helpId` the help context. Inside an automation
/// member the caller receives DISP_E_EXCEPTION with them.
[[noreturn]] ELEMCORE_API void QfxThrowOleDispatchException(WORD code, const char* format,
                                                            UINT helpId, ...)
    __attribute__((format(printf, 2, 4)));
/// The same with the format taken from string resource `formatId` (through
/// the resource chain); a resource that cannot be loaded gives an empty
/// description.
[[noreturn]] ELEMCORE_API void QfxThrowOleDispatchException(WORD code, UINT formatId, UINT helpId,
                                                            ...);

/// AddRef or Release and the new count; 0xFFFFFFFF for a null pointer.
ELEMCORE_API ULONG SafeAddRef(IUnknown* object);
ELEMCORE_API ULONG SafeRelease(IUnknown* object);
/// The same through the command target's external count.
ELEMCORE_API ULONG SafeAddRef(CCmdTarget* target);
ELEMCORE_API ULONG SafeRelease(CCmdTarget* target);

/// Empties the two registers of locked objects (strings and objects).
ELEMCORE_API void QfxOleInitLockedList();
/// Increments or decrements the application's automation lock count
/// (AfxOleLockApp). `object` is accepted for the callers' sake and not used.
ELEMCORE_API void QfxOleLockApp(CObject* object);
ELEMCORE_API void QfxOleUnlockApp(CObject* object);
/// Writes both registers to the text file `path`, replacing it whole
/// (AfxSaveBytesSafely); does nothing when it cannot be written.
ELEMCORE_API void QfxOleDumpLockedObject(const char* path);
