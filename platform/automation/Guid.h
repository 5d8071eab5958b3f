#pragma once
// Creation and the registry text form of GUIDs:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex when written,
// either case when read. Data1..Data3 are written as numbers; Data4 as its
// eight bytes in order (the fourth group holds Data4[0..1]).
#include <string_view>
#include <type_traits>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/CString.h"

/// A new random GUID (version 4, RFC 4122 variant) from the kernel's
/// random source. E_FAIL when no random bytes can be had.
PLATFORM_API HRESULT CoCreateGuid(GUID* guid);

/// Writes the text form with its terminator into `buffer`; returns the
/// number of units written (39), or 0 when `size` is too small.
PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
/// Reads the text form; CO_E_CLASSSTRING for anything else (`*clsid` is
/// then GUID_NULL).
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);

/// The text form in UTF-8.
PLATFORM_API CString AfxStringFromGUID(REFGUID guid);
/// Reads the text form from UTF-8; FALSE (and `*guid` GUID_NULL) for
/// anything else, including surrounding blanks.
PLATFORM_API BOOL AfxGUIDFromString(std::string_view text, GUID* guid);

namespace guid_detail {
constexpr int HexDigit(char c) {
    return (c >= '0' && c <= '9')   ? c - '0'
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                    : -1;
}
// Reads `count` hex digits at `pos`; -1 when one is not a hex digit.
constexpr long long Hex(std::string_view s, std::size_t pos, std::size_t count) {
    long long v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int d = HexDigit(s[pos + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}
} // namespace guid_detail

/// Parses the text form; `ok` tells whether it was well formed. Usable in
/// constant expressions, which is how classes give their class and
/// interface ids in source: `GuidFromText("{75706A41-...}")` in a constant
/// context fails to compile for malformed text.
constexpr GUID GuidFromText(std::string_view s, bool* ok = nullptr) {
    using guid_detail::Hex;
    bool good = s.size() == 38 && s[0] == '{' && s[9] == '-' && s[14] == '-' && s[19] == '-' &&
                s[24] == '-' && s[37] == '}';
    GUID g{};
    long long parts[3] = {good ? Hex(s, 1, 8) : -1, good ? Hex(s, 10, 4) : -1,
                          good ? Hex(s, 15, 4) : -1};
    for (long long p : parts)
        good = good && p >= 0;
    for (int i = 0; good && i < 8; ++i) {
        std::size_t pos = i < 2 ? 20 + 2 * std::size_t(i) : 25 + 2 * std::size_t(i - 2);
        long long b = Hex(s, pos, 2);
        good = b >= 0;
        g.Data4[i] = static_cast<BYTE>(b);
    }
    if (ok)
        *ok = good;
    if (!good) {
        if (std::is_constant_evaluated() && !ok)
            throw "malformed GUID text"; // a compile-time error in constant evaluation
        return GUID{};
    }
    g.Data1 = static_cast<DWORD>(parts[0]);
    g.Data2 = static_cast<WORD>(parts[1]);
    g.Data3 = static_cast<WORD>(parts[2]);
    return g;
}

/// GuidFromText forced to compile time: `GuidLiteral("{...}")` with
/// malformed text does not compile.
consteval GUID GuidLiteral(std::string_view text) {
    return GuidFromText(text);
}
