#pragma once
// Strict conversions of automation arguments: a VARIANT into one scalar of
// the member's type, or a one-dimensional safe array appended to a typed
// array. Unlike VariantChangeType these never coerce between kinds: an
// integer argument is not a double, a string is not parsed, a double is not
// an integer. The automation members of the data core use them after
// testing for an omitted optional argument (AfxIsMissingArgument), always
// with `allowByRef` 1, and raise their code-5 error when they fail.
#include "elemcore/Export.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CArray.h"
#include "platform/core/CString.h"

// ---------------------------------------------------------------------------
// Scalars. Each returns S_OK, or E_FAIL when `v` or `out` is null, when the
// source type is not accepted, or when a reference is met that is not
// allowed (`allowByRef` 0) or null; `*out` is written only on success.
// With `allowByRef` 1, by-reference sources (VT_BYREF | type) are read
// through, and references to variants (VT_BYREF | VT_VARIANT) are followed,
// repeatedly, to the variant they name.
//
// Accepted sources:
// - char, unsigned char: the eight integer types VT_I1, VT_UI1, VT_I2,
//   VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT; the lowest byte of the value.
// - short, unsigned short: the same; VT_I1 sign-extended, VT_UI1
//   zero-extended, wider values cut to their low 16 bits.
// - int, long, unsigned int, unsigned long: the same; VT_I1, VT_I2
//   sign-extended, VT_UI1, VT_UI2 zero-extended, the 32-bit types taken as
//   their bit pattern (long holds it as a signed, unsigned long as an
//   unsigned 32-bit number, as on the platform where these values began).
// - float, double: VT_R4, VT_R8 (VT_R8 rounded to single precision for float).
// - bool: VT_BOOL; true when non-zero.
// - CString: VT_BSTR as UTF-8 (a null BSTR gives ""; an unpaired surrogate
//   becomes U+FFFD).
// - IUnknown*: VT_UNKNOWN; IDispatch*: VT_DISPATCH; the pointer as it is,
//   without an added reference (a null pointer is a success).

ELEMCORE_API long VariantToXXX(const VARIANT* v, char* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, unsigned char* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, short* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, unsigned short* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, int* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, long* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, unsigned int* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, unsigned long* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, float* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, double* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, bool* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, CString* out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, IUnknown** out, int allowByRef);
ELEMCORE_API long VariantToXXX(const VARIANT* v, IDispatch** out, int allowByRef);

// ---------------------------------------------------------------------------
// Arrays. `v` must hold a safe array of exactly one dimension (VT_ARRAY |
// element type; VT_BYREF | VT_ARRAY | element type only with `allowByRef`
// 1) whose own element type is the one the variant names. Accepted element
// types: the eight integer types for the integer targets, VT_R4 and VT_R8
// for float and double, VT_BOOL for bool, VT_BSTR for CString, VT_UNKNOWN
// and VT_DISPATCH for their pointers, and for every target VT_VARIANT,
// whose elements go through VariantToXXX with references allowed.
//
// On the accepted forms, `out` first grows by the element count (new
// elements 0, false, "" or null), then the elements from the lower to the
// upper bound are converted into the new places, after the existing
// content. The first element that does not convert ends the work with
// E_FAIL, leaving `out` grown with the rest of the new places at their
// initial value. Anything else (null `v` or `out`, another variant type,
// another element type, more dimensions) gives E_FAIL with `out` untouched.

ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<char, char>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<short, short>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<long, long>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<int, int>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<unsigned char, unsigned char>* out,
                                    int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<unsigned short, unsigned short>* out,
                                    int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<unsigned long, unsigned long>* out,
                                    int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<unsigned int, unsigned int>* out,
                                    int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<float, float>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<double, double>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<bool, bool>* out, int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<CString, CString>* out,
                                    int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<IUnknown*, IUnknown*>* out,
                                    int allowByRef);
ELEMCORE_API long VariantToXXXArray(const VARIANT* v, CArray<IDispatch*, IDispatch*>* out,
                                    int allowByRef);
