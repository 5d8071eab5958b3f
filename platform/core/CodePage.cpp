/*
 * Converts text between UTF-8, UTF-16 and code page 932. The code page 932 conversions use tables
 * that Tables builds from iconv on first non-ASCII use and then only reads; ASCII input is copied
 * without them. One strict UTF-8 decoder, DecodeUtf8, serves both the checking and the lenient
 * paths, and the lenient forms put U+FFFD where the strict ones return false.
 */
#include "platform/core/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace codepage {
namespace {

/// Code page 932 as glibc's iconv defines it, read out of iconv once into
/// tables so that a conversion costs no iconv call. The encoding is stateless
/// and maps one character at a time, so converting character by character
/// gives what iconv gives for the whole text.
struct Cp932Tables {
    // 0 doubles as "no character", which is why pairs decoding to U+0000 are dropped and byte 0x00
    // is never looked up in single.
    enum : char16_t { invalid = 0, lead = 0xFFFF };
    /// For each byte: 0 (invalid), `lead` (first byte of a pair) or the
    /// character (ASCII bytes map to themselves except 0x00, handled apart).
    char16_t single[256] = {};
    /// The character of each pair, indexed (lead - 0x80) * 256 + trail; 0 if none.
    std::vector<char16_t> pairs = std::vector<char16_t>(std::size_t{128} * 256, 0);
    /// The code page 932 form of each character that has an exact one
    /// (converts to it and back to the same character): one byte as 0x00xx
    /// or two bytes as (lead << 8) | trail; 0 when none.
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000, 0);

    Cp932Tables() {
        iconv_t dec = iconv_open("UTF-16LE", "CP932");
        iconv_t enc = iconv_open("CP932", "UTF-16LE");
        // Both directions are needed; if either fails to open, the one that did open is closed and
        // all tables stay zero.
        if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
            if (dec != reinterpret_cast<iconv_t>(-1))
                iconv_close(dec);
            if (enc != reinterpret_cast<iconv_t>(-1))
                iconv_close(enc);
            return; // every non-ASCII text is then refused
        }
        for (int b = 0; b < 0x80; ++b)
            single[b] = char16_t(b);
        // A lone byte that iconv reports as incomplete (EINVAL) starts a pair; one that decodes is
        // a single-byte character, and anything else is invalid.
        for (int b = 0x80; b < 0x100; ++b) {
            char in[1] = {char(b)};
            int r = Decode(dec, in, 1, single[b]);
            if (r == incomplete)
                single[b] = lead;
            else if (r != ok)
                single[b] = invalid;
        }
        // Only lead bytes have pairs; every trail byte 0..255 is tried, and lead 0x81 with trail
        // 0x40 lands at index 1 * 256 + 64 = 320.
        for (int l = 0x80; l < 0x100; ++l) {
            if (single[l] != lead)
                continue;
            for (int t = 0; t < 0x100; ++t) {
                char in[2] = {char(l), char(t)};
                char16_t u = 0;
                if (Decode(dec, in, 2, u) == ok && u != 0)
                    pairs[std::size_t(l - 0x80) * 256 + std::size_t(t)] = u;
            }
        }
        // The inverse, keeping for each character the form iconv chooses; a
        // character whose chosen form reads back as another character has
        // no exact form.
        auto consider = [&](char16_t u) {
            if (u < 0x80 || encode[u] != 0)
                return;
            char in[2] = {char(u & 0xFF), char(u >> 8)};
            char out[4];
            char* src = in;
            char* dst = out;
            std::size_t srcLeft = 2, dstLeft = sizeof out;
            iconv(enc, nullptr, nullptr, nullptr, nullptr);
            if (iconv(enc, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1))
                return;
            std::size_t n = std::size_t(dst - out);
            auto b0 = static_cast<unsigned char>(out[0]);
            // A form is kept only when the decode tables turn the same bytes back into u; this is
            // what leaves a character without an exact form.
            if (n == 1 && b0 >= 0x80 && single[b0] == u)
                encode[u] = b0;
            else if (n == 2 && b0 >= 0x80 && single[b0] == lead &&
                     pairs[std::size_t(b0 - 0x80) * 256 + static_cast<unsigned char>(out[1])] == u)
                encode[u] = std::uint16_t((b0 << 8) | static_cast<unsigned char>(out[1]));
        };
        for (int b = 0x80; b < 0x100; ++b)
            if (single[b] != lead && single[b] != invalid)
                consider(single[b]);
        for (char16_t u : pairs)
            if (u)
                consider(u);
        iconv_close(dec);
        iconv_close(enc);
    }

private:
    enum { ok, incomplete, bad };
    // Returns ok with the one UTF-16 unit in u, incomplete when iconv stops with EINVAL because
    // the input ends inside a multi-byte sequence, or bad otherwise; u changes only on ok.
    static int Decode(iconv_t cd, char* in, std::size_t n, char16_t& u) {
        char out[8];
        char* dst = out;
        std::size_t dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &n, &dst, &dstLeft) == static_cast<std::size_t>(-1))
            return errno == EINVAL ? incomplete : bad;
        if (dst - out != 2)
            return bad; // not exactly one character of the basic plane
        u = char16_t(static_cast<unsigned char>(out[0]) |
                     (static_cast<unsigned char>(out[1]) << 8));
        return ok;
    }
};

const Cp932Tables& Tables() {
    // The function-local static is built once, on the first call, and C++ makes concurrent first
    // calls wait for that one construction.
    static const Cp932Tables tables;
    return tables;
}

// Writes cp as 1 to 4 UTF-8 bytes; for example U+00E9 becomes 0xC3 0xA9, from 0xC0 | (0xE9 >> 6)
// and 0x80 | (0xE9 & 0x3F).
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool IsAscii(std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    // Eight bytes at a time, then the tail.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // memcpy reads the eight bytes with no alignment requirement; the mask takes the high bit
        // of each byte, so any bit set means a non-ASCII byte.
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

namespace {

/// Decodes one code point of well-formed UTF-8 at `p`; returns its length,
/// or 0 when the sequence is malformed.
int DecodeUtf8(const unsigned char* p, std::size_t n, char32_t& cp) {
    unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int len;
    // lo and hi bound the second byte: E0 needs at least 0xA0 and F0 at least 0x90 to refuse
    // overlong forms, and F4 at most 0x8F to stay at or below U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Checking n first keeps every read inside the input; for C3 A9 the value becomes (0x03 << 6)
    // | 0x29 = 0xE9 with length 2.
    if (n < std::size_t(len) || p[1] < lo || p[1] > hi)
        return 0;
    cp = (cp << 6) | (p[1] & 0x3F);
    for (int i = 2; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return len;
}

void AppendUtf16(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // Above the basic plane the value becomes a surrogate pair: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

bool ToUtf16(std::string_view utf8, std::u16string& out, bool lenient) {
    out.clear();
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so the input size is enough.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size(), i = 0;
    while (i < n) {
        char32_t cp;
        int len = DecodeUtf8(p + i, n - i, cp);
        if (len == 0) {
            if (!lenient)
                return false;
            // Lenient mode replaces one byte and resumes at the next, so a broken three-byte
            // sequence can give up to three U+FFFD.
            cp = 0xFFFD;
            len = 1;
        }
        AppendUtf16(cp, out);
        i += std::size_t(len);
    }
    return true;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        int len = DecodeUtf8(p + i, n - i, cp);
        if (len == 0)
            return false;
        i += std::size_t(len);
    }
    return true;
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
    // ASCII text is the same in both encodings, so it is copied without building the tables.
    if (IsAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    const Cp932Tables& t = Tables();
    out.clear();
    // Output never exceeds input: each non-ASCII character takes at least two UTF-8 bytes and at
    // most two code page 932 bytes.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size(), i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out += char(p[i++]);
            continue;
        }
        char32_t cp;
        int len = DecodeUtf8(p + i, n - i, cp);
        // encode covers only the basic plane, so any character above U+FFFF fails, as does
        // malformed UTF-8.
        if (len == 0 || cp > 0xFFFF)
            return false;
        std::uint16_t code = t.encode[cp];
        if (code == 0)
            return false;
        if (code > 0xFF)
            out += char(code >> 8);
        out += char(code & 0xFF);
        i += std::size_t(len);
    }
    return true;
}

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
    if (IsAscii(cp932)) {
        out.assign(cp932);
        return true;
    }
    const Cp932Tables& t = Tables();
    out.clear();
    out.reserve(cp932.size() * 3 / 2 + 4);
    const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
    std::size_t n = cp932.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += char(b);
            continue;
        }
        char16_t u = t.single[b];
        // A lead byte as the last byte has no trail and fails; otherwise the trail is consumed
        // here, and a pair with no character reads as 0, which fails below.
        if (u == Cp932Tables::lead) {
            if (i + 1 >= n)
                return false;
            u = t.pairs[std::size_t(b - 0x80) * 256 + p[++i]];
        }
        if (u == Cp932Tables::invalid)
            return false;
        AppendUtf8(u, out);
    }
    return true;
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
    return ToUtf16(utf8, out, false);
}

void Utf8ToUtf16Lenient(std::string_view utf8, std::u16string& out) {
    ToUtf16(utf8, out, true);
}

namespace {

bool ToUtf8(std::u16string_view utf16, std::string& out, bool lenient) {
    out.clear();
    out.reserve(utf16.size() * 3);
    std::size_t n = utf16.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one combines: 0xD83D, 0xDE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600, and both units are consumed.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (!lenient)
                return false;
            cp = 0xFFFD;
        }
        AppendUtf8(cp, out);
    }
    return true;
}

} // namespace

bool Utf16ToUtf8(std::u16string_view utf16, std::string& out) {
    return ToUtf8(utf16, out, false);
}

void Utf16ToUtf8Lenient(std::u16string_view utf16, std::string& out) {
    ToUtf8(utf16, out, true);
}

} // namespace codepage
