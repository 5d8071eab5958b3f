// Strings, arrays and variants: who owns what, and that nothing leaks or is
// freed twice (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/automation/OleAuto.h"
#include "platform/automation/tests/CountingDispatch.h"

namespace {

// Builds a BSTR from UTF-8 text; the caller frees it with SysFreeString.
BSTR Make(const char* utf8) {
    return AfxAllocBSTR(utf8);
}

} // namespace

TEST(ABstr, KeepsItsLengthInFrontAndMayHoldZeroUnits) {
    // The zero in the middle is part of the counted text, not a terminator.
    const OLECHAR text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    std::uint32_t prefix;
    // The four bytes in front of the text hold its length in bytes, not units: 3 units × 2 bytes =
    // 6.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], 0) << "terminated after the counted text";
    SysFreeString(s);
}

TEST(ABstr, TreatsNullAsTheEmptyString) {
    // A null source gives a null BSTR, which the other calls below accept as an empty string.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(AfxBSTRToString(nullptr), "");
    SysFreeString(nullptr);
    // A null source with length 2 still allocates two units, and they are zeroed.
    BSTR zeroed = SysAllocStringLen(nullptr, 2);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[0], 0);
    EXPECT_EQ(SysStringLen(zeroed), 2u);
    SysFreeString(zeroed);
}

TEST(ABstr, ReallocatesInPlaceOfTheOldString) {
    BSTR s = Make("old");
    // The old string is replaced and s is updated in place; true reports success.
    EXPECT_TRUE(SysReAllocString(&s, u"newer"));
    EXPECT_EQ(AfxBSTRToString(s), "newer");
    // Only the first 2 units of the source are copied.
    EXPECT_TRUE(SysReAllocStringLen(&s, u"abcdef", 2));
    EXPECT_EQ(AfxBSTRToString(s), "ab");
    SysFreeString(s);
}

TEST(ABstr, ConvertsBetweenUtf8AndUtf16) {
    BSTR s = Make("構造 x \xF0\x9F\x98\x80"); // a character outside the BMP needs two units
    // Two CJK characters take 2 units, " x " takes 3, and the four-byte sequence becomes a
    // surrogate pair of 2: 2 + 3 + 2 = 7.
    EXPECT_EQ(SysStringLen(s), 7u);
    EXPECT_EQ(AfxBSTRToString(s), "構造 x \xF0\x9F\x98\x80");
    SysFreeString(s);
    // 0xD800 is a high surrogate with no low surrogate after it; conversion replaces it with one
    // three-byte sequence and carries on to 'b'.
    const OLECHAR lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(AfxUtf16ToString(lone, 3), "a\xEF\xBF\xBD"
                                         "b")
        << "an unpaired surrogate";
}

TEST(ASafeArray, HasBoundsElementTypeAndZeroedElements) {
    // Three doubles with lower bound 1, so the valid indices are 1 to 3.
    SAFEARRAY* a = SafeArrayCreateVector(VT_R8, 1, 3);
    ASSERT_NE(a, nullptr);
    LONG lo = 0, hi = 0;
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
    // Dimensions are numbered from 1; a one-dimensional array has no dimension 2.
    EXPECT_EQ(SafeArrayGetLBound(a, 2, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(vt, VT_R8);
    EXPECT_EQ(SafeArrayGetElemsize(a), 8u);
    double d = -1;
    LONG index = 2;
    EXPECT_EQ(SafeArrayGetElement(a, &index, &d), S_OK);
    // Fresh elements read as zero.
    EXPECT_EQ(d, 0.0);
    d = 2.5;
    EXPECT_EQ(SafeArrayPutElement(a, &index, &d), S_OK);
    index = 0;
    // Index 0 is below the lower bound of 1, and index 4 is above the upper bound of 3.
    EXPECT_EQ(SafeArrayPutElement(a, &index, &d), DISP_E_BADINDEX);
    index = 4;
    EXPECT_EQ(SafeArrayGetElement(a, &index, &d), DISP_E_BADINDEX);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    // Index 2 with lower bound 1 sits at offset 2 − 1 = 1 in the raw data.
    EXPECT_EQ(static_cast<double*>(data)[1], 2.5);
    // Destroy is refused while the data is accessed; each AccessData needs a matching
    // UnaccessData, and an extra one gives E_UNEXPECTED.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(ASafeArray, AcceptsEveryElementTypeTheSystemUsesAndRefusesOthers) {
    for (VARTYPE vt : {VT_I2,   VT_I4,  VT_R4,      VT_R8,   VT_BSTR, VT_VARIANT, VT_DISPATCH,
                       VT_BOOL, VT_UI1, VT_UNKNOWN, VT_DATE, VT_CY,   VT_ERROR,   VT_I1,
                       VT_UI2,  VT_UI4, VT_INT,     VT_UINT, VT_I8,   VT_UI8}) {
        SCOPED_TRACE(vt);
        SAFEARRAY* a = SafeArrayCreateVector(vt, 0, 2);
        ASSERT_NE(a, nullptr);
        VARTYPE got = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(a, &got), S_OK);
        EXPECT_EQ(got, vt);
        EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    }
    // Empty, null and by-reference element types are refused, and so is an array with zero
    // dimensions.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4 | VT_BYREF, 0, 1), nullptr);
    // Each bound is {element count, lower bound}, here 1 element from 0.
    SAFEARRAYBOUND none{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &none), nullptr);
}

TEST(ASafeArray, IndexesMoreDimensionsFirstDimensionFastest) {
    // The first dimension has 2 elements from 0 and the second 3 elements from 1, so the second
    // upper bound is 1 + 3 − 1 = 3.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};
    SAFEARRAY* a = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(a, nullptr);
    LONG hi2 = 0;
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &hi2), S_OK);
    EXPECT_EQ(hi2, 3);
    LONG at[2] = {1, 2};
    std::int32_t v = 42;
    EXPECT_EQ(SafeArrayPutElement(a, at, &v), S_OK);
    // The first index varies fastest: offset = (1 − 0) + (2 − 1) × 2 = 3.
    EXPECT_EQ(static_cast<std::int32_t*>(a->pvData)[1 + (2 - 1) * 2], 42);
    // Index 2 in the first dimension is past its upper bound of 1.
    LONG outside[2] = {2, 1};
    EXPECT_EQ(SafeArrayPutElement(a, outside, &v), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(ASafeArray, OwnsCopiesOfItsStringsVariantsAndReferences) {
    CountingDispatch object;
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
    BSTR text = Make("kept by the caller");
    COleVariant inner("variant text");
    LONG i = 0;
    EXPECT_EQ(SafeArrayPutElement(strings, &i, text), S_OK);
    EXPECT_EQ(SafeArrayPutElement(strings, &i, text), S_OK) << "replacing frees the old copy";
    EXPECT_EQ(SafeArrayPutElement(variants, &i, &inner), S_OK);
    EXPECT_EQ(SafeArrayPutElement(objects, &i, static_cast<IDispatch*>(&object)), S_OK);
    // Storing an interface adds a reference: the object's own 1 plus the array's 1.
    EXPECT_EQ(object.refs, 2);
    // The caller's string can be freed because the array keeps its own copy.
    SysFreeString(text);

    BSTR out = nullptr;
    // Reading a string returns a new copy, which the caller must free.
    EXPECT_EQ(SafeArrayGetElement(strings, &i, &out), S_OK);
    EXPECT_EQ(AfxBSTRToString(out), "kept by the caller");
    SysFreeString(out);
    VARIANT v{};
    EXPECT_EQ(SafeArrayGetElement(variants, &i, &v), S_OK);
    EXPECT_EQ(AfxBSTRToString(v.bstrVal), "variant text");
    // Reading a variant copies its string deeply, so the result has its own BSTR.
    EXPECT_NE(v.bstrVal, inner.bstrVal);
    VariantClear(&v);
    IDispatch* got = nullptr;
    EXPECT_EQ(SafeArrayGetElement(objects, &i, &got), S_OK);
    EXPECT_EQ(got, &object);
    // Reading an interface adds a reference; the Release below takes the count back to 2.
    EXPECT_EQ(object.refs, 3);
    got->Release();

    SAFEARRAY* copy = nullptr;
    // The copy holds its own reference: 2 + 1 = 3, and destroying both arrays brings the count
    // back to 1.
    EXPECT_EQ(SafeArrayCopy(objects, &copy), S_OK);
    EXPECT_EQ(object.refs, 3);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(object.refs, 1);
}

TEST(AVariant, CopiesDeeplyAndClearsWhatItOwns) {
    CountingDispatch object;
    {
        COleVariant text("abc");
        COleVariant copy(text);
        // The copy constructor allocates a new BSTR instead of sharing the pointer.
        EXPECT_NE(copy.bstrVal, text.bstrVal);
        EXPECT_EQ(AfxBSTRToString(copy.bstrVal), "abc");
        EXPECT_EQ(VariantCopy(&copy, &copy), S_OK) << "copying onto itself changes nothing";
        EXPECT_EQ(AfxBSTRToString(copy.bstrVal), "abc");

        // TakeDispatch adopts the reference added here without adding another, and the copy adds
        // one: 1 + 1 + 1 = 3.
        object.AddRef();
        COleVariant held = COleVariant::TakeDispatch(&object);
        COleVariant second(held); // NOLINT(performance-unnecessary-copy-initialization): under test
        EXPECT_EQ(object.refs, 3);

        COleVariant array;
        array.vt = VT_ARRAY | VT_BSTR;
        array.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
        LONG i = 0;
        SafeArrayPutElement(array.parray, &i, text.bstrVal);
        COleVariant arrayCopy(array);
        // Copying an array variant copies the SAFEARRAY too, so each variant destroys its own
        // array.
        EXPECT_NE(arrayCopy.parray, array.parray);
    }
    // Leaving the scope releases the references held by both variants, back to the object's own 1.
    EXPECT_EQ(object.refs, 1);
}

TEST(AVariant, CopiesByReferenceVariantsAsThePointerOrAsTheValue) {
    BSTR s = Make("target");
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &s;
    VARIANT shallow{};
    // Copying a by-reference variant copies only the pointer, so the copy does not own s.
    EXPECT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.pbstrVal, &s);
    EXPECT_EQ(VariantClear(&shallow), S_OK); // frees nothing
    VARIANT outer{};
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &ref;
    COleVariant value;
    // VariantCopyInd follows the variant reference and then the string reference, producing a
    // VT_BSTR that owns a new copy.
    EXPECT_EQ(VariantCopyInd(&value, &outer), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_NE(value.bstrVal, s);
    EXPECT_EQ(AfxBSTRToString(value.bstrVal), "target");
    // s is freed here because neither ref nor shallow owns it; value frees its own copy when it is
    // destroyed.
    SysFreeString(s);
}

TEST(AVariant, RefusesToClearATypeItDoesNotKnow) {
    VARIANT v{};
    v.vt = 0x7F;
    // An unknown type is refused and vt is left as it was.
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 0x7F);
}

TEST(AMissingArgument, IsAnErrorVariantAlsoBehindAReference) {
    // A missing argument is a VT_ERROR variant whose scode is DISP_E_PARAMNOTFOUND.
    VARIANT missing = AfxMissingArgument();
    EXPECT_EQ(missing.vt, VT_ERROR);
    EXPECT_EQ(missing.scode, DISP_E_PARAMNOTFOUND);
    EXPECT_TRUE(AfxIsMissingArgument(missing));
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &missing;
    // The check looks through a VT_BYREF | VT_VARIANT reference to the variant it points at.
    EXPECT_TRUE(AfxIsMissingArgument(ref));
    VARIANT other = missing;
    other.scode = E_FAIL;
    // An error variant with any other scode does not count as missing.
    EXPECT_FALSE(AfxIsMissingArgument(other));
    EXPECT_FALSE(AfxIsMissingArgument(COleVariant(1)));
}
