/*
 * Implements the OLE string functions on top of malloc. Each string made here points just past a
 * 4-byte prefix that holds its byte count, and four zero bytes follow the text. AllocBytes builds
 * every block, SysFreeString frees the block starting at the prefix, and the length queries read
 * the prefix back. The Afx helpers convert between UTF-8 and UTF-16 with the code page's lenient
 * converters, so converted text is allocated the same way.
 */
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/automation/OleAuto.h"
#include "platform/core/CodePage.h"

namespace {

// The byte count in front of the text is what SysStringByteLen reads; the
// text is followed by one 0 unit (two when the byte count is odd, so that
// the terminator stays a whole unit).
using Prefix = std::uint32_t;

// This is the largest byte count for which prefix + bytes + 4 still fits in the prefix type:
// 4294967295 - 4 - 4 = 4294967287, and 4 + 4294967287 + 4 = 4294967295.
constexpr std::size_t kMaxBytes = std::numeric_limits<Prefix>::max() - sizeof(Prefix) - 4;

Prefix* PrefixOf(BSTR s) {
    // This is only meaningful for pointers returned by AllocBytes, whose block starts
    // sizeof(Prefix) bytes before the text.
    return reinterpret_cast<Prefix*>(reinterpret_cast<char*>(s) - sizeof(Prefix));
}

BSTR AllocBytes(const void* data, std::size_t bytes) {
    // A size over the limit returns null, just like a failed malloc, so callers have only one
    // failure case to handle.
    if (bytes > kMaxBytes)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(sizeof(Prefix) + bytes + 4));
    if (!block)
        return nullptr;
    Prefix length = static_cast<Prefix>(bytes);
    std::memcpy(block, &length, sizeof length);
    char* text = block + sizeof(Prefix);
    // With null data the string still gets the requested length, filled with zeros, as
    // SysAllocStringLen(nullptr, n) needs.
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);
    // The four zero bytes end the text whatever its length, odd byte counts included.
    std::memset(text + bytes, 0, 4);
    // The caller gets the text pointer, not the block pointer; SysFreeString steps back to the
    // block.
    return reinterpret_cast<BSTR>(text);
}

// Counts units up to the first zero; `text` must not be null.
std::size_t Length(LPCOLESTR text) {
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

BSTR SysAllocString(LPCOLESTR text) {
    if (!text)
        return nullptr;
    // Null text gives a null string, not an empty one.
    return AllocBytes(text, Length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    // The limit is checked in units before multiplying, so the byte count cannot go past
    // kMaxBytes; for example, 3 units give 6 bytes.
    if (length > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return AllocBytes(text, std::size_t(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) {
    return AllocBytes(data, bytes);
}

BOOL SysReAllocString(BSTR* string, LPCOLESTR text) {
    if (!string)
        return FALSE;
    BSTR copy = SysAllocString(text);
    // For null text, a null copy is the expected result and *string becomes null. Only a failed
    // copy of real text keeps the old string.
    if (text && !copy)
        return FALSE;
    SysFreeString(*string);
    *string = copy;
    return TRUE;
}

BOOL SysReAllocStringLen(BSTR* string, LPCOLESTR text, UINT length) {
    if (!string)
        return FALSE;
    BSTR copy = SysAllocStringLen(text, length);
    // Here a null copy always means failure, and the old string is kept.
    if (!copy)
        return FALSE;
    SysFreeString(*string);
    *string = copy;
    return TRUE;
}

void SysFreeString(BSTR string) {
    if (string)
        std::free(PrefixOf(string));
}

UINT SysStringLen(BSTR string) {
    // The byte count is divided by the unit size and rounds down: a 5-byte string reports 2 units.
    return string ? *PrefixOf(string) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR string) {
    return string ? *PrefixOf(string) : 0;
}

BSTR AfxAllocBSTR(std::string_view utf8) {
    std::u16string wide;
    codepage::Utf8ToUtf16Lenient(utf8, wide);
    // Empty input still gives a non-null empty string, because wide.data() is never null.
    return AllocBytes(wide.data(), wide.size() * sizeof(OLECHAR));
}

CString AfxUtf16ToString(const OLECHAR* text, std::size_t length) {
    std::string out;
    codepage::Utf16ToUtf8Lenient(std::u16string_view(text, length), out);
    return CString(std::move(out));
}

CString AfxBSTRToString(BSTR text) {
    // Null gives an empty CString. The length comes from the prefix, not from a search for a
    // terminator.
    return text ? AfxUtf16ToString(text, SysStringLen(text)) : CString();
}
