#pragma once
// The server side of automation: the table of members through which an
// object derived from CCmdTarget is called by IDispatch.
//
// A class declares its table in its header with DECLARE_DISPATCH_MAP() and
// fills it in its .cpp, one entry per member, in the order that fixes the
// members' ids:
//
//     IMPLEMENT_DISPATCH_MAP(CMElement, CCmdTarget, "{0F278657-3C53-4576-A314-116E8D92E4C3}") {
//         return {
//             DispProperty<&CMElement::AutoGetName, &CMElement::AutoSetName>("Name"),
//             DispProperty<&CMElement::AutoGetParent>("Parent"),  // read only
//             DispMethod<&CMElement::AutoFindOneName>("FindOneName"),
//             DispMethod<&CMElement::AutoRemove>("Remove").Returning(VT_BOOL),
//             DispIndexedProperty<&CList::AutoGetItem, &CList::AutoSetItem>("Item"),
//             DispMethod<&CExcel::Run>("Run").WithId(0x103),  // fixed id
//         };
//     }
//
// (the third argument, the class's dispatch interface id, may be left out).
//
// Ids: the members of the base class's table come first, then the class's
// own; a member's id is its 1-based position in that combined order unless
// the entry gives a fixed id (WithId), which peers that call by fixed ids
// need. Members with fixed ids still take up their position. Ids must be
// unique; CDispatchMap::Verify tells (a class's tests call it). An entry
// whose name repeats a base member's name (ASCII case ignored) replaces that
// member and keeps its position and id.
//
// Parameter and result types are read off the member-function pointer.
// Arguments arrive as VARIANTs and are converted by VariantChangeType to the
// parameter type:
//   bool, char, unsigned char, short, unsigned short, int, unsigned, long,
//   unsigned long (both with the 32-bit range of VT_I4 and VT_UI4), long
//   long, unsigned long long, float, double; CString or const CString& or
//   const char*
//   (UTF-8; valid for the call only); IDispatch* and IUnknown* (borrowed
//   for the call: AddRef to keep them; VT_EMPTY gives null);
//   const VARIANT&, VARIANT&, const VARIANT*, VARIANT* (the argument
//   exactly as sent, references included); std::optional<T> of the above
//   scalar and text types.
// Trailing parameters of a VARIANT type or std::optional may be omitted by
// the caller: an omitted VARIANT parameter receives the "missing" marker
// (VT_ERROR holding DISP_E_PARAMNOTFOUND, see AfxIsMissingArgument) and an
// omitted std::optional is empty; a marker sent explicitly counts as
// omitted. Other parameters are required (DISP_E_BADPARAMCOUNT when too few
// or too many arguments come, DISP_E_PARAMNOTFOUND for a marker).
// Conversion failures return DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with
// the argument-error index set; the member is not called then.
//
// Results: void (no result), the scalar types above (int and long as VT_I4,
// bool as VT_BOOL), CString and const char* (VT_BSTR), IDispatch* and
// IUnknown* (the caller takes over the reference the member returns, so a
// member hands out `GetIDispatch(TRUE)` for an object that lives on, or
// `GetIDispatch(FALSE)` of a new object whose initial count the client
// takes), VARIANT or COleVariant (the caller takes over the content).
// `Returning(vt)` coerces the result to `vt` (BOOL members declared int
// return `Returning(VT_BOOL)`, dates `Returning(VT_DATE)`).
//
// Kinds and call flags: a method answers DISPATCH_METHOD and
// DISPATCH_PROPERTYGET; a property's getter answers the same flags and its
// setter DISPATCH_PROPERTYPUT and DISPATCH_PROPERTYPUTREF, the value being
// the argument named DISPID_PROPERTYPUT (or rgvarg[0] when the caller names
// none) and passed as the setter's last parameter; the getter's parameters
// are the indices of an indexed property (or a plain property's optional
// arguments) and the setter takes the same before the value. Results of
// puts are discarded. Writing a property without setter raises the
// standard error CTL_E_SETNOTSUPPORTED, reading one without getter
// CTL_E_GETNOTSUPPORTED (both as DISP_E_EXCEPTION). A member raises its
// own errors by throwing COleDispatchException (code, description, source,
// help context) or COleException (status code); Invoke turns them into
// DISP_E_EXCEPTION with the EXCEPINFO filled in. Nothing is thrown out of
// IDispatch::Invoke.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/automation/Guid.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CString.h"

class CCmdTarget;

/// One call as a member's thunk sees it.
struct DispCall {
    DISPPARAMS* params; ///< never null
    VARIANT* result;    ///< never null; VT_EMPTY on entry
    UINT* argErr;       ///< never null
    WORD flags;
    UINT positional; ///< number of arguments passed by position
    VARIANT* value;  ///< the value of a put; null for other calls
    UINT valueIndex; ///< index of `value` in rgvarg

    /// The argument at 0-based position `pos` of the parameter list, or
    /// null when the caller passed fewer.
    VARIANT* Arg(UINT pos) const {
        return pos < positional ? &params->rgvarg[params->cArgs - 1 - pos] : nullptr;
    }
    UINT IndexOf(UINT pos) const { return params->cArgs - 1 - pos; }
};

/// Calls one member of `target` (whose class is the member's class or
/// derived from it) and stores its result in `call.result`.
using DispThunk = HRESULT (*)(CCmdTarget& target, DispCall& call);

enum class DispKind : BYTE { method, property, indexedProperty };

/// One member of a dispatch map. Built by DispMethod, DispProperty and
/// DispIndexedProperty; all fields are constants of the program.
struct DispEntry {
    const char* name;
    DispKind kind;
    DispThunk get; ///< the method, or the property's getter; null when write-only
    DispThunk put; ///< the property's setter; null for methods and read-only properties
    bool hasFixedId = false;
    DISPID fixedId = DISPID_UNKNOWN;
    VARTYPE resultType = VT_EMPTY; ///< VT_EMPTY: the natural type of the result

    /// The same member under the fixed id `id` instead of its position.
    constexpr DispEntry WithId(DISPID id) const {
        DispEntry e = *this;
        e.hasFixedId = true;
        e.fixedId = id;
        return e;
    }
    /// The same member with its result coerced to `vt`.
    constexpr DispEntry Returning(VARTYPE vt) const {
        DispEntry e = *this;
        e.resultType = vt;
        return e;
    }
};

/// The dispatch interface id a table may carry: none, or the id given as
/// text, read at compile time (malformed text does not compile).
struct DispIid {
    bool has = false;
    IID iid{};
    constexpr DispIid() = default;
    consteval DispIid(const char* text) : has(true), iid(GuidFromText(text)) {} // NOLINT
};

/// The member table of one class, chained to its base class's table.
/// Tables are static objects made by IMPLEMENT_DISPATCH_MAP on first use;
/// the combined table (base members first) is built on first lookup.
class PLATFORM_API CDispatchMap {
public:
    using BaseGetter = const CDispatchMap& (*)();

    /// `base` null for the root table; `iid` the class's own dispatch
    /// interface id, if it has one.
    CDispatchMap(BaseGetter base, DispIid iid, std::vector<DispEntry> entries);
    ~CDispatchMap();
    CDispatchMap(const CDispatchMap&) = delete;
    CDispatchMap& operator=(const CDispatchMap&) = delete;

    /// The member named `name` (ASCII letters compared without case) and its
    /// id in `*id`; null (and DISPID_UNKNOWN) when there is none.
    const DispEntry* FindName(std::string_view name, DISPID* id = nullptr) const;
    /// The member with id `id`, or null.
    const DispEntry* FindId(DISPID id) const;
    /// Number of members, base classes' included.
    int GetCount() const;
    /// Member `index` (0-based, combined order) and its id.
    const DispEntry& GetEntry(int index, DISPID* id = nullptr) const;
    /// TRUE when `iid` is the interface id of this table or of a base table.
    BOOL Supports(REFIID iid) const;
    /// "" when every id and name is unique; otherwise a description of the
    /// first clash. Meant for the tests of the classes that declare tables.
    CString Verify() const;

private:
    struct Table;
    const Table& Resolved() const;

    BaseGetter m_base;
    DispIid m_iid;
    std::vector<DispEntry> m_entries;
    mutable std::once_flag m_once;
    mutable std::unique_ptr<Table> m_table;
};

/// In the class body: declares the class's table.
#define DECLARE_DISPATCH_MAP()                                                                     \
public:                                                                                            \
    static const CDispatchMap& GetThisDispatchMap();                                               \
    const CDispatchMap* GetDispatchMap() const override;                                           \
    static std::vector<DispEntry> GetDispatchEntries();

/// In the .cpp: the table of `theClass`, chained to `baseClass`'s; an
/// optional third argument gives the dispatch interface id as text. The
/// macro is followed by the body of GetDispatchEntries, which returns the
/// class's own entries in order.
#define IMPLEMENT_DISPATCH_MAP(theClass, baseClass, ...)                                           \
    const CDispatchMap* theClass::GetDispatchMap() const {                                         \
        return &theClass::GetThisDispatchMap();                                                    \
    }                                                                                              \
    const CDispatchMap& theClass::GetThisDispatchMap() {                                           \
        static const CDispatchMap map(&baseClass::GetThisDispatchMap, DispIid{__VA_ARGS__},        \
                                      theClass::GetDispatchEntries());                             \
        return map;                                                                                \
    }                                                                                              \
    std::vector<DispEntry> theClass::GetDispatchEntries()

// ---------------------------------------------------------------------------
// How entries call members. Nothing below is meant to be used directly.

namespace disp_detail {

template <class T> inline constexpr bool kAlwaysFalse = false;

template <class T> struct ScalarVt;
template <> struct ScalarVt<bool> { static constexpr VARTYPE vt = VT_BOOL; };
template <> struct ScalarVt<char> { static constexpr VARTYPE vt = VT_I1; };
template <> struct ScalarVt<signed char> { static constexpr VARTYPE vt = VT_I1; };
template <> struct ScalarVt<unsigned char> { static constexpr VARTYPE vt = VT_UI1; };
template <> struct ScalarVt<short> { static constexpr VARTYPE vt = VT_I2; };
template <> struct ScalarVt<unsigned short> { static constexpr VARTYPE vt = VT_UI2; };
template <> struct ScalarVt<int> { static constexpr VARTYPE vt = VT_I4; };
template <> struct ScalarVt<unsigned int> { static constexpr VARTYPE vt = VT_UI4; };
template <> struct ScalarVt<long> { static constexpr VARTYPE vt = VT_I4; };
template <> struct ScalarVt<unsigned long> { static constexpr VARTYPE vt = VT_UI4; };
template <> struct ScalarVt<long long> { static constexpr VARTYPE vt = VT_I8; };
template <> struct ScalarVt<unsigned long long> { static constexpr VARTYPE vt = VT_UI8; };
template <> struct ScalarVt<float> { static constexpr VARTYPE vt = VT_R4; };
template <> struct ScalarVt<double> { static constexpr VARTYPE vt = VT_R8; };

template <class T> T ReadScalar(const VARIANT& v) {
    if constexpr (std::is_same_v<T, bool>)
        return v.boolVal != 0;
    else if constexpr (std::is_same_v<T, float>)
        return v.fltVal;
    else if constexpr (std::is_same_v<T, double>)
        return v.dblVal;
    else if constexpr (ScalarVt<T>::vt == VT_I1 || ScalarVt<T>::vt == VT_UI1)
        return static_cast<T>(v.bVal);
    else if constexpr (ScalarVt<T>::vt == VT_I2)
        return static_cast<T>(v.iVal);
    else if constexpr (ScalarVt<T>::vt == VT_UI2)
        return static_cast<T>(v.uiVal);
    else if constexpr (ScalarVt<T>::vt == VT_I4)
        return static_cast<T>(v.lVal);
    else if constexpr (ScalarVt<T>::vt == VT_UI4)
        return static_cast<T>(v.ulVal);
    else if constexpr (ScalarVt<T>::vt == VT_I8)
        return static_cast<T>(v.llVal);
    else
        return static_cast<T>(v.ullVal);
}

template <class P>
concept ScalarParam = std::is_arithmetic_v<std::remove_cvref_t<P>> &&
    (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>);
template <class P>
concept StringParam = std::is_same_v<std::remove_cvref_t<P>, CString> &&
    (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>);
template <class P>
concept VariantParam =
    std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<P>>>, VARIANT> &&
    (std::is_reference_v<P> || std::is_pointer_v<P>);

template <class P> struct Arg {
    static_assert(kAlwaysFalse<P>, "this parameter type cannot be called by automation");
};

template <ScalarParam P> struct Arg<P> {
    using T = std::remove_cvref_t<P>;
    static constexpr bool optional = false;
    T value{};
    HRESULT Load(const VARIANT* v) {
        VARIANT converted{};
        HRESULT hr = VariantChangeType(&converted, v, 0, ScalarVt<T>::vt);
        if (FAILED(hr))
            return hr;
        value = ReadScalar<T>(converted);
        return S_OK;
    }
    T Get() { return value; }
};

template <StringParam P> struct Arg<P> {
    static constexpr bool optional = false;
    CString value;
    HRESULT Load(const VARIANT* v) {
        VARIANT converted{};
        HRESULT hr = VariantChangeType(&converted, v, 0, VT_BSTR);
        if (FAILED(hr))
            return hr;
        value = AfxBSTRToString(converted.bstrVal);
        VariantClear(&converted);
        return S_OK;
    }
    const CString& Get() { return value; }
};

template <> struct Arg<const char*> : Arg<CString> {
    const char* Get() { return value.GetString(); }
};

template <class I> struct InterfaceArg {
    static constexpr bool optional = false;
    VARIANT held{};
    InterfaceArg() = default;
    InterfaceArg(const InterfaceArg&) = delete;
    InterfaceArg& operator=(const InterfaceArg&) = delete;
    ~InterfaceArg() { VariantClear(&held); }
    HRESULT Load(const VARIANT* v) {
        return VariantChangeType(&held, v, 0,
                                 std::is_same_v<I, IDispatch> ? VT_DISPATCH : VT_UNKNOWN);
    }
    I* Get() {
        if constexpr (std::is_same_v<I, IDispatch>)
            return held.pdispVal;
        else
            return held.punkVal;
    }
};
template <> struct Arg<IDispatch*> : InterfaceArg<IDispatch> {};
template <> struct Arg<IUnknown*> : InterfaceArg<IUnknown> {};

template <VariantParam P> struct Arg<P> {
    static constexpr bool optional = true;
    VARIANT missing = AfxMissingArgument();
    VARIANT* slot = &missing;
    Arg() = default;
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    HRESULT Load(VARIANT* v) {
        slot = v;
        return S_OK;
    }
    P Get() {
        if constexpr (std::is_pointer_v<P>)
            return slot;
        else
            return *slot;
    }
};

template <class T> struct Arg<std::optional<T>> {
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, CString>,
                  "optional parameters hold a number or a text (objects come as VARIANTs)");
    static constexpr bool optional = true;
    std::optional<T> value;
    HRESULT Load(const VARIANT* v) {
        if (AfxIsMissingArgument(*v))
            return S_OK;
        Arg<T> inner;
        HRESULT hr = inner.Load(v);
        if (SUCCEEDED(hr))
            value = inner.Get();
        return hr;
    }
    std::optional<T> Get() { return value; }
};
template <class T> struct Arg<const std::optional<T>&> : Arg<std::optional<T>> {};

template <class A> HRESULT LoadArg(A& arg, VARIANT* slot, UINT index, UINT* argErr) {
    if (!slot)
        return S_OK; // omitted; only optional parameters get here
    HRESULT hr;
    if (!A::optional && AfxIsMissingArgument(*slot))
        hr = DISP_E_PARAMNOTFOUND;
    else
        hr = arg.Load(slot);
    if (FAILED(hr))
        *argErr = index;
    return hr;
}

template <class R> HRESULT StoreResult(VARIANT* out, R&& r) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, bool>) {
        out->vt = VT_BOOL;
        out->boolVal = r ? VARIANT_TRUE : VARIANT_FALSE;
    } else if constexpr (std::is_arithmetic_v<T>) {
        constexpr VARTYPE vt = ScalarVt<T>::vt;
        if constexpr (std::is_same_v<T, long>) {
            if (r < -2147483648L || r > 2147483647L)
                return DISP_E_OVERFLOW;
        } else if constexpr (std::is_same_v<T, unsigned long>) {
            if (r > 0xFFFFFFFFul)
                return DISP_E_OVERFLOW;
        }
        out->vt = vt;
        if constexpr (std::is_same_v<T, float>)
            out->fltVal = r;
        else if constexpr (std::is_same_v<T, double>)
            out->dblVal = r;
        else if constexpr (vt == VT_I1 || vt == VT_UI1)
            out->bVal = static_cast<BYTE>(r);
        else if constexpr (vt == VT_I2 || vt == VT_UI2)
            out->uiVal = static_cast<WORD>(r);
        else if constexpr (vt == VT_I4 || vt == VT_UI4)
            out->ulVal = static_cast<DWORD>(r);
        else
            out->ullVal = static_cast<ULONGLONG>(r);
    } else if constexpr (std::is_same_v<T, CString>) {
        out->vt = VT_BSTR;
        out->bstrVal = AfxAllocBSTR(r.view());
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        out->vt = VT_BSTR;
        out->bstrVal = r ? AfxAllocBSTR(r) : nullptr;
    } else if constexpr (std::is_same_v<T, IDispatch*>) {
        out->vt = VT_DISPATCH;
        out->pdispVal = r;
    } else if constexpr (std::is_same_v<T, IUnknown*>) {
        out->vt = VT_UNKNOWN;
        out->punkVal = r;
    } else if constexpr (std::is_same_v<T, COleVariant>) {
        *out = r.Detach();
    } else if constexpr (std::is_same_v<T, VARIANT>) {
        *out = r;
    } else {
        static_assert(kAlwaysFalse<T>, "this result type cannot be returned by automation");
    }
    return S_OK;
}

template <class M> struct MemberTraits {
    static_assert(kAlwaysFalse<M>, "a dispatch entry needs a pointer to a member function");
};
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const noexcept> : MemberTraits<R (C::*)(A...)> {};

// Number of leading parameters (of the first `count`) that the caller must pass.
template <class... A> constexpr std::size_t RequiredCount(std::size_t count) {
    constexpr bool optional[] = {Arg<A>::optional..., false};
    std::size_t required = count;
    while (required > 0 && optional[required - 1])
        --required;
    return required;
}

template <auto M, bool ValueLast, class C, class R, class... A, std::size_t... I>
HRESULT CallWith(C& object, DispCall& call, std::tuple<A...>*, std::index_sequence<I...>) {
    constexpr std::size_t n = sizeof...(A);
    constexpr std::size_t byPosition = ValueLast ? n - 1 : n;
    constexpr std::size_t required = RequiredCount<A...>(byPosition);
    if (call.positional > byPosition)
        return DISP_E_BADPARAMCOUNT;
    if constexpr (required > 0)
        if (call.positional < required)
            return DISP_E_BADPARAMCOUNT;
    if (ValueLast && !call.value)
        return DISP_E_BADPARAMCOUNT;
    std::tuple<Arg<A>...> args;
    (void)args;
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? (ValueLast && I == n - 1 ? LoadArg(std::get<I>(args), call.value,
                                                              call.valueIndex, call.argErr)
                                                    : LoadArg(std::get<I>(args), call.Arg(UINT(I)),
                                                              call.IndexOf(UINT(I)), call.argErr))
                         : hr),
     ...);
    if (FAILED(hr))
        return hr;
    if constexpr (std::is_void_v<R>) {
        (object.*M)(std::get<I>(args).Get()...);
        return S_OK;
    } else {
        return StoreResult(call.result, (object.*M)(std::get<I>(args).Get()...));
    }
}

template <auto M, bool ValueLast> HRESULT Thunk(CCmdTarget& target, DispCall& call) {
    using Traits = MemberTraits<decltype(M)>;
    using C = typename Traits::Class;
    static_assert(std::is_base_of_v<CCmdTarget, C>, "dispatch members belong to a CCmdTarget");
    return CallWith<M, ValueLast, C, typename Traits::Result>(
        static_cast<C&>(target), call, static_cast<typename Traits::Args*>(nullptr),
        std::make_index_sequence<Traits::arity>{});
}

template <auto M> constexpr std::size_t Arity() {
    if constexpr (std::is_null_pointer_v<decltype(M)>)
        return 0;
    else
        return MemberTraits<decltype(M)>::arity;
}

} // namespace disp_detail

/// A method: every parameter is an argument.
template <auto Method> constexpr DispEntry DispMethod(const char* name) {
    return DispEntry{name, DispKind::method, &disp_detail::Thunk<Method, false>, nullptr};
}

/// A property: `Getter` takes no parameter, or only parameters the caller
/// may omit (a page that defaults, say); `Setter` takes the same parameters
/// followed by the value. Either may be nullptr for a write-only or
/// read-only property.
template <auto Getter, auto Setter = nullptr> constexpr DispEntry DispProperty(const char* name) {
    static_assert(!std::is_null_pointer_v<decltype(Getter)> ||
                      !std::is_null_pointer_v<decltype(Setter)>,
                  "a property needs a getter or a setter");
    DispEntry e{name, DispKind::property, nullptr, nullptr};
    if constexpr (!std::is_null_pointer_v<decltype(Getter)>)
        e.get = &disp_detail::Thunk<Getter, false>;
    if constexpr (!std::is_null_pointer_v<decltype(Setter)>) {
        static_assert(disp_detail::Arity<Setter>() >= 1, "a property setter takes the value");
        if constexpr (!std::is_null_pointer_v<decltype(Getter)>)
            static_assert(disp_detail::Arity<Setter>() == disp_detail::Arity<Getter>() + 1,
                          "the setter takes the getter's parameters and the value");
        e.put = &disp_detail::Thunk<Setter, true>;
    }
    return e;
}

/// A property with indices: the getter takes the indices, the setter the
/// same indices followed by the value. Either may be nullptr.
template <auto Getter, auto Setter = nullptr>
constexpr DispEntry DispIndexedProperty(const char* name) {
    static_assert(!std::is_null_pointer_v<decltype(Getter)> ||
                      !std::is_null_pointer_v<decltype(Setter)>,
                  "a property needs a getter or a setter");
    DispEntry e{name, DispKind::indexedProperty, nullptr, nullptr};
    if constexpr (!std::is_null_pointer_v<decltype(Getter)>) {
        static_assert(disp_detail::Arity<Getter>() >= 1, "an indexed getter takes the indices");
        e.get = &disp_detail::Thunk<Getter, false>;
    }
    if constexpr (!std::is_null_pointer_v<decltype(Setter)>) {
        static_assert(disp_detail::Arity<Setter>() >= 2,
                      "an indexed setter takes the indices and the value");
        if constexpr (!std::is_null_pointer_v<decltype(Getter)>)
            static_assert(disp_detail::Arity<Setter>() == disp_detail::Arity<Getter>() + 1,
                          "the setter takes the getter's indices and the value");
        e.put = &disp_detail::Thunk<Setter, true>;
    }
    return e;
}
