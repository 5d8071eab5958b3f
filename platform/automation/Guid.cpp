/*
 * Creates random version-4 GUIDs and converts GUIDs to and from their braced text form. The random
 * bytes come from getrandom, and /dev/urandom supplies whatever that call leaves unfilled. The
 * readers all end in GuidFromText: CLSIDFromString narrows wide text to ASCII and passes it to
 * AfxGUIDFromString, and IIDFromString forwards to CLSIDFromString. StringFromGUID2 widens the
 * text built by AfxStringFromGUID.
 */
#include "platform/automation/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool RandomBytes(void* buffer, std::size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = getrandom(p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Any failure other than EINTR, or a zero return, stops the loop, and the device fills the
        // rest starting at p.
        if (n <= 0)
            break;
        p += n;
        size -= std::size_t(n);
    }
    if (size == 0)
        return true;
    // Kernels without getrandom: the device gives the same bytes.
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f)
        return false;
    bool ok = std::fread(p, 1, size, f) == size;
    std::fclose(f);
    return ok;
}

} // namespace

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid)
        return E_INVALIDARG;
    unsigned char bytes[16];
    if (!RandomBytes(bytes, sizeof bytes))
        return E_FAIL;
    GUID g{};
    std::memcpy(&g.Data1, bytes, 4);
    std::memcpy(&g.Data2, bytes + 4, 2);
    std::memcpy(&g.Data3, bytes + 6, 2);
    std::memcpy(g.Data4, bytes + 8, 8);
    // Setting the top nibble to 4 marks version 4, so 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);
    // Setting the top two bits to 10 marks the RFC 4122 variant, so 0xFF becomes 0xBF.
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
    *guid = g;
    return S_OK;
}

CString AfxStringFromGUID(REFGUID g) {
    CString s;
    s.Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return s;
}

BOOL AfxGUIDFromString(std::string_view text, GUID* guid) {
    if (!guid)
        return FALSE;
    bool ok = false;
    *guid = GuidFromText(text, &ok);
    return ok;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    CString text = AfxStringFromGUID(guid);
    if (!buffer || size < text.GetLength() + 1)
        return 0;
    for (int i = 0; i < text.GetLength(); ++i)
        buffer[i] = static_cast<OLECHAR>(text[i]);
    buffer[text.GetLength()] = 0;
    // Returns 38 characters plus the terminator, which is 39.
    return text.GetLength() + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!text)
        return CO_E_CLASSSTRING;
    char narrow[40];
    std::size_t n = 0;
    for (; text[n] && n < sizeof narrow; ++n) {
        // Units above 0x7F are rejected so that truncating them to char cannot turn them into hex
        // digits or braces.
        if (text[n] > 0x7F)
            return CO_E_CLASSSTRING;
        narrow[n] = static_cast<char>(text[n]);
    }
    // Reaching 40 units without a terminator means the text is longer than the 38 the form allows.
    if (n == sizeof narrow)
        return CO_E_CLASSSTRING;
    return AfxGUIDFromString(std::string_view(narrow, n), clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    return CLSIDFromString(text, iid);
}
