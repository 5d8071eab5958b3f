/*
 * Table-driven tests for VariantToXXX and VariantToXXXArray. Each source row is converted to all
 * 14 target types, and each result is rendered as text, or as "-" on failure, then compared with
 * the expected strings. Rows are tried by value, through a VT_BYREF|VT_VARIANT reference and
 * through a typed VT_BYREF reference. An allowByRef of 0 refuses both reference forms. The
 * remaining tests cover chained and null references, and appending one-dimensional SAFEARRAY
 * elements to a CArray.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "elemcore/values/VariantConvert.h"

namespace {

// A stand-in object; the converters only pass its address along.
struct Dummy : IDispatch {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // AddRef and Release return fixed counts and track nothing, so the static g_object survives
    // any Release made by COleVariant clearing.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};
// The converters only pass this address along; Render recognizes it to print "object".
Dummy g_object;

// Writes the raw 64-bit llVal, so narrower types read its low bytes. Make(VT_I2, 0xFFFE) gives
// iVal -2, and Make(VT_I4, 70000) gives lVal 70000.
COleVariant Make(VARTYPE vt, long long bits) {
    COleVariant v;
    v.vt = vt;
    v.llVal = bits;
    return v;
}

// Floating values need their own members; raw bits passed to Make would not represent them.
COleVariant MakeR4(float f) {
    COleVariant v;
    v.vt = VT_R4;
    v.fltVal = f;
    return v;
}

COleVariant MakeR8(double d) {
    COleVariant v;
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

// pdispVal and punkVal share storage, so one store serves both VT_UNKNOWN and VT_DISPATCH. The
// AddRef matches the Release done when the variant is cleared.
COleVariant MakeObject(VARTYPE vt) {
    COleVariant v;
    v.vt = vt;
    v.pdispVal = &g_object;
    g_object.AddRef();
    return v;
}

// Renders what one converter gave, or "-" when it failed.
template <class T> std::string Render(const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_same_v<T, char>)
        return std::to_string(int(v));
    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        char buf[40];
        // 9 and 17 significant digits print every float and double exactly, so a value rounded to
        // float shows up, for example R8 0.1 becomes 0.100000001.
        std::snprintf(buf, sizeof buf, std::is_same_v<T, float> ? "%.9g" : "%.17g", double(v));
        return buf;
    } else if constexpr (std::is_same_v<T, CString>)
        return "'" + v.str() + "'";
    else if constexpr (std::is_pointer_v<T>)
        return v == static_cast<T>(&g_object) ? "object" : "other";
    else
        return std::to_string(v);
}

template <class T> std::string Convert(const VARIANT& v, int allowByRef) {
    // out starts at a known value so that a failed conversion can be shown to leave it unwritten.
    T sentinel{};
    T out = sentinel;
    // The overload is picked by the type of &out; allowByRef is passed through unchanged.
    long hr = VariantToXXX(&v, &out, allowByRef);
    if (hr == S_OK)
        return Render(out);
    // Failure must be reported as E_FAIL and no other code.
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(Render(out), Render(sentinel)) << "written although it failed";
    return "-";
}

// Must match the length of ConvertAll's list, the names in ExpectRow and the expected arrays in
// kRows.
constexpr int kTargets = 14;

std::array<std::string, kTargets> ConvertAll(const VARIANT& v, int allowByRef) {
    return {Convert<char>(v, allowByRef),         Convert<unsigned char>(v, allowByRef),
            Convert<short>(v, allowByRef),        Convert<unsigned short>(v, allowByRef),
            Convert<int>(v, allowByRef),          Convert<long>(v, allowByRef),
            Convert<unsigned int>(v, allowByRef), Convert<unsigned long>(v, allowByRef),
            Convert<float>(v, allowByRef),        Convert<double>(v, allowByRef),
            Convert<bool>(v, allowByRef),         Convert<CString>(v, allowByRef),
            Convert<IUnknown*>(v, allowByRef),    Convert<IDispatch*>(v, allowByRef)};
}

// Integer rows truncate or extend to the target width. I4 70000 (0x11170) gives 112 as char and
// 4464 (0x1170) as short. UINT 4000000000 gives -294967296 as int. Signed sources sign-extend (I1
// -2 gives 4294967294), while UI1 254 zero-extends (254 as short). Floats reach only float and
// double, BOOL only bool and BSTR only CString. I8, CY, DATE, a missing argument, EMPTY and NULL
// are refused everywhere.
struct Row {
    const char* source;
    COleVariant (*make)();
    bool byRef; // whether the source type has a by-reference form
    std::array<const char*, kTargets> expected;
};

// Targets, in order: char, unsigned char, short, unsigned short, int, long,
// unsigned int, unsigned long, float, double, bool, CString, IUnknown*,
// IDispatch*.
const Row kRows[] = {
    {"I1 -2",
     [] { return Make(VT_I1, 0xFE); },
     true,
     {"-2", "254", "-2", "65534", "-2", "-2", "4294967294", "4294967294", "-", "-", "-", "-", "-",
      "-"}},
    {"UI1 254",
     [] { return Make(VT_UI1, 0xFE); },
     true,
     {"-2", "254", "254", "254", "254", "254", "254", "254", "-", "-", "-", "-", "-", "-"}},
    {"I2 -2",
     [] { return Make(VT_I2, 0xFFFE); },
     true,
     {"-2", "254", "-2", "65534", "-2", "-2", "4294967294", "4294967294", "-", "-", "-", "-", "-",
      "-"}},
    {"UI2 65534",
     [] { return Make(VT_UI2, 0xFFFE); },
     true,
     {"-2", "254", "-2", "65534", "65534", "65534", "65534", "65534", "-", "-", "-", "-", "-",
      "-"}},
    {"I4 70000",
     [] { return Make(VT_I4, 70000); },
     true,
     {"112", "112", "4464", "4464", "70000", "70000", "70000", "70000", "-", "-", "-", "-", "-",
      "-"}},
    {"UI4 0xFFFFFFFE",
     [] { return Make(VT_UI4, 0xFFFFFFFE); },
     true,
     {"-2", "254", "-2", "65534", "-2", "-2", "4294967294", "4294967294", "-", "-", "-", "-", "-",
      "-"}},
    {"INT -70000",
     [] { return Make(VT_INT, 0xFFFEEE90); },
     true,
     {"-112", "144", "-4464", "61072", "-70000", "-70000", "4294897296", "4294897296", "-", "-",
      "-", "-", "-", "-"}},
    {"UINT 4000000000",
     [] { return Make(VT_UINT, 4000000000ll); },
     true,
     {"0", "0", "10240", "10240", "-294967296", "-294967296", "4000000000", "4000000000", "-", "-",
      "-", "-", "-", "-"}},
    {"R4 1.5",
     [] { return MakeR4(1.5f); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "1.5", "1.5", "-", "-", "-", "-"}},
    {"R8 0.1",
     [] { return MakeR8(0.1); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "0.100000001", "0.10000000000000001", "-", "-", "-",
      "-"}},
    {"BOOL -1",
     [] { return Make(VT_BOOL, 0xFFFF); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "true", "-", "-", "-"}},
    {"BOOL 0",
     [] { return Make(VT_BOOL, 0); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "false", "-", "-", "-"}},
    {"BSTR",
     [] { return COleVariant("構造"); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "'構造'", "-", "-"}},
    {"null BSTR",
     [] { return Make(VT_BSTR, 0); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "''", "-", "-"}},
    {"UNKNOWN",
     [] { return MakeObject(VT_UNKNOWN); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "object", "-"}},
    {"DISPATCH",
     [] { return MakeObject(VT_DISPATCH); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "object"}},
    {"I8 1",
     [] { return Make(VT_I8, 1); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {"CY 1",
     [] { return Make(VT_CY, 10000); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {"DATE",
     [] {
         // The bits are a valid double 1.0, but the DATE type alone makes every conversion fail.
         COleVariant v = MakeR8(1.0);
         v.vt = VT_DATE;
         return v;
     },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {"missing argument",
     [] { return COleVariant(AfxMissingArgument()); },
     true,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {"EMPTY",
     [] { return COleVariant(); },
     false,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {"NULL",
     [] { return Make(VT_NULL, 0); },
     false,
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
};

void ExpectRow(const std::array<const char*, kTargets>& expected,
               const std::array<std::string, kTargets>& got) {
    // Labels each failure with its target type, in the same order as ConvertAll.
    static const char* names[kTargets] = {
        "char", "unsigned char", "short",         "unsigned short", "int",
        "long", "unsigned int",  "unsigned long", "float",          "double",
        "bool", "CString",       "IUnknown*",     "IDispatch*"};
    for (int i = 0; i < kTargets; ++i)
        EXPECT_EQ(got[std::size_t(i)], expected[std::size_t(i)]) << "to " << names[i];
}

} // namespace

TEST(AStrictConversion, AcceptsOnlyItsSourceTypesByValueAndByReference) {
    const std::array<const char*, kTargets> refused{"-", "-", "-", "-", "-", "-", "-",
                                                    "-", "-", "-", "-", "-", "-", "-"};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.source);
        // The value is built once and reused by value, through a variant reference and through a
        // typed reference.
        COleVariant value = row.make();
        {
            SCOPED_TRACE("by value");
            // A plain value converts the same way whatever allowByRef is.
            ExpectRow(row.expected, ConvertAll(value, 0));
            ExpectRow(row.expected, ConvertAll(value, 1));
        }
        VARIANT toVariant{};
        // A reference to a variant is followed only when allowByRef is 1; with 0 every target
        // refuses it.
        toVariant.vt = VT_BYREF | VT_VARIANT;
        toVariant.pvarVal = &value;
        {
            SCOPED_TRACE("reference to a variant");
            ExpectRow(row.expected, ConvertAll(toVariant, 1));
            ExpectRow(refused, ConvertAll(toVariant, 0));
        }
        // EMPTY and NULL have no by-reference form.
        if (!row.byRef)
            continue;
        VARIANT ref{};
        ref.vt = VT_BYREF | value.vt;
        // llVal starts the value union, so this one address serves as the reference for every
        // member type, BSTR and object pointers included.
        ref.byref = &value.llVal;
        SCOPED_TRACE("by reference");
        ExpectRow(row.expected, ConvertAll(ref, 1));
        ExpectRow(refused, ConvertAll(ref, 0));
    }
}

TEST(AStrictConversion, FollowsChainedReferencesAndRefusesNullOnes) {
    COleVariant seven = Make(VT_I4, 7);
    VARIANT inner{}, outer{};
    inner.vt = outer.vt = VT_BYREF | VT_VARIANT;
    inner.pvarVal = &seven;
    outer.pvarVal = &inner;
    int n = 0;
    // Two levels of variant reference are followed down to the I4 7.
    EXPECT_EQ(VariantToXXX(&outer, &n, 1), S_OK);
    EXPECT_EQ(n, 7);
    // A null link anywhere in the chain makes the conversion fail.
    inner.pvarVal = nullptr;
    EXPECT_EQ(VariantToXXX(&outer, &n, 1), E_FAIL);
    VARIANT nullRef{};
    nullRef.vt = VT_BYREF | VT_I4;
    EXPECT_EQ(VariantToXXX(&nullRef, &n, 1), E_FAIL);
    EXPECT_EQ(VariantToXXX(nullptr, &n, 1), E_FAIL);
    // A null source or a null output pointer fails as well.
    EXPECT_EQ(VariantToXXX(&seven, static_cast<int*>(nullptr), 1), E_FAIL);
}

namespace {

// A one-dimensional SAFEARRAY of vt with the given lower bound and count. The COleVariant owns it
// and destroys it when cleared.
COleVariant Vector(VARTYPE vt, LONG lower, ULONG count) {
    COleVariant v;
    v.vt = VT_ARRAY | vt;
    v.parray = SafeArrayCreateVector(vt, lower, count);
    return v;
}

} // namespace

TEST(AStrictArrayConversion, AppendsTheElementsInOrderAfterTheExistingOnes) {
    COleVariant v = Vector(VT_R8, 1, 3);
    double values[] = {1.5, -2, 1e10};
    for (LONG i = 1; i <= 3; ++i)
        SafeArrayPutElement(v.parray, &i, &values[i - 1]);
    CArray<double, double> out;
    out.Add(99);
    // The three elements are appended after the 99 that is already there, giving [99, 1.5, -2,
    // 1e10].
    EXPECT_EQ(VariantToXXXArray(&v, &out, 0), S_OK);
    ASSERT_EQ(out.GetSize(), 4);
    EXPECT_EQ(out[0], 99);
    EXPECT_EQ(out[1], 1.5);
    EXPECT_EQ(out[2], -2);
    EXPECT_EQ(out[3], 1e10);

    COleVariant shorts = Vector(VT_I2, 0, 1);
    LONG zero = 0;
    std::int16_t minus = -5;
    SafeArrayPutElement(shorts.parray, &zero, &minus);
    CArray<unsigned int, unsigned int> wide;
    EXPECT_EQ(VariantToXXXArray(&shorts, &wide, 0), S_OK);
    // The I2 value -5 sign-extends to 0xFFFFFFFB for an unsigned int target, as the scalar rows
    // do.
    EXPECT_EQ(wide[0], 0xFFFFFFFBu) << "sign-extended like the scalar converter";

    COleVariant empty = Vector(VT_BSTR, 5, 0);
    CArray<CString, CString> texts;
    // An empty array succeeds and appends nothing, whatever its lower bound.
    EXPECT_EQ(VariantToXXXArray(&empty, &texts, 0), S_OK);
    EXPECT_EQ(texts.GetSize(), 0);
}

TEST(AStrictArrayConversion, ConvertsVariantElementsStrictlyAndStopsAtTheFirstFailure) {
    COleVariant v = Vector(VT_VARIANT, 0, 3);
    COleVariant elements[] = {Make(VT_BOOL, 0xFFFF), COleVariant("text"), Make(VT_BOOL, 0xFFFF)};
    for (LONG i = 0; i < 3; ++i)
        SafeArrayPutElement(v.parray, &i, &elements[i]);
    CArray<bool, bool> out;
    out.Add(true);
    // The second element is text, so conversion to bool fails there.
    EXPECT_EQ(VariantToXXXArray(&v, &out, 1), E_FAIL);
    // The output was grown by all three slots before the failure: [true, true, false, false].
    ASSERT_EQ(out.GetSize(), 4) << "grown by the full count";
    EXPECT_TRUE(out[1]);
    EXPECT_FALSE(out[2]);
    EXPECT_FALSE(out[3]) << "not read after the failure";

    CArray<CString, CString> texts;
    COleVariant strings = Vector(VT_VARIANT, 0, 1);
    LONG zero = 0;
    SafeArrayPutElement(strings.parray, &zero, &elements[1]);
    // A VARIANT element holding a BSTR converts to CString.
    EXPECT_EQ(VariantToXXXArray(&strings, &texts, 1), S_OK);
    EXPECT_EQ(texts[0], "text");
}

TEST(AStrictArrayConversion, RefusesOtherShapesWithoutTouchingTheOutput) {
    CArray<double, double> out;
    out.Add(1);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    COleVariant matrix;
    matrix.vt = VT_ARRAY | VT_R8;
    matrix.parray = SafeArrayCreate(VT_R8, 2, bounds);
    COleVariant ints = Vector(VT_I4, 0, 2);
    COleVariant lying = Vector(VT_I4, 0, 2);
    lying.vt = VT_ARRAY | VT_R8; // names another element type than the array holds
    COleVariant scalar = MakeR8(1);
    VARIANT byRef{};
    COleVariant doubles = Vector(VT_R8, 0, 2);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_R8;
    byRef.pparray = &doubles.parray;

    for (const VARIANT* v :
         {static_cast<const VARIANT*>(&matrix), static_cast<const VARIANT*>(&ints),
          static_cast<const VARIANT*>(&lying), static_cast<const VARIANT*>(&scalar),
          static_cast<const VARIANT*>(&byRef), static_cast<const VARIANT*>(nullptr)}) {
        // A 2-D array, an I4 array read as doubles, a vt that names another element type than the
        // array holds, a scalar, a reference while allowByRef is 0, and null. All fail before the
        // output grows.
        EXPECT_EQ(VariantToXXXArray(v, &out, 0), E_FAIL);
        EXPECT_EQ(out.GetSize(), 1);
    }
    // With allowByRef 1 the array reference is accepted and its two elements are appended, giving
    // a size of 3.
    EXPECT_EQ(VariantToXXXArray(&byRef, &out, 1), S_OK);
    EXPECT_EQ(out.GetSize(), 3);
    EXPECT_EQ(VariantToXXXArray(&doubles, static_cast<CArray<double, double>*>(nullptr), 0),
              E_FAIL);

    COleVariant objects = Vector(VT_DISPATCH, 0, 1);
    LONG zero = 0;
    // For VT_DISPATCH, SafeArrayPutElement takes the interface pointer itself and AddRefs it.
    SafeArrayPutElement(objects.parray, &zero, static_cast<IDispatch*>(&g_object));
    CArray<IDispatch*, IDispatch*> dispatches;
    CArray<IUnknown*, IUnknown*> unknowns;
    EXPECT_EQ(VariantToXXXArray(&objects, &dispatches, 0), S_OK);
    EXPECT_EQ(dispatches[0], &g_object);
    // Element types must match exactly: a dispatch array does not fill IUnknown* targets.
    EXPECT_EQ(VariantToXXXArray(&objects, &unknowns, 0), E_FAIL)
        << "an object array is not an unknown array";
}
