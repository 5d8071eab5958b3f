/*
 * Converts automation variants into C++ scalars and into the contents of CArray lists, reporting
 * S_OK or E_FAIL. A scalar is read by first following variant references when allowed, then
 * finding the stored bytes and base type, and converting only within a matching family: integers
 * to any integer width through 32 bits, VT_R4 and VT_R8 to float or double, VT_BOOL to bool, BSTR
 * to CString, and interface pointers unchanged. Arrays must be one-dimensional safe arrays whose
 * recorded element type matches the variant's, and their converted elements are appended to the
 * list. Elements of VT_VARIANT arrays go through the scalar path with references allowed.
 */
#include "elemcore/values/VariantConvert.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Follows references to variants; null when one is met that is not allowed
// or points nowhere.
const VARIANT* FollowVariantRefs(const VARIANT* v, int allowByRef) {
    // At most 65 references are followed (depth 0 through 64); a longer chain, or any reference
    // when allowByRef is 0, gives null.
    for (int depth = 0; v && v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!allowByRef || depth > 64)
            return nullptr;
        v = v->pvarVal;
    }
    return v;
}

// The stored value of a scalar variant, read through a by-reference form
// when allowed: its base type in `vt` and the address of its bytes.
const void* ScalarBytes(const VARIANT* v, int allowByRef, VARTYPE& vt) {
    v = FollowVariantRefs(v, allowByRef);
    // Arrays are refused here; only ToArray reads them.
    if (!v || (v->vt & VT_ARRAY))
        return nullptr;
    // A by-reference scalar gives the pointed-to bytes and its base type, e.g. VT_BYREF|VT_I2
    // yields VT_I2 and v->byref.
    if (v->vt & VT_BYREF) {
        if (!allowByRef || !v->byref)
            return nullptr;
        vt = v->vt & ~VT_BYREF;
        return v->byref;
    }
    vt = v->vt;
    // By value, every member of the union starts at the same address, so &llVal serves every
    // width.
    return &v->llVal;
}

bool IsInteger(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsReal(VARTYPE vt) {
    return vt == VT_R4 || vt == VT_R8;
}

// The integer as 32 bits: the narrow types extended by their sign, the
// 32-bit ones as they are.
std::uint32_t Bits32(VARTYPE vt, const void* p) {
    switch (vt) {
    case VT_I1: {
        std::int8_t v;
        std::memcpy(&v, p, 1);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    }
    case VT_UI1: {
        std::uint8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    case VT_I2: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    }
    case VT_UI2: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    // VT_I4, VT_UI4, VT_INT and VT_UINT land here; callers pass only types that IsInteger accepts,
    // so no other type reaches this copy.
    default: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// One element or value of base type `vt` at `p` into the target type.
template <class T> bool ConvertStored(VARTYPE vt, const void* p, T& out) {
    // Example: VT_I2 holding -2 becomes 0xFFFFFFFE through Bits32, masked to 0xFE.
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char>) {
        if (!IsInteger(vt))
            return false;
        out = static_cast<T>(Bits32(vt, p) & 0xFF);
    } else if constexpr (std::is_same_v<T, short> || std::is_same_v<T, unsigned short>) {
        if (!IsInteger(vt))
            return false;
        // Example: VT_UI4 holding 70000 (0x11170) keeps 0x1170, which is 4464.
        out = static_cast<T>(Bits32(vt, p) & 0xFFFF);
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long>) {
        if (!IsInteger(vt))
            return false;
        // The 32 bits are read as signed, so VT_UI4 0xFFFFFFFF gives -1.
        out = static_cast<T>(static_cast<std::int32_t>(Bits32(vt, p)));
    } else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long>) {
        if (!IsInteger(vt))
            return false;
        out = static_cast<T>(Bits32(vt, p));
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        // Only the two real types convert; an integer variant into float or double returns false.
        if (vt == VT_R4) {
            float f;
            std::memcpy(&f, p, sizeof f);
            out = static_cast<T>(f);
        } else if (vt == VT_R8) {
            double d;
            std::memcpy(&d, p, sizeof d);
            out = static_cast<T>(d);
        } else {
            return false;
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (vt != VT_BOOL)
            return false;
        VARIANT_BOOL b;
        std::memcpy(&b, p, sizeof b);
        // Any non-zero VARIANT_BOOL counts as true, not only -1.
        out = b != 0;
    } else if constexpr (std::is_same_v<T, CString>) {
        if (vt != VT_BSTR)
            return false;
        out = AfxBSTRToString(*static_cast<const BSTR*>(p));
    } else if constexpr (std::is_same_v<T, IUnknown*>) {
        if (vt != VT_UNKNOWN)
            return false;
        // The pointer is copied as stored; no reference is added here.
        out = *static_cast<IUnknown* const*>(p);
    } else {
        static_assert(std::is_same_v<T, IDispatch*>);
        if (vt != VT_DISPATCH)
            return false;
        out = *static_cast<IDispatch* const*>(p);
    }
    return true;
}

template <class T> long ToScalar(const VARIANT* v, T* out, int allowByRef) {
    // Null input or output gives E_FAIL before anything is read.
    if (!v || !out)
        return E_FAIL;
    VARTYPE vt = VT_EMPTY;
    const void* p = ScalarBytes(v, allowByRef, vt);
    // Converting into a local first leaves *out unchanged on any failure.
    T value{};
    if (!p || !ConvertStored(vt, p, value))
        return E_FAIL;
    *out = std::move(value);
    return S_OK;
}

template <class T> bool AcceptsElements(VARTYPE vt) {
    // VT_VARIANT arrays are accepted for every target type; each element must then convert on its
    // own.
    if (vt == VT_VARIANT)
        return true;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return IsInteger(vt);
    else if constexpr (std::is_floating_point_v<T>)
        return IsReal(vt);
    else if constexpr (std::is_same_v<T, bool>)
        return vt == VT_BOOL;
    else if constexpr (std::is_same_v<T, CString>)
        return vt == VT_BSTR;
    else if constexpr (std::is_same_v<T, IUnknown*>)
        return vt == VT_UNKNOWN;
    else
        return vt == VT_DISPATCH;
}

template <class T> long ToArray(const VARIANT* v, CArray<T, T>* out, int allowByRef) {
    if (!v || !out || !(v->vt & VT_ARRAY))
        return E_FAIL;
    SAFEARRAY* array = nullptr;
    // A by-reference array variant holds a pointer to the array pointer, so one more dereference
    // is needed.
    if (v->vt & VT_BYREF) {
        if (!allowByRef || !v->pparray)
            return E_FAIL;
        array = *v->pparray;
    } else {
        array = v->parray;
    }
    // The element type named in the variant must equal the type recorded in the array itself,
    // otherwise the call fails.
    const VARTYPE elementType = v->vt & VT_TYPEMASK;
    VARTYPE stored = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &stored)) ||
        stored != elementType || !AcceptsElements<T>(elementType))
        return E_FAIL;
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return E_FAIL;
    // Counted in 64 bits so that the bounds cannot overflow: bounds 1..3 give 3, and an empty
    // array (upper = lower - 1) gives 0 and appends nothing.
    const long long count = static_cast<long long>(upper) - lower + 1;
    const int first = out->GetSize();
    // The new size must still fit the int that CArray sizes use.
    if (count < 0 || count > INT_MAX - first)
        return E_FAIL;
    // New elements go after the list's existing contents; when a later element fails, the list
    // keeps its new size with default values in the slots not yet filled.
    out->SetSize(first + static_cast<int>(count));
    for (LONG i = lower; i <= upper; ++i) {
        void* element = nullptr;
        // The index is passed in the array's own bounds, so i starts at lower, not at 0.
        if (FAILED(SafeArrayPtrOfIndex(array, &i, &element)))
            return E_FAIL;
        T value{};
        // Variant elements go through the scalar overload with references allowed, so a VT_BYREF
        // element is followed; other elements are converted straight from their stored bytes.
        bool ok = elementType == VT_VARIANT
                      ? VariantToXXX(static_cast<const VARIANT*>(element), &value, 1) == S_OK
                      : ConvertStored(elementType, element, value);
        if (!ok)
            return E_FAIL;
        (*out)[first + static_cast<int>(i - lower)] = std::move(value);
    }
    return S_OK;
}

} // namespace

// Each scalar overload instantiates ToScalar for its target type, so all of them share the same
// rules and return codes.
long VariantToXXX(const VARIANT* v, char* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, unsigned char* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, short* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, unsigned short* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, int* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, long* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, unsigned int* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, unsigned long* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, float* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, double* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, bool* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, CString* out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, IUnknown** out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}
long VariantToXXX(const VARIANT* v, IDispatch** out, int allowByRef) {
    return ToScalar(v, out, allowByRef);
}

// Each array overload instantiates ToArray for its element type, appending to the given list
// rather than replacing it.
long VariantToXXXArray(const VARIANT* v, CArray<char, char>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<short, short>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<long, long>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<int, int>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<unsigned char, unsigned char>* out,
                       int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<unsigned short, unsigned short>* out,
                       int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<unsigned long, unsigned long>* out,
                       int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<unsigned int, unsigned int>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<float, float>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<double, double>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<bool, bool>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<CString, CString>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<IUnknown*, IUnknown*>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
long VariantToXXXArray(const VARIANT* v, CArray<IDispatch*, IDispatch*>* out, int allowByRef) {
    return ToArray(v, out, allowByRef);
}
