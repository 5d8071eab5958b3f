#pragma once
// Creation, copying, conversion and freeing of the automation value types:
// strings (BSTR), arrays (SAFEARRAY) and variants. Every BSTR, SAFEARRAY and
// VARIANT content that crosses a library or process boundary is allocated
// and freed through these functions only.
#include <string_view>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/CString.h"

// ---------------------------------------------------------------------------
// Strings. A BSTR points at UTF-16 text that is preceded by its length in
// bytes (4 bytes) and followed by a terminating 0 unit; the text may itself
// contain 0 units. Null is a valid BSTR and means the empty string.

/// A new string copied from the 0-terminated `text`; null for a null
/// `text` or when memory runs out.
PLATFORM_API BSTR SysAllocString(LPCOLESTR text);
/// A new string of `length` units copied from `text`, or zero-filled when
/// `text` is null. Null when memory runs out.
PLATFORM_API BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
/// A new string holding `bytes` bytes copied from `data` (zero-filled when
/// null); an odd count leaves half a unit, as in OLE.
PLATFORM_API BSTR SysAllocStringByteLen(const char* data, UINT bytes);
/// Replaces `*string` by a copy of `text`; FALSE (and `*string` untouched)
/// when memory runs out.
PLATFORM_API BOOL SysReAllocString(BSTR* string, LPCOLESTR text);
PLATFORM_API BOOL SysReAllocStringLen(BSTR* string, LPCOLESTR text, UINT length);
/// Frees a string made by this family; null does nothing.
PLATFORM_API void SysFreeString(BSTR string);
/// Length in UTF-16 units (0 for null).
PLATFORM_API UINT SysStringLen(BSTR string);
PLATFORM_API UINT SysStringByteLen(BSTR string);

/// A new BSTR holding `utf8` as UTF-16 (malformed bytes become U+FFFD).
/// The caller frees it with SysFreeString.
PLATFORM_API BSTR AfxAllocBSTR(std::string_view utf8);
/// The UTF-8 form of `text` (null gives ""); an unpaired surrogate becomes
/// U+FFFD, so the conversion never fails.
PLATFORM_API CString AfxBSTRToString(BSTR text);
/// The UTF-8 form of `length` UTF-16 units, lenient as above.
PLATFORM_API CString AfxUtf16ToString(const OLECHAR* text, std::size_t length);

// ---------------------------------------------------------------------------
// Arrays. Created only by these functions (which remember the element type
// with the array). Dimensions are numbered from 1 in the order of the bounds
// given to SafeArrayCreate; `rgsabound[d - 1]` describes dimension d,
// `indices[d - 1]` indexes it, and the first dimension varies fastest in
// memory. The system itself only uses one-dimensional arrays.
//
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT,
// VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR,
// VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH, VT_DECIMAL. An array owns
// its elements: strings and variant contents are freed and interfaces
// released when elements are replaced or the array is destroyed.

/// A new zero-filled array; null for an unsupported element type, no
/// dimensions, or a size that does not fit in memory.
PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
/// A new one-dimensional array of `count` elements starting at index `lower`.
PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower, ULONG count);
/// Frees the array and its elements. DISP_E_ARRAYISLOCKED while data access
/// is open; S_OK for null.
PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
/// A deep copy in `*copy` (strings and variants copied, interfaces
/// referenced); `*copy` is null for a null `array`.
PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
/// Bytes of one value of a fixed-size type (numbers, VT_BOOL, VT_ERROR,
/// VT_CY, VT_DATE, VT_DECIMAL) as an array element or a variant holds it;
/// 0 for every other type.
PLATFORM_API std::size_t AfxFixedValueSize(VARTYPE vt);
/// Bounds of dimension `dim` (1-based); DISP_E_BADINDEX for another dimension.
PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
/// The upper bound is lower + count - 1, so lower - 1 for an empty dimension.
PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
/// Copies one element out into `value`, which points at a variable of the
/// element type: the caller owns a copied BSTR, VARIANT content or
/// interface reference. DISP_E_BADINDEX outside the bounds.
PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
/// Stores a copy of one element, freeing the old one. As in OLE, `value` is
/// the BSTR itself for VT_BSTR, the interface pointer itself for VT_UNKNOWN
/// and VT_DISPATCH, and a pointer to the value for every other type
/// (a VARIANT* for VT_VARIANT). The caller keeps what it passed.
PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value);
/// Address of one element inside the data; valid while the array lives.
PLATFORM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
/// Opens direct access to the data (and locks the array against
/// destruction) until the matching UnaccessData.
PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* array);
/// E_UNEXPECTED when the array is not locked.
PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* array);

// ---------------------------------------------------------------------------
// Variants. A variant owns what it holds by value (a BSTR, an interface
// reference, an array); by-reference variants (VT_BYREF) own nothing.

/// Sets VT_EMPTY without freeing anything (for uninitialised memory).
PLATFORM_API void VariantInit(VARIANTARG* v);
/// Frees what `v` owns and sets VT_EMPTY. DISP_E_BADVARTYPE for a type
/// this layer does not know, DISP_E_ARRAYISLOCKED for a locked array; `v`
/// is unchanged then.
PLATFORM_API HRESULT VariantClear(VARIANTARG* v);
/// Clears `dest`, then stores a deep copy of `src` (by-reference variants
/// copy the pointer). Copying a variant onto itself does nothing.
PLATFORM_API HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
/// As VariantCopy, but a by-reference `src` is copied as the value it
/// refers to (following references to variants).
PLATFORM_API HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src);

// Flags of VariantChangeType.
constexpr WORD VARIANT_NOVALUEPROP = 0x01; ///< do not read an object's default member
constexpr WORD VARIANT_ALPHABOOL = 0x02;   ///< VT_BOOL to text as "True"/"False"
constexpr WORD VARIANT_NOUSEROVERRIDE = 0x04;
constexpr WORD VARIANT_LOCALBOOL = 0x10;

/// Converts `src` into type `vt` and stores the result in `dest` (which may
/// be `src`), clearing what `dest` held. On failure `dest` is unchanged.
///
/// The automation coercions among the numeric types (VT_I1 ... VT_UI8,
/// VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE), VT_BOOL, VT_BSTR,
/// VT_EMPTY, VT_NULL, VT_ERROR, VT_DISPATCH and VT_UNKNOWN:
/// - reals and currency go to integers with banker's rounding (2.5 gives 2,
///   3.5 gives 4);
/// - a value outside the target's range gives DISP_E_OVERFLOW;
/// - VT_BOOL is -1 or 0 as a number; any non-zero number is true;
/// - text is formatted and parsed in the C locale: integers in decimal,
///   VT_R8 with 15 and VT_R4 with 7 significant digits ("0.1", "1E+20"),
///   currency with up to 4 decimals, VT_BOOL as "-1"/"0" ("True"/"False"
///   with VARIANT_ALPHABOOL; both forms parse), dates as "YYYY-MM-DD",
///   "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS"; text that does not parse gives
///   DISP_E_TYPEMISMATCH;
/// - VT_EMPTY converts to 0, "", false or a null object; VT_NULL and
///   VT_ERROR convert only to themselves (and anything converts to VT_EMPTY);
/// - an object converts to a scalar through its default member
///   (DISPID_VALUE, unless VARIANT_NOVALUEPROP); VT_UNKNOWN goes to
///   VT_DISPATCH by QueryInterface;
/// - by-reference sources are read through.
/// Other pairs give DISP_E_TYPEMISMATCH; an unknown type, a by-reference
/// or array target that is not the source's array type, DISP_E_BADVARTYPE.
PLATFORM_API HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, WORD flags,
                                       VARTYPE vt);
/// The same; the locale is not consulted (see LCID).
PLATFORM_API HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid,
                                         WORD flags, VARTYPE vt);

/// The "missing" marker of an omitted optional argument: VT_ERROR holding
/// DISP_E_PARAMNOTFOUND.
PLATFORM_API VARIANT AfxMissingArgument();
/// TRUE for that marker (also when reached through VT_BYREF|VT_VARIANT).
PLATFORM_API BOOL AfxIsMissingArgument(const VARIANT& v);

/// An owning variant that clears itself. Copies are deep (VariantCopy).
class PLATFORM_API COleVariant : public VARIANT {
public:
    COleVariant() : VARIANT{} {}
    COleVariant(const COleVariant& other);
    COleVariant(COleVariant&& other) noexcept;
    /// A deep copy of `v`.
    explicit COleVariant(const VARIANT& v);
    COleVariant(short value);
    COleVariant(long value); ///< VT_I4; the value is cut to 32 bits
    COleVariant(int value);  ///< VT_I4
    COleVariant(double value);
    COleVariant(bool value);       ///< VT_BOOL
    COleVariant(const char* text); ///< VT_BSTR; null gives a null BSTR
    COleVariant(const CString& text);
    /// Takes over a reference: VT_DISPATCH holding `dispatch` without AddRef.
    static COleVariant TakeDispatch(IDispatch* dispatch);
    ~COleVariant();
    COleVariant& operator=(const COleVariant& other);
    COleVariant& operator=(COleVariant&& other) noexcept;
    void Clear();
    /// Hands the content over to the caller and leaves this variant empty.
    VARIANT Detach();
};
