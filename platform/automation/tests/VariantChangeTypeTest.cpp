/*
 * Checks VariantChangeType against a table of conversions and a few targeted tests. Each Case row
 * builds a fresh source through a factory and names the target type and the flags. It also gives
 * the expected HRESULT and, on success, a factory for the expected variant. The parameterised test
 * runs one conversion per row into a destination that already holds text, so a failing row can
 * show that the destination was left alone. Same and Describe compare and print variants through
 * the union member their type selects. Separate tests cover conversion in place, independence from
 * the numeric locale, objects read through their default member, and arrays.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "platform/automation/OleAuto.h"
#include "platform/automation/tests/CountingDispatch.h"

namespace {

// Writes the value into the union member whose width matches vt, and the cast keeps only the low
// bits. So -5 for VT_I1 is stored as byte 251, and -1 for VT_BOOL as 0xFFFF, which is
// VARIANT_TRUE. Any type not listed takes all 64 bits, which is how the null reference row gets a
// zero pointer.
COleVariant Int(VARTYPE vt, long long value) {
    COleVariant v;
    v.vt = vt;
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        v.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        v.uiVal = static_cast<WORD>(value);
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        v.ulVal = static_cast<DWORD>(value);
        break;
    default: // VT_I8, VT_UI8, VT_CY (scaled by 10000)
        v.llVal = value;
        break;
    }
    return v;
}

// Only VT_R4 uses the float member; every other type in the table, VT_R8 and VT_DATE, stores a
// double.
COleVariant Real(VARTYPE vt, double value) {
    COleVariant v;
    v.vt = vt;
    if (vt == VT_R4)
        v.fltVal = static_cast<float>(value);
    else
        v.dblVal = value;
    return v;
}

COleVariant Text(const char* text) {
    return COleVariant(text);
}

// VT_NULL carries no value; the NULL-to-NULL row uses this both as its source and as its expected
// result.
COleVariant Null() {
    COleVariant v;
    v.vt = VT_NULL;
    return v;
}

// What a conversion should give: a failure code, or S_OK and this value.
struct Case {
    // Label of the row; the generated test name is also built from it.
    const char* what;
    // A factory rather than a value, so every run converts a freshly built source, and a row can
    // build variants that hold pointers or strings.
    std::function<COleVariant()> source;
    VARTYPE target;
    // Passed to VariantChangeType; zero in every row except the one that asks for
    // VARIANT_ALPHABOOL.
    WORD flags;
    HRESULT hr;
    // Null for rows whose hr is a failure; the test returns before it would call it.
    std::function<COleVariant()> expected;
};

// Formats a variant for failure messages using the member its type selects; any other type shows
// the raw 64 bits of llVal.
std::string Describe(const VARIANT& v) {
    if (v.vt == VT_BSTR)
        return "BSTR \"" + AfxBSTRToString(v.bstrVal).str() + "\"";
    if (v.vt == VT_R4)
        return "R4 " + std::to_string(v.fltVal);
    if (v.vt == VT_R8 || v.vt == VT_DATE)
        return "vt " + std::to_string(v.vt) + " " + std::to_string(v.dblVal);
    return "vt " + std::to_string(v.vt) + " bits " + std::to_string(v.llVal);
}

// Two variants are equal when their types match and the selected member matches. Integer, currency
// and boolean types fall to the default and compare all 64 bits of llVal, so both sides must also
// agree in the bytes their value leaves unused. Floating values compare with ==, so -0.0 equals
// 0.0 and a NaN never matches.
bool Same(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_BSTR:
        return AfxBSTRToString(a.bstrVal) == AfxBSTRToString(b.bstrVal);
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
        return a.dblVal == b.dblVal;
    default:
        return a.llVal == b.llVal;
    }
}

// Storage that the by-reference rows point at. As globals, they outlive the factory that returns
// the source, and their values 7 and 9 are the ones the expected results show.
std::int32_t g_referenced = 7;
COleVariant g_inner = Int(VT_I4, 9);

// On success the result must match the expected variant in both type and value. R8 2.5 rounds to
// the even 2, while 3.5 rounds to 4. CY counts ten-thousandths, so 25000 is 2.5 and also becomes
// 2, and R8 1.23456 becomes 12345.6 ten-thousandths, rounded to 12346. 2147483647.5 rounds past
// the I4 maximum and overflows, while .4 fits. DATE counts days, with the fraction as the time of
// day: 36526.5 is noon on 2000-01-01, and -1.25 is 06:00 on 1899-12-29.
const Case kCases[] = {
    // integers among themselves: range checks
    {"I4 fits I2", [] { return Int(VT_I4, 7); }, VT_I2, 0, S_OK, [] { return Int(VT_I2, 7); }},
    {"I4 70000 to I2", [] { return Int(VT_I4, 70000); }, VT_I2, 0, DISP_E_OVERFLOW, nullptr},
    {"I4 -1 to UI1", [] { return Int(VT_I4, -1); }, VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
    {"I2 -2 to I4", [] { return Int(VT_I2, -2); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, -2); }},
    {"UI4 max to I4", [] { return Int(VT_UI4, 0xFFFFFFFF); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"UI2 65534 to I4", [] { return Int(VT_UI2, 65534); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, 65534); }},
    {"I8 beyond I4", [] { return Int(VT_I8, 1ll << 40); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"I1 -5 to UI8", [] { return Int(VT_I1, -5); }, VT_UI8, 0, DISP_E_OVERFLOW, nullptr},
    {"INT to UINT", [] { return Int(VT_INT, 12); }, VT_UINT, 0, S_OK,
     [] { return Int(VT_UINT, 12); }},
    // reals to integers: banker's rounding
    {"2.5 to I4", [] { return Real(VT_R8, 2.5); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, 2); }},
    {"3.5 to I4", [] { return Real(VT_R8, 3.5); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, 4); }},
    {"-2.5 to I4", [] { return Real(VT_R8, -2.5); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, -2); }},
    {"2.6 to I2", [] { return Real(VT_R8, 2.6); }, VT_I2, 0, S_OK, [] { return Int(VT_I2, 3); }},
    {"R4 -1.5 to I4", [] { return Real(VT_R4, -1.5); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, -2); }},
    {"2147483647.4 to I4", [] { return Real(VT_R8, 2147483647.4); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, 2147483647); }},
    {"2147483647.5 to I4", [] { return Real(VT_R8, 2147483647.5); }, VT_I4, 0, DISP_E_OVERFLOW,
     nullptr},
    {"255.5 to UI1", [] { return Real(VT_R8, 255.5); }, VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
    {"1e300 to R4", [] { return Real(VT_R8, 1e300); }, VT_R4, 0, DISP_E_OVERFLOW, nullptr},
    {"R4 to R8", [] { return Real(VT_R4, 1.5); }, VT_R8, 0, S_OK, [] { return Real(VT_R8, 1.5); }},
    {"I4 to R8", [] { return Int(VT_I4, -3); }, VT_R8, 0, S_OK, [] { return Real(VT_R8, -3); }},
    // currency: scaled by 10000
    {"CY 2.5 to I4", [] { return Int(VT_CY, 25000); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, 2); }},
    {"CY 3.5 to I4", [] { return Int(VT_CY, 35000); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, 4); }},
    {"R8 to CY", [] { return Real(VT_R8, 1.23456); }, VT_CY, 0, S_OK,
     [] { return Int(VT_CY, 12346); }},
    {"CY to text", [] { return Int(VT_CY, -12345); }, VT_BSTR, 0, S_OK,
     [] { return Text("-1.2345"); }},
    {"CY 1.5 to text", [] { return Int(VT_CY, 15000); }, VT_BSTR, 0, S_OK,
     [] { return Text("1.5"); }},
    // numbers to text, C locale
    {"0.1 to text", [] { return Real(VT_R8, 0.1); }, VT_BSTR, 0, S_OK, [] { return Text("0.1"); }},
    {"1e20 to text", [] { return Real(VT_R8, 1e20); }, VT_BSTR, 0, S_OK,
     [] { return Text("1E+20"); }},
    {"1/3 to text", [] { return Real(VT_R8, 1.0 / 3.0); }, VT_BSTR, 0, S_OK,
     [] { return Text("0.333333333333333"); }},
    {"R4 0.1 to text", [] { return Real(VT_R4, 0.1); }, VT_BSTR, 0, S_OK,
     [] { return Text("0.1"); }},
    {"I4 to text", [] { return Int(VT_I4, -42); }, VT_BSTR, 0, S_OK, [] { return Text("-42"); }},
    {"UI8 max to text", [] { return Int(VT_UI8, -1); }, VT_BSTR, 0, S_OK,
     [] { return Text("18446744073709551615"); }},
    // text to numbers
    {"' 12 ' to I4", [] { return Text(" 12 "); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, 12); }},
    {"'-1.5e3' to I4", [] { return Text("-1.5e3"); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, -1500); }},
    {"'2.5' to I2", [] { return Text("2.5"); }, VT_I2, 0, S_OK, [] { return Int(VT_I2, 2); }},
    {"'0.25' to R8", [] { return Text("0.25"); }, VT_R8, 0, S_OK, [] { return Real(VT_R8, 0.25); }},
    {"'+.5' to R8", [] { return Text("+.5"); }, VT_R8, 0, S_OK, [] { return Real(VT_R8, 0.5); }},
    {"'1,5' to R8", [] { return Text("1,5"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"'abc' to I4", [] { return Text("abc"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"'' to I4", [] { return Text(""); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"'inf' to R8", [] { return Text("inf"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"'0x10' to I4", [] { return Text("0x10"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"'99999999999' to I4", [] { return Text("99999999999"); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"'1e400' to R8", [] { return Text("1e400"); }, VT_R8, 0, DISP_E_OVERFLOW, nullptr},
    {"'1e-400' to R8", [] { return Text("1e-400"); }, VT_R8, 0, S_OK,
     [] { return Real(VT_R8, 0); }},
    // booleans
    {"'True' to BOOL", [] { return Text("True"); }, VT_BOOL, 0, S_OK,
     [] { return Int(VT_BOOL, -1); }},
    {"'false' to BOOL", [] { return Text("false"); }, VT_BOOL, 0, S_OK,
     [] { return Int(VT_BOOL, 0); }},
    {"'2' to BOOL", [] { return Text("2"); }, VT_BOOL, 0, S_OK, [] { return Int(VT_BOOL, -1); }},
    {"'yes' to BOOL", [] { return Text("yes"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"I4 5 to BOOL", [] { return Int(VT_I4, 5); }, VT_BOOL, 0, S_OK,
     [] { return Int(VT_BOOL, -1); }},
    {"R8 0 to BOOL", [] { return Real(VT_R8, 0); }, VT_BOOL, 0, S_OK,
     [] { return Int(VT_BOOL, 0); }},
    {"BOOL to I4", [] { return Int(VT_BOOL, -1); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, -1); }},
    {"BOOL to text", [] { return Int(VT_BOOL, -1); }, VT_BSTR, 0, S_OK, [] { return Text("-1"); }},
    {"BOOL to text alpha", [] { return Int(VT_BOOL, 0); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK,
     [] { return Text("False"); }},
    // dates
    {"date to text", [] { return Real(VT_DATE, 36526.5); }, VT_BSTR, 0, S_OK,
     [] { return Text("2000-01-01 12:00:00"); }},
    {"day to text", [] { return Real(VT_DATE, 36526); }, VT_BSTR, 0, S_OK,
     [] { return Text("2000-01-01"); }},
    {"time to text", [] { return Real(VT_DATE, 0.25); }, VT_BSTR, 0, S_OK,
     [] { return Text("06:00:00"); }},
    {"old date to text", [] { return Real(VT_DATE, -1.25); }, VT_BSTR, 0, S_OK,
     [] { return Text("1899-12-29 06:00:00"); }},
    {"text to date", [] { return Text("2000-01-01 12:00"); }, VT_DATE, 0, S_OK,
     [] { return Real(VT_DATE, 36526.5); }},
    {"old text to date", [] { return Text("1899-12-29 06:00:00"); }, VT_DATE, 0, S_OK,
     [] { return Real(VT_DATE, -1.25); }},
    {"30 February", [] { return Text("2000-02-30"); }, VT_DATE, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"I4 to date", [] { return Int(VT_I4, 36526); }, VT_DATE, 0, S_OK,
     [] { return Real(VT_DATE, 36526); }},
    {"1e7 to date", [] { return Real(VT_R8, 1e7); }, VT_DATE, 0, DISP_E_OVERFLOW, nullptr},
    {"date to I4", [] { return Real(VT_DATE, 36526.5); }, VT_I4, 0, S_OK,
     [] { return Int(VT_I4, 36526); }},
    // empty, null, error
    {"EMPTY to I4", [] { return COleVariant(); }, VT_I4, 0, S_OK, [] { return Int(VT_I4, 0); }},
    {"EMPTY to text", [] { return COleVariant(); }, VT_BSTR, 0, S_OK, [] { return Text(""); }},
    {"EMPTY to BOOL", [] { return COleVariant(); }, VT_BOOL, 0, S_OK,
     [] { return Int(VT_BOOL, 0); }},
    {"EMPTY to object", [] { return COleVariant(); }, VT_DISPATCH, 0, S_OK,
     [] { return COleVariant::TakeDispatch(nullptr); }},
    {"I4 to EMPTY", [] { return Int(VT_I4, 3); }, VT_EMPTY, 0, S_OK, [] { return COleVariant(); }},
    {"NULL to I4", Null, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"NULL to NULL", Null, VT_NULL, 0, S_OK, Null},
    {"ERROR to I4", [] { return Int(VT_ERROR, DISP_E_PARAMNOTFOUND); }, VT_I4, 0,
     DISP_E_TYPEMISMATCH, nullptr},
    {"I4 to object", [] { return Int(VT_I4, 1); }, VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"text to object", [] { return Text("x"); }, VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, nullptr},
    // references are read through
    {"by-reference I4 to text",
     [] {
         // The pointer member holds the address of g_referenced, so the conversion must read the 7
         // behind it and produce the text "7".
         COleVariant v;
         v.vt = VT_BYREF | VT_I4;
         v.plVal = &g_referenced;
         return v;
     },
     VT_BSTR, 0, S_OK, [] { return Text("7"); }},
    {"reference to a variant to R8",
     [] {
         // A reference to another variant: the conversion reads g_inner, an I4 holding 9, and
         // turns it into R8 9.
         COleVariant v;
         v.vt = VT_BYREF | VT_VARIANT;
         v.pvarVal = &g_inner;
         return v;
     },
     VT_R8, 0, S_OK, [] { return Real(VT_R8, 9); }},
    {"null reference", [] { return Int(VT_BYREF | VT_I4, 0); }, VT_I4, 0, E_INVALIDARG, nullptr},
    // types that are not conversions
    {"unknown source type", [] { return Int(0x7F, 0); }, VT_I4, 0, DISP_E_BADVARTYPE, nullptr},
    {"by-reference target", [] { return Int(VT_I4, 1); }, VT_BYREF | VT_I4, 0, DISP_E_BADVARTYPE,
     nullptr},
    {"VARIANT target", [] { return Int(VT_I4, 1); }, VT_VARIANT, 0, DISP_E_BADVARTYPE, nullptr},
};

// Value-parameterised fixture; the instantiation below turns each Case row into one test.
class AVariantConversion : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(AVariantConversion, GivesTheAutomationResult) {
    const Case& c = GetParam();
    COleVariant source = c.source();
    // The destination starts out as text, so a failing row can check that its old content
    // survived.
    COleVariant result = Text("previous content");
    HRESULT hr = VariantChangeType(&result, &source, c.flags, c.target);
    EXPECT_EQ(hr, c.hr);
    // Branches on the expected code rather than the returned one, so a row meant to fail still
    // checks the destination when the call returned S_OK.
    if (FAILED(c.hr)) {
        EXPECT_EQ(AfxBSTRToString(result.bstrVal), "previous content")
            << "a failed conversion leaves the destination alone";
        return;
    }
    COleVariant expected = c.expected();
    EXPECT_TRUE(Same(result, expected)) << Describe(result) << " instead of " << Describe(expected);
}

// Test names may use only letters, digits and underscores, so every other character becomes '_'.
// The row index keeps the names unique: the first row, "I4 fits I2", becomes I4_fits_I2_0.
INSTANTIATE_TEST_SUITE_P(Table, AVariantConversion, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + "_" + std::to_string(info.index);
                         });

// The same variant is both source and destination: the text "123" must become I4 123, and that I4
// must then turn back into the text "123".
TEST(AVariantConversionInPlace, FreesTheSourceItReplaces) {
    COleVariant v = Text("123");
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 123);
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(AfxBSTRToString(v.bstrVal), "123");
}

TEST(AVariantConversion, IgnoresTheProcessLocale) {
    // A null name only queries the locale. The result is copied into saved because a later
    // setlocale call may overwrite the string it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    // Either locale writes 1.5 as 1,5; if neither is installed, the test is skipped with the
    // locale unchanged.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    COleVariant r = Real(VT_R8, 1.5), text;
    EXPECT_EQ(VariantChangeType(&text, &r, 0, VT_BSTR), S_OK);
    COleVariant back;
    EXPECT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK);
    // The saved locale is restored as soon as both conversions are done, before the checks, so the
    // rest of the process keeps its former numeric locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The text "1.5" and the round trip back to 1.5 show that both directions use a dot whatever
    // LC_NUMERIC says.
    EXPECT_EQ(AfxBSTRToString(text.bstrVal), "1.5");
    EXPECT_EQ(back.dblVal, 1.5);
}

TEST(AVariantConversion, ReadsAnObjectThroughItsDefaultMember) {
    // The object lives on the stack, so every reference handed out below must be given back before
    // it goes out of scope; the checks on refs track this.
    CountingDispatch object;
    object.hasValue = true;
    object.value = Int(VT_I4, 42);
    {
        // The AddRef pays for the reference that source adopts, so refs stays balanced when source
        // is destroyed at the end of the block.
        object.AddRef();
        COleVariant source = COleVariant::TakeDispatch(&object);
        COleVariant out;
        // With flags 0 the object's value, I4 42, is read and converted, which gives the text
        // "42".
        EXPECT_EQ(VariantChangeType(&out, &source, 0, VT_BSTR), S_OK);
        EXPECT_EQ(AfxBSTRToString(out.bstrVal), "42");
        // VARIANT_NOVALUEPROP forbids reading the value, so the object cannot become a number.
        EXPECT_EQ(VariantChangeType(&out, &source, VARIANT_NOVALUEPROP, VT_I4),
                  DISP_E_TYPEMISMATCH);
        // Converting to VT_UNKNOWN keeps the object itself. out then holds the same pointer, and
        // refs is expected at 3, one more than before this conversion.
        EXPECT_EQ(VariantChangeType(&out, &source, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 3);
        COleVariant back;
        // Converting back from VT_UNKNOWN to VT_DISPATCH yields the same object.
        EXPECT_EQ(VariantChangeType(&back, &out, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(back.pdispVal, &object);
    }
    // Leaving the block destroys source, out and back, and the count must be back at its starting
    // value.
    EXPECT_EQ(object.refs, 1) << "every reference taken was given back";
    // Once the object has no value to offer, it cannot be converted to a number.
    object.hasValue = false;
    // No AddRef this time; source.Detach() below drops the pointer without releasing it, so the
    // count is not touched.
    COleVariant source = COleVariant::TakeDispatch(&object);
    COleVariant out;
    EXPECT_EQ(VariantChangeType(&out, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
    source.Detach();
    // A null object has no value to read, so I4 fails, yet VT_UNKNOWN succeeds and carries the
    // null pointer.
    COleVariant none = COleVariant::TakeDispatch(nullptr);
    EXPECT_EQ(VariantChangeType(&out, &none, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &none, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.punkVal, nullptr);
}

TEST(AVariantConversion, CopiesArraysOnlyToTheirOwnType) {
    COleVariant array;
    array.vt = VT_ARRAY | VT_I4;
    // A vector of two I4 elements with lower bound 0.
    array.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    COleVariant copy;
    EXPECT_EQ(VariantChangeType(&copy, &array, 0, VT_ARRAY | VT_I4), S_OK);
    // A successful conversion must give the copy an array of its own rather than share the
    // source's.
    EXPECT_NE(copy.parray, array.parray);
    // An array converts neither to another element type nor to a scalar type.
    EXPECT_EQ(VariantChangeType(&copy, &array, 0, VT_ARRAY | VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&copy, &array, 0, VT_I4), DISP_E_TYPEMISMATCH);
}
