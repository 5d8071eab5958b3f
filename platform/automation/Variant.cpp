/*
 * Implements the automation variant routines (initialising, clearing, copying, copying through
 * references and changing type) and the owning COleVariant wrapper. A conversion enters through
 * VariantChangeType, which validates both types, flattens references with Deref into a borrowed
 * by-value view, and hands that view to Convert. Convert settles array, null, error, interface and
 * text targets first, and reads an object's default value property at most once. It parses strings
 * for booleans and dates and sends every other value through the intermediate Number, where it is
 * rounded and range-checked for the target. The copying and converting routines build their result
 * in a local and clear the destination only once that result exists, so a failed call leaves the
 * destination as it was.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/automation/OleAuto.h"

namespace {

// The types a variant may hold by value; VT_VARIANT and VT_DECIMAL are absent, so IsValidType
// accepts them only by reference or as array elements.
bool IsScalarType(VARTYPE t) {
    switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Scalars minus VT_EMPTY and VT_NULL, plus VT_VARIANT and VT_DECIMAL: the types that may sit
// behind a reference or inside an array.
bool IsArrayElementType(VARTYPE t) {
    return (IsScalarType(t) && t != VT_EMPTY && t != VT_NULL) || t == VT_VARIANT || t == VT_DECIMAL;
}

bool IsValidType(VARTYPE vt) {
    // Any flag bit other than VT_ARRAY and VT_BYREF makes the type invalid.
    if (vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK))
        return false;
    VARTYPE base = vt & VT_TYPEMASK;
    // Arrays are judged by their element type alone, so VT_ARRAY|VT_BYREF|VT_I4 passes here as
    // well.
    if (vt & VT_ARRAY)
        return IsArrayElementType(base);
    if (vt & VT_BYREF)
        return IsArrayElementType(base);
    return IsScalarType(base);
}

// ---------------------------------------------------------------------------
// Reading through references: `view` becomes a by-value variant that shares
// (does not own) the referenced content.

HRESULT Deref(const VARIANT& src, VARIANT& view) {
    // The view starts as a bitwise copy: nothing is AddRef'd or duplicated, so it must never be
    // cleared and stays valid only while src and the referenced storage live.
    view = src;
    // Each VT_BYREF|VT_VARIANT link is followed in turn; a chain longer than 65 links, including a
    // variant that points at itself, fails with E_INVALIDARG.
    for (int depth = 0; view.vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!view.pvarVal || depth > 64)
            return E_INVALIDARG;
        view = *view.pvarVal;
    }
    if (!(view.vt & VT_BYREF))
        return S_OK;
    // A null reference pointer is refused for every referenced type.
    if (!view.byref)
        return E_INVALIDARG;
    VARTYPE base = view.vt & ~VT_BYREF;
    // pparray points at the caller's SAFEARRAY pointer; the view takes the array itself and keeps
    // VT_ARRAY in vt once VT_BYREF is dropped below.
    if (base & VT_ARRAY) {
        view.parray = *view.pparray;
    } else {
        switch (base) {
        case VT_I1:
        case VT_UI1:
            view.llVal = 0;
            view.bVal = *view.pbVal;
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: {
            // The value is read into a local before llVal is zeroed, because llVal shares storage
            // with the pointer being read; zeroing leaves the wider members reading zero above the
            // value.
            WORD w = *view.puiVal;
            view.llVal = 0;
            view.uiVal = w;
            break;
        }
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR: {
            DWORD d = *view.pulVal;
            view.llVal = 0;
            view.ulVal = d;
            break;
        }
        // The 8-byte types copy their bit pattern through ullVal, which replaces the pointer only
        // after it has been read.
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            view.ullVal = *view.pullVal;
            break;
        case VT_BSTR:
            view.bstrVal = *view.pbstrVal;
            break;
        case VT_UNKNOWN:
            view.punkVal = *view.ppunkVal;
            break;
        case VT_DISPATCH:
            view.pdispVal = *view.ppdispVal;
            break;
        case VT_DECIMAL:
            // No by-value form fits a variant: the view keeps the pointer
            // (pdecVal), which only the converters below read.
            view.vt = VT_DECIMAL;
            return S_OK;
        // VT_EMPTY, VT_NULL and any other unlisted base behind VT_BYREF end here.
        default:
            return DISP_E_BADVARTYPE;
        }
    }
    // Dropping VT_BYREF turns the view into the by-value form of the referenced type.
    view.vt = base;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Numbers.

struct Number {
    // kind selects the field: integer and currency use i (currency as the amount times 10000, so
    // 1.2345 is 12345), real uses d. i is 128-bit so that every signed and unsigned 64-bit value
    // fits, and an integer times 10000 in the VT_CY case cannot overflow before its range check.
    enum Kind { integer, real, currency } kind = integer;
    __int128 i = 0; // integer; currency scaled by 10000
    double d = 0;
};

// 2^63 and 2^64 as doubles, the exclusive bounds for rounded reals.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr double kMinDate = -657434.0; // 100-01-01
constexpr double kMaxDate = 2958466.0; // 10000-01-01, exclusive

// Rounds to nearest with ties to even: 2.5 gives floor 2, diff 0.5, 2 is even, so 2; 3.5 gives 4;
// -2.5 gives floor -3, odd, so -2.
double BankersRound(double x) {
    double r = std::floor(x);
    double diff = x - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

// Rounds a currency amount to a whole number, half to even.
__int128 RoundCurrency(__int128 scaled) {
    // C++ division truncates toward zero, so a negative remainder is moved into 0..9999 with the
    // quotient lowered: -25000 (-2.5) gives q -2, r -5000, then r 5000, q -3; a tie with odd q
    // rounds up to -2.
    __int128 q = scaled / 10000, r = scaled % 10000;
    if (r < 0) {
        r += 10000;
        --q;
    }
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    return q;
}

// The 96-bit magnitude Hi32:Lo64 is divided by 10^scale and negated when bit 7 of sign is set, so
// Lo64 12345 with scale 2 gives 123.45; the double keeps about 15 significant digits.
double DecimalValue(const DECIMAL& dec) {
    double v = double(dec.Hi32) * kTwo64 + double(dec.Lo64);
    v /= std::pow(10.0, dec.scale);
    return (dec.sign & 0x80) ? -v : v;
}

std::string_view Trim(std::string_view s) {
    // Only space, tab, CR and LF count as blanks.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII-only case folding: bytes outside A–Z must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Parses a decimal number in the C locale: optional sign, digits with an
// optional point and exponent. No hex, no infinities, no grouping.
HRESULT ParseNumber(std::string_view text, Number& n) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // After the sign the text must start with a digit or a point, so "", "-", "e5" and "+-1" fail.
    if (text.empty() ||
        !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return DISP_E_TYPEMISMATCH;
    // This character screen rejects "inf", "nan", "0x1F" and "1,000" before from_chars, which
    // would accept the first two in general format.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
              c == '+' || c == '-'))
            return DISP_E_TYPEMISMATCH;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // An integer is tried first and must take the whole text: "12" is integer, while "12.0", "1e3"
    // and anything above 2^64-1 fall through to the double parse.
    unsigned long long u = 0;
    auto [pi, ei] = std::from_chars(first, last, u);
    if (ei == std::errc() && pi == last) {
        n.kind = Number::integer;
        n.i = negative ? -static_cast<__int128>(u) : static_cast<__int128>(u);
        return S_OK;
    }
    double d = 0;
    auto [pd, ed] = std::from_chars(first, last, d, std::chars_format::general);
    // Trailing text such as "1.2.3" or "1e5-" stops from_chars short of the end and is a mismatch.
    if (pd != last || (ed != std::errc() && ed != std::errc::result_out_of_range))
        return DISP_E_TYPEMISMATCH;
    if (ed == std::errc::result_out_of_range) {
        // Too small rounds to 0; too large does not fit.
        std::size_t e = text.find_first_of("eE");
        std::string_view mantissa = text.substr(0, e);
        // An out-of-range result counts as too small when the exponent is negative or no nonzero
        // digit stands before the point, so "1e-400" becomes 0 while "1e400" gives
        // DISP_E_OVERFLOW.
        bool tiny =
            (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') ||
            mantissa.find_first_not_of("0.") == std::string_view::npos ||
            mantissa.substr(0, mantissa.find('.')).find_first_not_of('0') == std::string_view::npos;
        if (!tiny)
            return DISP_E_OVERFLOW;
        d = 0;
    }
    n.kind = Number::real;
    n.d = negative ? -d : d;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Dates: days since 1899-12-30; for days before it the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00).

constexpr long long kEpochOffset = 25569; // days from 1899-12-30 to 1970-01-01

// Days from 1970-01-01 in the proleptic Gregorian calendar, using 400-year eras of 146097 days and
// years that start in March so the leap day comes last. For 1970-01-01: y 1969, era 4, yoe 369,
// doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil over the same March-based eras; -25569 gives 1899-12-30.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// m must be 1..12; Gregorian leap rule, so February 1900 has 28 days and February 2000 has 29.
unsigned DaysInMonth(long long y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return (m == 2 && leap) ? 29 : days[m - 1];
}

HRESULT FormatDate(double date, std::string& out) {
    // The negated test also rejects NaN.
    if (!(date >= kMinDate && date < kMaxDate))
        return DISP_E_OVERFLOW;
    // trunc keeps the calendar day of a negative date and the fraction is taken by its magnitude:
    // -1.25 gives day -1 and 21600 seconds, 06:00.
    double whole = std::trunc(date);
    long long day = static_cast<long long>(whole);
    long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
    // A fraction that rounds to a whole day carries into the next calendar day: 1.9999999 prints
    // as day 2 at midnight.
    if (seconds >= 86400) {
        ++day;
        seconds = 0;
    }
    long long y;
    unsigned m, d;
    CivilFromDays(day - kEpochOffset, y, m, d);
    char buf[40];
    int len = 0;
    // Day 0 with a time prints the time alone (0.5 is "12:00:00"); a whole day prints only the
    // date (25569.0 is "1970-01-01"); 25569.75 is "1970-01-01 18:00:00".
    if (day != 0 || seconds == 0)
        len = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
    if (seconds != 0)
        len += std::snprintf(buf + len, sizeof buf - std::size_t(len), "%s%02lld:%02lld:%02lld",
                             len ? " " : "", seconds / 3600, seconds / 60 % 60, seconds % 60);
    out.assign(buf, std::size_t(len));
    return S_OK;
}

// Takes as many digits as are present up to digitsMax and fails below digitsMin; s advances only
// on success, so "2024-" read as 4..4 digits yields 2024 and leaves "-".
bool ReadInt(std::string_view& s, int digitsMin, int digitsMax, long long& v) {
    int n = 0;
    v = 0;
    while (n < int(s.size()) && n < digitsMax && std::isdigit(static_cast<unsigned char>(s[n]))) {
        v = v * 10 + (s[n] - '0');
        ++n;
    }
    if (n < digitsMin)
        return false;
    s.remove_prefix(std::size_t(n));
    return true;
}

bool ReadChar(std::string_view& s, char c) {
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

// Accepts H:MM or HH:MM with optional :SS; "7:05" gives 25500 seconds, while "7:5" and "24:00"
// fail.
bool ParseTime(std::string_view& s, long long& seconds) {
    long long h, mi, se = 0;
    if (!ReadInt(s, 1, 2, h) || !ReadChar(s, ':') || !ReadInt(s, 2, 2, mi))
        return false;
    // A colon not followed by two digits fails rather than being left in s.
    if (ReadChar(s, ':') && !ReadInt(s, 2, 2, se))
        return false;
    if (h > 23 || mi > 59 || se > 59)
        return false;
    seconds = h * 3600 + mi * 60 + se;
    return true;
}

HRESULT ParseDate(std::string_view text, double& date) {
    std::string_view s = Trim(text);
    long long day = 0, seconds = 0;
    bool haveDate = false, haveTime = false;
    std::string_view probe = s;
    long long y, mo, d;
    // probe is a copy, so text that opens with a time such as "12:30" is read again from s by the
    // else branch.
    if (ReadInt(probe, 4, 4, y) && (probe.starts_with('-') || probe.starts_with('/'))) {
        // The separator must repeat: "2024-1-2" and "2024/1/2" parse, "2024-1/2" does not.
        char sep = probe.front();
        probe.remove_prefix(1);
        if (!ReadInt(probe, 1, 2, mo) || !ReadChar(probe, sep) || !ReadInt(probe, 1, 2, d))
            return DISP_E_TYPEMISMATCH;
        // Years below 100 are refused, matching kMinDate; four digits cap the year at 9999.
        if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, unsigned(mo)))
            return DISP_E_TYPEMISMATCH;
        day = DaysFromCivil(y, unsigned(mo), unsigned(d)) + kEpochOffset;
        haveDate = true;
        s = probe;
        // One space or a 'T' may introduce a time after the date.
        if (!s.empty() && (s.front() == ' ' || s.front() == 'T')) {
            s.remove_prefix(1);
            if (!ParseTime(s, seconds))
                return DISP_E_TYPEMISMATCH;
            haveTime = true;
        }
    } else {
        if (!ParseTime(s, seconds))
            return DISP_E_TYPEMISMATCH;
        haveTime = true;
    }
    // Leftover text such as "2024-01-02x" is a mismatch.
    if (!s.empty() || !(haveDate || haveTime))
        return DISP_E_TYPEMISMATCH;
    double t = double(seconds) / 86400.0;
    // For days before the epoch the time is subtracted, so day -1 at 06:00 becomes -1.25, the form
    // FormatDate reads back.
    date = double(day) + (day < 0 ? -t : t);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Text.

std::string FormatReal(double v, int precision) {
    char buf[64];
    // General format with a digit count: 7 for float and 15 for double, with trailing zeros
    // dropped, so 1e20 becomes "1E+20" after the case change; a failed conversion yields "".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    std::string s(buf, ec == std::errc() ? p : buf);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

std::string FormatCurrency(long long scaled) {
    // The magnitude is taken in unsigned arithmetic so the most negative amount does not overflow.
    unsigned long long a = scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled)
                                      : static_cast<unsigned long long>(scaled);
    std::string s = (scaled < 0 ? "-" : "") + std::to_string(a / 10000);
    // The fraction keeps four digits minus trailing zeros: -12345 prints "-1.2345", 25000 prints
    // "2.5", 30000 prints "3".
    if (unsigned long long frac = a % 10000) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%04llu", frac);
        std::string f(buf);
        while (f.back() == '0')
            f.pop_back();
        s += f;
    }
    return s;
}

IUnknown* UnknownOf(const VARIANT& v) {
    // A VT_DISPATCH pointer is converted to IUnknown; every other vt is read through punkVal.
    return v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
}

// Reads the object's DISPID_VALUE property with no arguments into out, which the caller then owns;
// every failure becomes DISP_E_TYPEMISMATCH, and the IDispatch from QueryInterface is released
// either way.
HRESULT ValueProperty(IUnknown* unknown, VARIANT& out) {
    if (!unknown)
        return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
        !dispatch)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // out starts empty so the callee writes into an empty variant and VariantClear on failure is
    // valid.
    out = VARIANT{};
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &none, &out, nullptr, nullptr);
    dispatch->Release();
    if (FAILED(hr)) {
        VariantClear(&out);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Declared ahead because ConvertValueOf and Convert call each other.
HRESULT Convert(const VARIANT& src, WORD flags, VARTYPE vt, VARIANT& out);

// Converts an object's default value instead of the object.
HRESULT ConvertValueOf(IUnknown* object, WORD flags, VARTYPE vt, VARIANT& out) {
    // The flag is added to the nested call below, so an object whose default value is again an
    // object is not followed a second time.
    if (flags & VARIANT_NOVALUEPROP)
        return DISP_E_TYPEMISMATCH;
    VARIANT value{};
    HRESULT hr = ValueProperty(object, value);
    if (FAILED(hr))
        return hr;
    VARIANT view;
    // The default value may itself be a reference; the view borrows from value, so value is
    // cleared only after Convert has made its own copies.
    hr = Deref(value, view);
    if (SUCCEEDED(hr))
        hr = Convert(view, flags | VARIANT_NOVALUEPROP, vt, out);
    VariantClear(&value);
    return hr;
}

// VT_EMPTY is integer 0, VT_BOOL comes through iVal so VARIANT_TRUE is -1, VT_DATE is real days,
// and text is parsed by ParseNumber; null, error and interface values are mismatches here.
HRESULT ToNumber(const VARIANT& v, Number& n) {
    n = Number{};
    switch (v.vt) {
    case VT_EMPTY:
        return S_OK;
    case VT_I1:
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): VT_I1 is signed; its sign carries over
        n.i = static_cast<signed char>(v.cVal);
        return S_OK;
    case VT_UI1:
        n.i = v.bVal;
        return S_OK;
    case VT_I2:
    case VT_BOOL:
        n.i = v.iVal;
        return S_OK;
    case VT_UI2:
        n.i = v.uiVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        n.i = v.lVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        n.i = v.ulVal;
        return S_OK;
    case VT_I8:
        n.i = v.llVal;
        return S_OK;
    case VT_UI8:
        n.i = v.ullVal;
        return S_OK;
    case VT_R4:
        n.kind = Number::real;
        n.d = v.fltVal;
        return S_OK;
    case VT_R8:
    case VT_DATE:
        n.kind = Number::real;
        n.d = v.dblVal;
        return S_OK;
    case VT_CY:
        n.kind = Number::currency;
        n.i = v.cyVal.int64;
        return S_OK;
    case VT_DECIMAL:
        n.kind = Number::real;
        n.d = DecimalValue(*v.pdecVal);
        return S_OK;
    case VT_BSTR:
        return ParseNumber(AfxBSTRToString(v.bstrVal).view(), n);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

double RealOf(const Number& n) {
    switch (n.kind) {
    case Number::integer:
        return static_cast<double>(n.i);
    case Number::currency:
        // Currency is unscaled, so 12345 becomes 1.2345.
        return static_cast<double>(n.i) / 10000.0;
    default:
        return n.d;
    }
}

// The whole number an integer target receives, or DISP_E_OVERFLOW.
HRESULT WholeOf(const Number& n, __int128& whole) {
    switch (n.kind) {
    case Number::integer:
        whole = n.i;
        return S_OK;
    case Number::currency:
        whole = RoundCurrency(n.i);
        return S_OK;
    default: {
        // Reals are rounded half to even (2.5 to 2, -0.5 to 0); NaN and anything whose rounded
        // value lies outside ±2^64 overflow, leaving the narrowing to the caller.
        if (std::isnan(n.d))
            return DISP_E_OVERFLOW;
        double r = BankersRound(n.d);
        if (!(r > -kTwo64 && r < kTwo64))
            return DISP_E_OVERFLOW;
        // The magnitude goes through unsigned long long because values up to 2^64-1 do not fit a
        // signed 64-bit type.
        whole = r < 0 ? -static_cast<__int128>(static_cast<unsigned long long>(-r))
                      : static_cast<__int128>(static_cast<unsigned long long>(r));
        return S_OK;
    }
    }
}

// Rounds first, then checks the target's range: 254.5 becomes 254 as VT_UI1, while 255.5 rounds to
// 256 and overflows.
HRESULT ToInteger(const Number& n, VARTYPE vt, VARIANT& out) {
    __int128 w = 0;
    HRESULT hr = WholeOf(n, w);
    if (FAILED(hr))
        return hr;
    __int128 lo, hi;
    switch (vt) {
    case VT_I1:
        lo = -128, hi = 127;
        break;
    case VT_UI1:
        lo = 0, hi = 255;
        break;
    case VT_I2:
        lo = -32768, hi = 32767;
        break;
    case VT_UI2:
        lo = 0, hi = 65535;
        break;
    case VT_I4:
    case VT_INT:
        lo = std::numeric_limits<std::int32_t>::min(),
        hi = std::numeric_limits<std::int32_t>::max();
        break;
    case VT_UI4:
    case VT_UINT:
        lo = 0, hi = std::numeric_limits<std::uint32_t>::max();
        break;
    case VT_I8:
        lo = std::numeric_limits<std::int64_t>::min(),
        hi = std::numeric_limits<std::int64_t>::max();
        break;
    // Convert sends only the integer types here, so this branch only ever sees VT_UI8.
    default: // VT_UI8
        lo = 0, hi = std::numeric_limits<std::uint64_t>::max();
        break;
    }
    if (w < lo || w > hi)
        return DISP_E_OVERFLOW;
    out.vt = vt;
    switch (vt) {
    case VT_I1:
        out.cVal = static_cast<char>(static_cast<signed char>(w));
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(w);
        break;
    case VT_I2:
        out.iVal = static_cast<std::int16_t>(w);
        break;
    case VT_UI2:
        out.uiVal = static_cast<WORD>(w);
        break;
    case VT_I4:
    case VT_INT:
        out.lVal = static_cast<std::int32_t>(w);
        break;
    case VT_UI4:
    case VT_UINT:
        out.ulVal = static_cast<DWORD>(w);
        break;
    case VT_I8:
        out.llVal = static_cast<LONGLONG>(w);
        break;
    default:
        out.ullVal = static_cast<ULONGLONG>(w);
        break;
    }
    return S_OK;
}

HRESULT ToText(const VARIANT& v, WORD flags, VARIANT& out) {
    std::string text;
    switch (v.vt) {
    // VT_EMPTY leaves text empty and yields an empty string.
    case VT_EMPTY:
        break;
    case VT_BSTR:
        out.vt = VT_BSTR;
        // The copy takes the source's length, so embedded nulls survive.
        out.bstrVal = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
        return out.bstrVal ? S_OK : E_OUTOFMEMORY;
    case VT_BOOL:
        // VARIANT_ALPHABOOL gives "True"/"False"; without it a boolean prints as its number, -1 or
        // 0.
        if (flags & VARIANT_ALPHABOOL)
            text = v.boolVal ? "True" : "False";
        else
            text = v.boolVal ? "-1" : "0";
        break;
    case VT_R4:
        text = FormatReal(v.fltVal, 7);
        break;
    case VT_R8:
        text = FormatReal(v.dblVal, 15);
        break;
    case VT_DECIMAL:
        text = FormatReal(DecimalValue(*v.pdecVal), 15);
        break;
    case VT_CY:
        text = FormatCurrency(v.cyVal.int64);
        break;
    // Dates outside kMinDate..kMaxDate fail with DISP_E_OVERFLOW instead of printing.
    case VT_DATE: {
        HRESULT hr = FormatDate(v.date, text);
        if (FAILED(hr))
            return hr;
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Objects become text through their default value.
        return ConvertValueOf(UnknownOf(v), flags, VT_BSTR, out);
    default: {
        Number n;
        HRESULT hr = ToNumber(v, n);
        if (FAILED(hr))
            return hr;
        // Only integer types reach here, and their values lie within ±(2^64-1), so the magnitude
        // fits unsigned long long: VT_UI8's maximum prints "18446744073709551615".
        text = n.i < 0 ? "-" + std::to_string(static_cast<unsigned long long>(-n.i))
                       : std::to_string(static_cast<unsigned long long>(n.i));
        break;
    }
    }
    out.vt = VT_BSTR;
    out.bstrVal = AfxAllocBSTR(text);
    return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToInterface(const VARIANT& v, VARTYPE vt, VARIANT& out) {
    // An empty source becomes a null pointer of the target interface type.
    if (v.vt == VT_EMPTY) {
        out.vt = vt;
        out.punkVal = nullptr;
        return S_OK;
    }
    if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    IUnknown* from = UnknownOf(v);
    if (!from)
        return S_OK;
    // Same interface type: the pointer is shared and AddRef'd; otherwise QueryInterface supplies a
    // pointer with its own reference.
    if (v.vt == vt) {
        from->AddRef();
        out.punkVal = v.punkVal; // same member as the source's
        return S_OK;
    }
    void* p = nullptr;
    if (FAILED(from->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)) || !p)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH)
        out.pdispVal = static_cast<IDispatch*>(p);
    else
        out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
}

HRESULT Convert(const VARIANT& src, WORD flags, VARTYPE vt, VARIANT& out) {
    // out is reset first, so every failure returns it empty.
    out = VARIANT{};
    // Arrays convert only to the identical array type, as a deep copy.
    if (vt & VT_ARRAY) {
        if (src.vt != vt)
            return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        return SafeArrayCopy(src.parray, &out.parray);
    }
    if (src.vt & VT_ARRAY)
        return DISP_E_TYPEMISMATCH;
    // Any source converts to VT_EMPTY.
    if (vt == VT_EMPTY)
        return S_OK;
    // VT_NULL and VT_ERROR pair only with themselves; an error keeps its scode.
    if (src.vt == VT_NULL || vt == VT_NULL) {
        if (src.vt != vt)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_ERROR || vt == VT_ERROR) {
        if (src.vt != vt)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_ERROR;
        out.scode = src.scode;
        return S_OK;
    }
    // Interface and text targets come before the object check, so an object bound for text is
    // resolved inside ToText.
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return ToInterface(src, vt, out);
    if (vt == VT_BSTR)
        return ToText(src, flags, out);
    if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN)
        return ConvertValueOf(UnknownOf(src), flags, vt, out);

    // "true" or "false" in any case, trimmed, become booleans; other strings fall through to
    // number parsing, so " -1 " is true, "0" false and "yes" a mismatch.
    if (vt == VT_BOOL && src.vt == VT_BSTR) {
        CString text = AfxBSTRToString(src.bstrVal);
        std::string_view t = Trim(text.view());
        if (EqualsNoCase(t, "true") || EqualsNoCase(t, "false")) {
            out.vt = VT_BOOL;
            out.boolVal = EqualsNoCase(t, "true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    // Text bound for a date is read only as a date, so "45000" as text fails while the number
    // 45000 passes the range check below.
    if (vt == VT_DATE && src.vt == VT_BSTR) {
        double date = 0;
        HRESULT hr = ParseDate(AfxBSTRToString(src.bstrVal).view(), date);
        if (FAILED(hr))
            return hr;
        out.vt = VT_DATE;
        out.date = date;
        return S_OK;
    }

    Number n;
    HRESULT hr = ToNumber(src, n);
    if (FAILED(hr))
        return hr;
    switch (vt) {
    case VT_BOOL:
        out.vt = VT_BOOL;
        // Any nonzero value, NaN included, becomes VARIANT_TRUE.
        out.boolVal =
            (n.kind == Number::real ? n.d != 0.0 : n.i != 0) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case VT_R4: {
        double d = RealOf(n);
        // Finite values beyond float's range overflow; infinities and NaN carry over as float.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
        return S_OK;
    }
    case VT_R8:
        out.vt = VT_R8;
        out.dblVal = RealOf(n);
        return S_OK;
    case VT_DATE: {
        double d = RealOf(n);
        // The negated range test also rejects NaN and infinities.
        if (!(d >= kMinDate && d < kMaxDate))
            return DISP_E_OVERFLOW;
        out.vt = VT_DATE;
        out.date = d;
        return S_OK;
    }
    case VT_CY: {
        __int128 scaled;
        if (n.kind == Number::currency) {
            scaled = n.i;
        } else if (n.kind == Number::integer) {
            scaled = n.i * 10000;
        } else {
            // Reals are scaled and rounded half to even: 1.23456 becomes 12346, 0.00005 becomes 0.
            double r = BankersRound(n.d * 10000.0);
            if (!(r >= -kTwo63 && r < kTwo63))
                return DISP_E_OVERFLOW;
            scaled = static_cast<long long>(r);
        }
        // Integers times 10000 are checked here: 10^15 scales to 10^19, past the signed 64-bit
        // maximum, and overflows.
        if (scaled < std::numeric_limits<std::int64_t>::min() ||
            scaled > std::numeric_limits<std::int64_t>::max())
            return DISP_E_OVERFLOW;
        out.vt = VT_CY;
        out.cyVal.int64 = static_cast<LONGLONG>(scaled);
        return S_OK;
    }
    default:
        return ToInteger(n, vt, out);
    }
}

// Targets are never references; an array target is checked by element type, so VT_DECIMAL and
// VT_VARIANT are accepted only as array elements.
bool IsValidTarget(VARTYPE vt) {
    if (vt & VT_BYREF)
        return false;
    if (vt & VT_ARRAY)
        return IsValidType(vt);
    return IsScalarType(vt);
}

} // namespace

void VariantInit(VARIANTARG* v) {
    // A null pointer is ignored.
    if (v)
        *v = VARIANT{};
}

HRESULT VariantClear(VARIANTARG* v) {
    if (!v)
        return E_INVALIDARG;
    // An invalid type, or an array SafeArrayDestroy refuses, returns before the variant is
    // touched.
    if (!IsValidType(v->vt))
        return DISP_E_BADVARTYPE;
    // A reference does not own what it points to, so only the variant itself is reset.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr))
                return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && UnknownOf(*v)) {
            UnknownOf(*v)->Release();
        }
    }
    *v = VARIANT{};
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    // Self-copy returns at once; clearing dest first would free src's content.
    if (dest == src)
        return S_OK;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    // By-reference variants copy the pointer; arrays are deep-copied, strings duplicated and
    // interfaces AddRef'd before dest is cleared.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(hr))
                return hr;
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && UnknownOf(*src)) {
            UnknownOf(*src)->AddRef();
        }
    }
    HRESULT hr = VariantClear(dest);
    // If dest cannot be cleared the new copy is released and dest is left as it was.
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT view;
    // References are followed first so dest receives an owned by-value copy; copying the borrowed
    // view through VariantCopy makes that copy owned.
    HRESULT hr = Deref(*src, view);
    if (FAILED(hr))
        return hr;
    if (view.vt == VT_DECIMAL)
        return DISP_E_BADVARTYPE; // a DECIMAL has no by-value form here
    VARIANT copy{};
    hr = VariantCopy(&copy, &view);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, WORD flags, VARTYPE vt) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!IsValidType(src->vt) || !IsValidTarget(vt))
        return DISP_E_BADVARTYPE;
    VARIANT view;
    // The view and the result are both built before dest is cleared, so converting a variant in
    // place (dest equal to src) works.
    HRESULT hr = Deref(*src, view);
    if (FAILED(hr))
        return hr;
    VARIANT result{};
    hr = Convert(view, flags, vt, result);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID, WORD flags, VARTYPE vt) {
    // The locale is ignored; parsing and formatting follow the fixed rules above.
    return VariantChangeType(dest, src, flags, vt);
}

VARIANT AfxMissingArgument() {
    VARIANT v{};
    // The marker for an omitted optional argument: VT_ERROR with DISP_E_PARAMNOTFOUND.
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

BOOL AfxIsMissingArgument(const VARIANT& v) {
    const VARIANT* p = &v;
    // Follows at most 64 VT_BYREF|VT_VARIANT links; a null link or a longer chain yields FALSE.
    for (int depth = 0; p && p->vt == (VT_BYREF | VT_VARIANT) && depth < 64; ++depth)
        p = p->pvarVal;
    if (!p)
        return FALSE;
    // The marker counts whether held by value or behind VT_BYREF|VT_ERROR.
    if (p->vt == (VT_BYREF | VT_ERROR))
        return p->pscode && *p->pscode == DISP_E_PARAMNOTFOUND;
    return p->vt == VT_ERROR && p->scode == DISP_E_PARAMNOTFOUND;
}

// ---------------------------------------------------------------------------

COleVariant::COleVariant(const COleVariant& other) : VARIANT{} {
    // The object starts empty so VariantCopy's clearing of it is harmless; if the copy fails it
    // stays empty.
    VariantCopy(this, &other);
}

COleVariant::COleVariant(COleVariant&& other) noexcept : VARIANT(other) {
    // The source is emptied so only one owner releases the moved content.
    static_cast<VARIANT&>(other) = VARIANT{};
}

COleVariant::COleVariant(const VARIANT& v) : VARIANT{} {
    VariantCopy(this, &v);
}

COleVariant::COleVariant(short value) : VARIANT{} {
    vt = VT_I2;
    iVal = value;
}

COleVariant::COleVariant(long value) : VARIANT{} {
    vt = VT_I4;
    // long is narrowed to the 32-bit VT_I4 field.
    lVal = static_cast<std::int32_t>(value);
}

COleVariant::COleVariant(int value) : VARIANT{} {
    vt = VT_I4;
    lVal = value;
}

COleVariant::COleVariant(double value) : VARIANT{} {
    vt = VT_R8;
    dblVal = value;
}

COleVariant::COleVariant(bool value) : VARIANT{} {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

COleVariant::COleVariant(const char* text) : VARIANT{} {
    vt = VT_BSTR;
    // A null pointer gives VT_BSTR holding a null string.
    bstrVal = text ? AfxAllocBSTR(text) : nullptr;
}

COleVariant::COleVariant(const CString& text) : VARIANT{} {
    vt = VT_BSTR;
    bstrVal = AfxAllocBSTR(text.view());
}

COleVariant COleVariant::TakeDispatch(IDispatch* dispatch) {
    // Adopts the caller's reference without AddRef; the destructor releases it.
    COleVariant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = dispatch;
    return v;
}

COleVariant::~COleVariant() {
    VariantClear(this);
}

COleVariant& COleVariant::operator=(const COleVariant& other) {
    // VariantCopy skips self-assignment and keeps the old value when copying fails.
    VariantCopy(this, &other);
    return *this;
}

COleVariant& COleVariant::operator=(COleVariant&& other) noexcept {
    // The old content is released before the other's bits are taken over, and the other is
    // emptied.
    if (this != &other) {
        VariantClear(this);
        static_cast<VARIANT&>(*this) = other;
        static_cast<VARIANT&>(other) = VARIANT{};
    }
    return *this;
}

void COleVariant::Clear() {
    VariantClear(this);
}

VARIANT COleVariant::Detach() {
    // Ownership passes to the caller, who must clear the returned variant.
    VARIANT v = *this;
    static_cast<VARIANT&>(*this) = VARIANT{};
    return v;
}
