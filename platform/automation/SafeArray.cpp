/*
 * Implements the SAFEARRAY calls on plain heap memory. Each descriptor sits right behind a 16-byte
 * header that records its element VARTYPE, and its elements live in a separate calloc'd block.
 * SafeArrayCreate checks the bounds and sizes. Copy, get and put go through per-type element
 * copying: BSTRs are duplicated, interfaces AddRef'd and VARIANTs copied. SafeArrayDestroy frees
 * what the elements own before freeing both blocks. Index lookup turns per-dimension indices into
 * a flat element offset in which dimension 0 varies fastest. Locks are a plain counter, and
 * SafeArrayDestroy refuses an array whose counter is not zero.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/automation/OleAuto.h"

namespace {

// The element type travels in a hidden header in front of the descriptor,
// so that every array can say what it holds (FADF_HAVEVARTYPE). 16 bytes
// keep the descriptor aligned as malloc aligned the block.
struct alignas(16) Header {
    // The element type SafeArrayCreate was given; VartypeOf reads it back whenever
    // FADF_HAVEVARTYPE is set.
    VARTYPE vt;
};
static_assert(sizeof(Header) == 16);

// Arrays larger than this are refused rather than attempted; no value of
// this system comes near it.
constexpr std::size_t kMaxDataBytes = std::size_t(1) << 40;

// Bytes per element: pointer-sized for strings and interfaces, a whole VARIANT for variants,
// otherwise the fixed width; 0 means the type cannot be stored, and SafeArrayCreate refuses it.
std::size_t ElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return AfxFixedValueSize(vt);
    }
}

// The ownership flag that ClearElements and VartypeOf rely on; plain numbers get 0 because their
// elements own nothing.
WORD FeaturesOf(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_VARIANT;
    default:
        return 0;
    }
}

// Valid only for arrays made by SafeArrayCreate, whose descriptor follows the header in the same
// calloc block.
Header* HeaderOf(SAFEARRAY* a) {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(a) - sizeof(Header));
}

// SAFEARRAY already contains one SAFEARRAYBOUND, so only dims - 1 more are added; 3 dimensions
// take sizeof(SAFEARRAY) plus 2 bounds. Callers must pass dims >= 1.
std::size_t DescriptorSize(UINT dims) {
    return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
}

// Prefers the recorded type and otherwise falls back on the ownership flags; with no flag set it
// returns VT_EMPTY, which SafeArrayGetVartype reports as E_INVALIDARG.
VARTYPE VartypeOf(SAFEARRAY* a) {
    if (a->fFeatures & FADF_HAVEVARTYPE)
        return HeaderOf(a)->vt;
    if (a->fFeatures & FADF_BSTR)
        return VT_BSTR;
    if (a->fFeatures & FADF_DISPATCH)
        return VT_DISPATCH;
    if (a->fFeatures & FADF_UNKNOWN)
        return VT_UNKNOWN;
    if (a->fFeatures & FADF_VARIANT)
        return VT_VARIANT;
    return VT_EMPTY;
}

std::size_t ElementCount(const SAFEARRAY* a) {
    // The product of all dimension lengths, so any dimension with 0 elements makes the count 0.
    std::size_t n = 1;
    for (UINT d = 0; d < a->cDims; ++d)
        n *= a->rgsabound[d].cElements;
    return n;
}

// Frees what the elements own and zeroes them.
void ClearElements(SAFEARRAY* a, std::size_t first, std::size_t count) {
    char* data = static_cast<char*>(a->pvData);
    // No data block exists when the array was created with zero elements.
    if (!data)
        return;
    if (a->fFeatures & FADF_BSTR) {
        auto* p = reinterpret_cast<BSTR*>(data);
        for (std::size_t i = first; i < first + count; ++i) {
            SysFreeString(p[i]);
            // Nulling each slot makes a second clear of the same range harmless.
            p[i] = nullptr;
        }
    } else if (a->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* p = reinterpret_cast<IUnknown**>(data);
        for (std::size_t i = first; i < first + count; ++i) {
            if (p[i])
                p[i]->Release();
            p[i] = nullptr;
        }
    } else if (a->fFeatures & FADF_VARIANT) {
        auto* p = reinterpret_cast<VARIANT*>(data);
        for (std::size_t i = first; i < first + count; ++i) {
            VariantClear(&p[i]);
            // The all-zero VARIANT is VT_EMPTY, so the slot can be cleared again or destroyed.
            p[i] = VARIANT{};
        }
    }
}

// Offset of the element at `indices`, or -1 outside the bounds.
std::ptrdiff_t OffsetOf(const SAFEARRAY* a, const LONG* indices) {
    // Dimension 0 varies fastest, and the stride grows by each dimension's length. For example,
    // with 3 elements from 1 and 4 elements from 0, the indices {2, 3} give rel 1 and 3, so the
    // offset is 1 + 3 * 3 = 10, counted in elements rather than bytes.
    std::size_t offset = 0, stride = 1;
    for (UINT d = 0; d < a->cDims; ++d) {
        const SAFEARRAYBOUND& b = a->rgsabound[d];
        // The subtraction is done in long long so that an index far below a positive lower bound
        // cannot wrap around.
        long long rel = static_cast<long long>(indices[d]) - b.lLbound;
        if (rel < 0 || rel >= static_cast<long long>(b.cElements))
            return -1;
        offset += std::size_t(rel) * stride;
        stride *= b.cElements;
    }
    return static_cast<std::ptrdiff_t>(offset);
}

// Writes an independent copy into `to` without freeing what was there before, so `to` must be
// uninitialised or empty. A null BSTR stays null; only a failed allocation of a non-null string
// fails.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to) {
    switch (vt) {
    case VT_BSTR: {
        BSTR s = *static_cast<const BSTR*>(from);
        BSTR copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        if (s && !copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* p = *static_cast<IUnknown* const*>(from);
        if (p)
            p->AddRef();
        *static_cast<IUnknown**>(to) = p;
        return S_OK;
    }
    case VT_VARIANT: {
        auto* dest = static_cast<VARIANT*>(to);
        // VariantInit comes first so that VariantCopy does not try to clear whatever bytes `to`
        // held.
        VariantInit(dest);
        return VariantCopy(dest, static_cast<const VARIANT*>(from));
    }
    default:
        std::memcpy(to, from, ElementSize(vt));
        return S_OK;
    }
}

} // namespace

// The width in bytes of types stored inline. It returns 0 for strings, interfaces, variants,
// VT_EMPTY and anything unknown, and callers use that 0 as a "not a fixed-size number" test.
// VT_DECIMAL does count as fixed-size here, which is why the codec excludes it explicitly.
std::size_t AfxFixedValueSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    default:
        return 0;
    }
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    std::size_t size = ElementSize(vt);
    // The element type must be storable, there must be at least one dimension, and dims must fit
    // the WORD cDims.
    if (size == 0 || dims == 0 || dims > 0xFFFF || !bounds)
        return nullptr;
    std::size_t count = 1;
    for (UINT d = 0; d < dims; ++d) {
        // The overflow test divides first, so that count * cElements * size stays within
        // kMaxDataBytes. For example, with size 8 and two dimensions of 2^20 elements, count is
        // 2^20 after the first dimension; 2^20 exceeds 2^40 / 8 / 2^20 = 2^17, so the array is
        // refused. A zero-length dimension skips the test and makes count 0.
        if (bounds[d].cElements != 0 && count > kMaxDataBytes / size / bounds[d].cElements)
            return nullptr;
        count *= bounds[d].cElements;
        // The highest index, lLbound + cElements - 1, must fit in 32 bits so that
        // SafeArrayGetUBound can report it; a lower bound of 0x7FFFFFFF with 2 elements is
        // refused.
        if (static_cast<long long>(bounds[d].lLbound) + bounds[d].cElements - 1 >
            std::numeric_limits<std::int32_t>::max())
            return nullptr;
    }
    // calloc zeroes the descriptor, so pvData stays null when count is 0 and cLocks already starts
    // at 0.
    auto* block = static_cast<char*>(std::calloc(1, sizeof(Header) + DescriptorSize(dims)));
    if (!block)
        return nullptr;
    reinterpret_cast<Header*>(block)->vt = vt;
    auto* a = reinterpret_cast<SAFEARRAY*>(block + sizeof(Header));
    a->cDims = static_cast<WORD>(dims);
    a->fFeatures = static_cast<WORD>(FADF_HAVEVARTYPE | FeaturesOf(vt));
    a->cbElements = static_cast<DWORD>(size);
    a->cLocks = 0;
    for (UINT d = 0; d < dims; ++d)
        a->rgsabound[d] = bounds[d];
    if (count > 0) {
        // Zero-filled elements are null BSTRs, null interfaces and VT_EMPTY variants, which
        // ClearElements and SafeArrayPutElement treat as empty.
        a->pvData = std::calloc(count, size);
        if (!a->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower, ULONG count) {
    // LONG and ULONG are checked against 32-bit ranges; the checks only have an effect where those
    // types are wider than 32 bits.
    if (lower < std::numeric_limits<std::int32_t>::min() ||
        lower > std::numeric_limits<std::int32_t>::max() ||
        count > std::numeric_limits<DWORD>::max())
        return nullptr;
    SAFEARRAYBOUND bound{static_cast<DWORD>(count), static_cast<std::int32_t>(lower)};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // Owned strings, interfaces and variants are released before their memory is freed.
    ClearElements(array, 0, ElementCount(array));
    std::free(array->pvData);
    // HeaderOf gives back the start of the calloc block that holds both the header and the
    // descriptor.
    std::free(HeaderOf(array));
    return S_OK;
}

// A deep copy with the same type and bounds; a null source yields a null copy and S_OK. If any
// element fails, the partial copy is destroyed, and slots not yet reached are still zero from
// calloc, so that destroy is harmless.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    VARTYPE vt = VartypeOf(array);
    SAFEARRAY* out = SafeArrayCreate(vt, array->cDims, array->rgsabound);
    if (!out)
        return E_OUTOFMEMORY;
    std::size_t n = ElementCount(array), size = array->cbElements;
    const char* from = static_cast<const char*>(array->pvData);
    char* to = static_cast<char*>(out->pvData);
    for (std::size_t i = 0; i < n; ++i) {
        HRESULT hr = CopyElement(vt, from + i * size, to + i * size);
        if (FAILED(hr)) {
            SafeArrayDestroy(out);
            return hr;
        }
    }
    *copy = out;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound)
        return E_INVALIDARG;
    // Dimensions are numbered from 1.
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = array->rgsabound[dim - 1];
    *bound = static_cast<LONG>(b.lLbound) + static_cast<LONG>(b.cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt)
        return E_INVALIDARG;
    VARTYPE t = VartypeOf(array);
    if (t == VT_EMPTY)
        return E_INVALIDARG;
    *vt = t;
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element) {
    if (!array || !indices || !element)
        return E_INVALIDARG;
    std::ptrdiff_t offset = OffsetOf(array, indices);
    if (offset < 0)
        return DISP_E_BADINDEX;
    *element = static_cast<char*>(array->pvData) + std::size_t(offset) * array->cbElements;
    return S_OK;
}

// Copies the element through CopyElement, so the caller owns the result and must free the BSTR,
// release the interface or clear the VARIANT.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) {
    if (!value)
        return E_INVALIDARG;
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    return CopyElement(VartypeOf(array), element, value);
}

// For BSTR and interface arrays, `value` is the string or pointer itself rather than its address;
// for variants and numbers it points at the value.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value) {
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    VARTYPE vt = VartypeOf(array);
    switch (vt) {
    case VT_BSTR: {
        auto s = static_cast<BSTR>(value);
        // The copy is made before the old string is freed, so a failed allocation leaves the slot
        // unchanged, and storing the slot's own string still works.
        BSTR copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        if (s && !copy)
            return E_OUTOFMEMORY;
        auto* slot = static_cast<BSTR*>(element);
        SysFreeString(*slot);
        *slot = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* p =
            vt == VT_DISPATCH ? static_cast<IDispatch*>(value) : static_cast<IUnknown*>(value);
        // AddRef comes before Release, so storing the pointer the slot already holds does not drop
        // its last reference.
        if (p)
            p->AddRef();
        auto* slot = static_cast<IUnknown**>(element);
        if (*slot)
            (*slot)->Release();
        *slot = p;
        return S_OK;
    }
    case VT_VARIANT:
        if (!value)
            return E_INVALIDARG;
        // VariantCopy replaces whatever the slot held.
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    default:
        if (!value)
            return E_INVALIDARG;
        std::memcpy(element, value, array->cbElements);
        return S_OK;
    }
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (!array)
        return E_INVALIDARG;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (!array)
        return E_INVALIDARG;
    // An unbalanced unlock is refused rather than letting the counter wrap.
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data)
        return E_INVALIDARG;
    // Every AccessData needs a matching UnaccessData; otherwise SafeArrayDestroy keeps returning
    // DISP_E_ARRAYISLOCKED.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return SafeArrayUnlock(array);
}
