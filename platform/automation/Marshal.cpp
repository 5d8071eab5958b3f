/*
 * Converts VARIANT values, including arrays, by-reference arguments and interface pointers, to and
 * from the CWireValue wire form, and hands object pointers to IObjectRefs to turn into wire ids
 * and back. Nesting through variants and arrays is counted and capped at kMaxDepth on both sides.
 * For by-reference arguments, MarshalArg records the caller's storage in a CRefTarget so
 * StoreThroughRef can write the returned value back into it. On the receiving side, CRefSlot::Load
 * unmarshals into storage the slot owns and gives the callee a by-reference VARIANT pointing
 * there, and Save marshals what the callee left. ForgetObjects nulls out pointers listed as gone.
 */
#include "platform/automation/Marshal.h"

#include <cstring>

#include "platform/automation/OleAuto.h"

namespace wire {
namespace {

// Arrays of variants may hold arrays of variants; a peer must not be able
// to make either side recurse without end.
constexpr int kMaxDepth = 32;
// Caps array dimensions in both directions; empty bounds are reserved on the wire for a null
// array.
constexpr UINT kMaxDims = 32;

// Types whose whole value fits in the wire value's bits field; DECIMAL is excluded because it
// travels in the separate decimal field.
bool IsFixedScalar(VARTYPE vt) {
    return vt != VT_DECIMAL && AfxFixedValueSize(vt) != 0;
}

// Formats a type code in hex for messages, e.g. VT_BSTR (8) gives "0x0008".
CString TypeName(VARTYPE vt) {
    CString s;
    s.Format("0x%04X", unsigned(vt));
    return s;
}

// Records the reason and returns the code, so callers can fail in one statement.
HRESULT Fail(HRESULT hr, CString& why, const char* text) {
    why = text;
    return hr;
}

// A by-value view of what a typed reference points at (shares, does not own).
HRESULT ReadTyped(VARTYPE vt, const void* pointer, VARIANT& view, CWireValue* decimalOut,
                  CString& why) {
    // Cleared first, so on failure the view is VT_EMPTY and any scalar copied below has zero high
    // bytes.
    view = VARIANT{};
    if (!pointer)
        return Fail(E_INVALIDARG, why, "a by-reference argument refers to nothing");
    // Only MarshalArg passes decimalOut; a by-reference decimal nested inside a value fails here.
    if (vt == VT_DECIMAL) {
        if (!decimalOut)
            return Fail(DISP_E_BADVARTYPE, why, "a decimal cannot be passed here");
        decimalOut->vt = VT_DECIMAL;
        decimalOut->decimal = *static_cast<const DECIMAL*>(pointer);
        return S_OK;
    }
    view.vt = vt;
    // The array bit is tested before the exact type checks, since the pointer then refers to a
    // SAFEARRAY* whatever the element type.
    if (vt & VT_ARRAY) {
        view.parray = *static_cast<SAFEARRAY* const*>(pointer);
    } else if (vt == VT_BSTR) {
        view.bstrVal = *static_cast<const BSTR*>(pointer);
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        view.punkVal = *static_cast<IUnknown* const*>(pointer);
    } else if (IsFixedScalar(vt)) {
        // Copies just the type's width from the pointee, e.g. 4 bytes for VT_I4.
        std::memcpy(&view.llVal, pointer, AfxFixedValueSize(vt));
    } else {
        why = "a by-reference argument of type " + TypeName(vt) + " cannot be passed";
        return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Declared ahead because arrays of variants and values recurse into each other.
HRESULT MarshalValue(const VARIANT& v, CWireValue& out, IObjectRefs& refs, CString& why, int depth);

HRESULT MarshalArray(SAFEARRAY* array, VARTYPE declared, CWireValue& out, IObjectRefs& refs,
                     CString& why, int depth) {
    // Set before the null check so a null array keeps its declared type with empty bounds, which
    // UnmarshalArray reads back as a null array.
    out.vt = declared;
    if (!array)
        return S_OK; // a null array: no bounds
    VARTYPE element = VT_EMPTY;
    // An array that records no element type falls back to the element type in the declared
    // VARTYPE.
    if (FAILED(SafeArrayGetVartype(array, &element)))
        element = declared & VT_TYPEMASK;
    if (!IsWireElementType(element)) {
        why = "an array of type " + TypeName(element) + " cannot be passed";
        return DISP_E_BADVARTYPE;
    }
    out.vt = VT_ARRAY | element;
    const UINT dims = SafeArrayGetDim(array);
    // Zero dimensions is refused because empty bounds already mean a null array on the wire.
    if (dims == 0 || dims > kMaxDims)
        return Fail(DISP_E_BADVARTYPE, why, "an array has no or too many dimensions");
    std::size_t total = 1;
    out.bounds.resize(dims);
    for (UINT d = 1; d <= dims; ++d) {
        LONG lower = 0, upper = 0;
        if (FAILED(SafeArrayGetLBound(array, d, &lower)) ||
            FAILED(SafeArrayGetUBound(array, d, &upper)))
            return Fail(E_INVALIDARG, why, "an array has unreadable bounds");
        // An upper bound one below the lower gives a count of 0; lower 1, upper 3 gives 3.
        const DWORD count = static_cast<DWORD>(upper - lower + 1);
        out.bounds[d - 1] = SAFEARRAYBOUND{count, static_cast<std::int32_t>(lower)};
        // Storage-order element count; any empty dimension makes it 0.
        total *= count;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return Fail(E_INVALIDARG, why, "an array cannot be read");
    HRESULT hr = S_OK;
    // Fixed-width elements go as one block of raw bytes, so the array's own element size must
    // equal the type's width, e.g. 4 for VT_I4.
    if (std::size_t width = AfxFixedValueSize(element)) {
        if (SafeArrayGetElemsize(array) != width) {
            hr = Fail(DISP_E_BADVARTYPE, why, "an array's element size does not match its type");
        } else if (total) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            out.raw.assign(bytes, bytes + total * width);
        }
    } else {
        // Other element types go as one item per element, in storage order.
        out.items.resize(total);
        for (std::size_t i = 0; i < total && SUCCEEDED(hr); ++i) {
            CWireValue& item = out.items[i];
            if (element == VT_BSTR) {
                BSTR s = static_cast<BSTR*>(data)[i];
                item.vt = VT_BSTR;
                // A null BSTR is sent as an empty string; the length is passed so embedded nulls
                // survive.
                item.text.assign(s ? s : u"", SysStringLen(s));
            } else if (element == VT_VARIANT) {
                hr = MarshalValue(static_cast<VARIANT*>(data)[i], item, refs, why, depth + 1);
            } else {
                // Interface elements are wrapped in a by-value view so the interface case of
                // MarshalValue converts them.
                VARIANT view{};
                view.vt = element;
                view.punkVal = static_cast<IUnknown**>(data)[i];
                hr = MarshalValue(view, item, refs, why, depth + 1);
            }
        }
    }
    // Reached on every path after a successful access, including when an element failed.
    SafeArrayUnaccessData(array);
    return hr;
}

HRESULT MarshalValue(const VARIANT& v, CWireValue& out, IObjectRefs& refs, CString& why,
                     int depth) {
    // Reset first so a failure leaves a value with no leftovers from earlier use.
    out = CWireValue{};
    if (depth > kMaxDepth)
        return Fail(DISP_E_BADVARTYPE, why, "a value is nested too deeply");
    if (v.vt & VT_BYREF) {
        const VARTYPE base = v.vt & ~VT_BYREF;
        // A VARIANT* is followed one level, counting toward the depth cap.
        if (base == VT_VARIANT) {
            if (!v.pvarVal)
                return Fail(E_INVALIDARG, why, "a by-reference argument refers to nothing");
            return MarshalValue(*v.pvarVal, out, refs, why, depth + 1);
        }
        VARIANT view{};
        HRESULT hr = ReadTyped(base, v.byref, view, nullptr, why);
        if (FAILED(hr))
            return hr;
        // The pointee is marshalled as a plain value; the by-reference mark is not carried.
        return MarshalValue(view, out, refs, why, depth + 1);
    }
    // Arrays keep the current depth; only their elements go one deeper.
    if (v.vt & VT_ARRAY)
        return MarshalArray(v.parray, v.vt, out, refs, why, depth);
    out.vt = v.vt;
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return S_OK;
    case VT_BSTR:
        out.text.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // A null interface leaves bits at 0, which UnmarshalValue reads as null without asking
        // refs.
        if (!v.punkVal)
            return S_OK;
        // refs turns the live object into a wire id stored in bits.
        return refs.ToWire(v.punkVal, &out.bits, &why);
    default:
        if (IsFixedScalar(v.vt)) {
            std::memcpy(&out.bits, &v.llVal, AfxFixedValueSize(v.vt));
            return S_OK;
        }
        // Reset so the failed value does not look typed.
        out.vt = VT_EMPTY;
        why = "a value of type " + TypeName(v.vt) + " cannot be passed to another process";
        return DISP_E_BADVARTYPE;
    }
}

HRESULT UnmarshalValue(const CWireValue& in, VARIANT& out, IObjectRefs& refs, CString& why,
                       int depth);

HRESULT UnmarshalArray(const CWireValue& in, VARIANT& out, IObjectRefs& refs, CString& why,
                       int depth) {
    // Extra flag bits such as VT_BYREF are refused, as are element types that cannot travel.
    const VARTYPE element = in.vt & VT_TYPEMASK;
    if ((in.vt & ~(VT_ARRAY | VT_TYPEMASK)) || !IsWireElementType(element))
        return Fail(DISP_E_BADVARTYPE, why, "an array of an unknown type arrived");
    // No bounds means a null array, which must then carry no elements.
    if (in.bounds.empty()) {
        if (!in.raw.empty() || !in.items.empty())
            return Fail(E_INVALIDARG, why, "a null array arrived with elements");
        out.vt = in.vt;
        out.parray = nullptr;
        return S_OK;
    }
    if (in.bounds.size() > kMaxDims)
        return Fail(E_INVALIDARG, why, "an array with too many dimensions arrived");
    // The product is overflow-checked because a peer chooses the counts freely.
    std::uint64_t total = 1;
    for (const SAFEARRAYBOUND& b : in.bounds)
        if (__builtin_mul_overflow(total, std::uint64_t(b.cElements), &total))
            return Fail(E_INVALIDARG, why, "an array's bounds do not match its elements");
    const std::size_t width = AfxFixedValueSize(element);
    // Fixed-width arrays need exactly total times width raw bytes and no items, e.g. a 2 by 3
    // VT_I4 array needs 24; others need exactly total items and no raw bytes.
    const bool matches =
        width ? (in.items.empty() && in.raw.size() % width == 0 && in.raw.size() / width == total)
              : (in.raw.empty() && in.items.size() == total);
    if (!matches)
        return Fail(E_INVALIDARG, why, "an array's bounds do not match its elements");

    SAFEARRAY* array =
        SafeArrayCreate(element, static_cast<UINT>(in.bounds.size()), in.bounds.data());
    if (!array)
        return Fail(E_OUTOFMEMORY, why, "an array could not be created");
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return Fail(E_UNEXPECTED, why, "an array could not be filled");
    }
    HRESULT hr = S_OK;
    // With zero elements there is nothing to copy.
    if (width) {
        if (!in.raw.empty())
            std::memcpy(data, in.raw.data(), in.raw.size());
    } else {
        for (std::size_t i = 0; i < total && SUCCEEDED(hr); ++i) {
            const CWireValue& item = in.items[i];
            // Variant elements are built straight into the array's own storage.
            if (element == VT_VARIANT) {
                hr = UnmarshalValue(item, static_cast<VARIANT*>(data)[i], refs, why, depth + 1);
                continue;
            }
            // Each string or interface element must carry exactly the array's element type.
            if (item.vt != element) {
                hr = Fail(E_INVALIDARG, why, "an array element does not match the array's type");
                continue;
            }
            VARIANT value{};
            hr = UnmarshalValue(item, value, refs, why, depth + 1);
            // The pointer-sized word moves into the array slot and value is not cleared, so the
            // array now owns it.
            if (SUCCEEDED(hr))
                std::memcpy(static_cast<std::uint8_t*>(data) + i * sizeof(void*), &value.llVal,
                            sizeof(void*)); // the array takes over the string or reference
        }
    }
    SafeArrayUnaccessData(array);
    // Destroying the array also frees the elements already stored, so nothing built so far leaks.
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    out.vt = in.vt;
    out.parray = array;
    return S_OK;
}

HRESULT UnmarshalValue(const CWireValue& in, VARIANT& out, IObjectRefs& refs, CString& why,
                       int depth) {
    out = VARIANT{};
    if (depth > kMaxDepth)
        return Fail(E_INVALIDARG, why, "a value nested too deeply arrived");
    if (in.vt & VT_ARRAY)
        return UnmarshalArray(in, out, refs, why, depth);
    switch (in.vt) {
    case VT_EMPTY:
    case VT_NULL:
        out.vt = in.vt;
        return S_OK;
    case VT_BSTR:
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocStringLen(in.text.data(), static_cast<UINT>(in.text.size()));
        if (!out.bstrVal) {
            out.vt = VT_EMPTY;
            return Fail(E_OUTOFMEMORY, why, "a string could not be created");
        }
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* object = nullptr;
        // bits of 0 stands for a null interface and is not looked up.
        if (in.bits) {
            HRESULT hr = refs.FromWire(in.bits, in.vt, &object, &why);
            if (FAILED(hr))
                return hr;
        }
        out.vt = in.vt;
        out.punkVal = object;
        return S_OK;
    }
    // A decimal only arrives as a typed by-reference argument, which CRefSlot::Load handles before
    // calling here.
    case VT_DECIMAL:
        return Fail(DISP_E_BADVARTYPE, why, "a decimal arrived where only a variant fits");
    default:
        if (!IsFixedScalar(in.vt)) {
            why = "a value of unknown type " + TypeName(in.vt) + " arrived";
            return DISP_E_BADVARTYPE;
        }
        out.vt = in.vt;
        // Copies only the type's width out of bits, matching what MarshalValue put in.
        std::memcpy(&out.llVal, &in.bits, AfxFixedValueSize(in.vt));
        return S_OK;
    }
}

// Frees what a typed reference's storage holds before a new value goes in.
void FreeTyped(VARTYPE vt, void* pointer) {
    // Covers the owning types only; fixed scalars need nothing freed.
    if (vt & VT_ARRAY) {
        SafeArrayDestroy(*static_cast<SAFEARRAY**>(pointer));
    } else if (vt == VT_BSTR) {
        SysFreeString(*static_cast<BSTR*>(pointer));
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (IUnknown* old = *static_cast<IUnknown**>(pointer))
            old->Release();
    }
}

} // namespace

// Element types an array may have on the wire: fixed-width scalars, strings, variants and
// interfaces.
bool IsWireElementType(VARTYPE vt) {
    return AfxFixedValueSize(vt) != 0 || vt == VT_BSTR || vt == VT_VARIANT || vt == VT_DISPATCH ||
           vt == VT_UNKNOWN;
}

HRESULT MarshalVariant(const VARIANT& v, CWireValue& out, IObjectRefs& refs, CString& why) {
    return MarshalValue(v, out, refs, why, 0);
}

HRESULT UnmarshalVariant(const CWireValue& in, VARIANT& out, IObjectRefs& refs, CString& why) {
    // A failed result is reset to VT_EMPTY so callers never see a half-built value.
    HRESULT hr = UnmarshalValue(in, out, refs, why, 0);
    if (FAILED(hr))
        out = VARIANT{};
    return hr;
}

HRESULT MarshalArg(const VARIANT& arg, CWireArg& out, CRefTarget& target, IObjectRefs& refs,
                   CString& why) {
    // Both outputs are reset so an argument that is not by reference leaves no stale target.
    target = CRefTarget{};
    out = CWireArg{};
    const VARIANT* v = &arg;
    bool throughVariant = false;
    // A chain of VARIANT* is followed to the innermost variant; a null link or a chain longer than
    // kMaxDepth is refused.
    for (int depth = 0; v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!v->pvarVal || depth > kMaxDepth)
            return Fail(E_INVALIDARG, why, "a by-reference argument refers to nothing");
        v = v->pvarVal;
        throughVariant = true;
    }
    // A typed reference records its type and address so StoreThroughRef can later write the result
    // back there.
    if (v->vt & VT_BYREF) {
        const VARTYPE base = v->vt & ~VT_BYREF;
        target = CRefTarget{WireRef::typed, base, v->byref};
        out.ref = WireRef::typed;
        VARIANT view{};
        HRESULT hr = ReadTyped(base, v->byref, view, &out.value, why);
        // For a decimal, ReadTyped has already filled out.value, so there is nothing more to
        // marshal.
        if (FAILED(hr) || base == VT_DECIMAL)
            return hr;
        return MarshalValue(view, out.value, refs, why, 1);
    }
    // Reached through a VARIANT*, the whole innermost variant becomes the write-back target; the
    // const_cast is needed because write-back stores into it.
    if (throughVariant) {
        target = CRefTarget{WireRef::variant, VT_VARIANT, const_cast<VARIANT*>(v)};
        out.ref = WireRef::variant;
    }
    return MarshalValue(*v, out.value, refs, why, 0);
}

HRESULT StoreThroughRef(const CRefTarget& target, const CWireValue& value, IObjectRefs& refs,
                        CString& why) {
    // The new value is built before the old one is cleared, so a failed unmarshal leaves the
    // caller's variant untouched.
    if (target.ref == WireRef::variant) {
        VARIANT fresh{};
        HRESULT hr = UnmarshalVariant(value, fresh, refs, why);
        if (FAILED(hr))
            return hr;
        auto* slot = static_cast<VARIANT*>(target.pointer);
        VariantClear(slot);
        *slot = fresh;
        return S_OK;
    }
    // A typed reference can only take back a value of exactly its own type.
    if (target.ref != WireRef::typed || value.vt != target.vt)
        return Fail(E_INVALIDARG, why, "a by-reference value came back with another type");
    if (target.vt == VT_DECIMAL) {
        *static_cast<DECIMAL*>(target.pointer) = value.decimal;
        return S_OK;
    }
    VARIANT fresh{};
    HRESULT hr = UnmarshalVariant(value, fresh, refs, why);
    if (FAILED(hr))
        return hr;
    // The old contents are freed only after the new value has been built.
    FreeTyped(target.vt, target.pointer);
    const std::size_t width = AfxFixedValueSize(target.vt);
    // Fixed scalars copy their width; strings, interfaces and arrays copy one pointer, whose
    // ownership passes to the target since fresh is not cleared.
    std::memcpy(target.pointer, &fresh.llVal, width ? width : sizeof(void*));
    return S_OK;
}

void ForgetObjects(VARIANT& v, const GoneObjects& gone) {
    if (gone.empty())
        return;
    const VARTYPE element = v.vt & VT_TYPEMASK;
    if (!(v.vt & VT_ARRAY)) {
        // A matched pointer is nulled without Release.
        if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && gone.count(v.punkVal))
            v.punkVal = nullptr;
        return;
    }
    // References, null arrays and element types that cannot hold objects are left alone.
    if ((v.vt & VT_BYREF) || !v.parray ||
        (element != VT_DISPATCH && element != VT_UNKNOWN && element != VT_VARIANT))
        return;
    // Counts are computed in 64 bits so upper minus lower plus one cannot overflow LONG; unread
    // bounds default to a count of 0.
    std::uint64_t total = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(v.parray); ++d) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(v.parray, d, &lower);
        SafeArrayGetUBound(v.parray, d, &upper);
        total *= std::uint64_t(std::int64_t(upper) - lower + 1);
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(v.parray, &data)))
        return;
    for (std::uint64_t i = 0; i < total; ++i) {
        if (element == VT_VARIANT) {
            // Nested variants are searched recursively.
            ForgetObjects(static_cast<VARIANT*>(data)[i], gone);
        } else {
            IUnknown*& object = static_cast<IUnknown**>(data)[i];
            if (gone.count(object))
                object = nullptr;
        }
    }
    SafeArrayUnaccessData(v.parray);
}

// Clears whatever value the callee left in the slot.
CRefSlot::~CRefSlot() {
    VariantClear(&m_value);
}

HRESULT CRefSlot::Load(const CWireArg& in, VARIANT& arg, IObjectRefs& refs, CString& why) {
    arg = VARIANT{};
    m_ref = in.ref;
    // A by-reference decimal is kept in its own field and handed over as VT_BYREF | VT_DECIMAL
    // pointing at it.
    if (in.ref == WireRef::typed && in.value.vt == VT_DECIMAL) {
        m_isDecimal = true;
        m_decimal = in.value.decimal;
        arg.vt = VT_BYREF | VT_DECIMAL;
        arg.pdecVal = &m_decimal;
        return S_OK;
    }
    HRESULT hr = UnmarshalVariant(in.value, m_value, refs, why);
    if (FAILED(hr))
        return hr;
    // Through a VARIANT*, the callee may replace m_value with a value of any type.
    if (in.ref == WireRef::variant) {
        arg.vt = VT_BYREF | VT_VARIANT;
        arg.pvarVal = &m_value;
    } else {
        // A typed reference needs a real type to build VT_BYREF | type from.
        if (m_value.vt == VT_EMPTY || m_value.vt == VT_NULL)
            return Fail(E_INVALIDARG, why, "a by-reference argument of no type arrived");
        arg.vt = VT_BYREF | m_value.vt;
        // Every union member of a VARIANT starts at the same address, so this pointer serves as
        // the I4, BSTR or interface storage, and the callee writes straight into m_value.
        arg.byref = &m_value.llVal;
    }
    return S_OK;
}

HRESULT CRefSlot::Save(CWireValue& out, IObjectRefs& refs, CString& why) const {
    if (m_isDecimal) {
        out = CWireValue{};
        out.vt = VT_DECIMAL;
        out.decimal = m_decimal;
        return S_OK;
    }
    // Marshals m_value as the callee left it, for the reply.
    return MarshalVariant(m_value, out, refs, why);
}

} // namespace wire
