/*
 * Implements the UTF-8 byte string on top of a std::string member. Most operations work on bytes,
 * with positions clamped to the text. The character-aware ones (GetCharCount, LeftChars,
 * MakeReverse) step through the text with SeqLen, which accepts only well-formed UTF-8 sequences
 * and treats any other byte as a one-byte unit. Null char pointers are read as empty text through
 * Safe. Formatting renders with vsnprintf, trying a stack buffer first and otherwise doing a
 * second, exactly sized pass. The resource methods take their text from AfxLoadString.
 */
#include "platform/core/CString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/Resources.h"

namespace {

/// Length of the UTF-8 sequence that starts at `p` (at most `n` bytes are
/// available); 1 for a malformed or truncated sequence.
int SeqLen(const unsigned char* p, std::size_t n) {
    // Lead bytes C0, C1, F5-FF and lone continuation bytes 80-BF all fall to the final else branch
    // and count as one byte.
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int len;
    // Narrowing the second byte rejects overlong forms (E0, F0), UTF-16 surrogates (ED) and values
    // above U+10FFFF (F4). For example, E2 82 AC gives 3, while ED A0 80 gives 1 because A0
    // exceeds 9F.
    unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 1;
    }
    // A sequence cut off by the end of the text is not read past the end; its lead byte stands
    // alone.
    if (n < std::size_t(len))
        return 1;
    if (p[1] < lo || p[1] > hi)
        return 1;
    for (int i = 2; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return len;
}

// Only A-Z change, so bytes of multibyte sequences pass through untouched.
inline char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

inline bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline const char* Safe(const char* s) {
    return s ? s : "";
}

} // namespace

CString::CString(const char* text) : m_s(Safe(text)) {}

CString::CString(const char* text, int length) {
    if (text && length > 0)
        m_s.assign(text, std::size_t(length));
}

CString::CString(std::string_view text) : m_s(text) {}
CString::CString(const std::string& text) : m_s(text) {}
CString::CString(std::string&& text) noexcept : m_s(std::move(text)) {}
CString::CString(char ch, int repeat) {
    if (repeat > 0)
        m_s.assign(std::size_t(repeat), ch);
}

// For "aé" (61 C3 A9), SeqLen gives 1 and then 2, so the count is 2 while GetLength is 3.
int CString::GetCharCount() const {
    const auto* p = reinterpret_cast<const unsigned char*>(m_s.data());
    std::size_t n = m_s.size(), i = 0;
    int count = 0;
    while (i < n) {
        i += std::size_t(SeqLen(p + i, n - i));
        ++count;
    }
    return count;
}

// An out-of-range index yields NUL instead of reading outside the text; SetAt ignores it the same
// way.
char CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength())
        return '\0';
    return m_s[std::size_t(index)];
}

void CString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength())
        return;
    m_s[std::size_t(index)] = ch;
}

CString& CString::operator=(const char* text) {
    if (!text)
        m_s.clear();
    else
        m_s.assign(text); // safe even when `text` points into m_s
    return *this;
}

CString& CString::operator=(char ch) {
    m_s.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    m_s += text.m_s;
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text)
        m_s.append(text);
    return *this;
}

CString& CString::operator+=(char ch) {
    m_s += ch;
    return *this;
}

// strcmp may return any magnitude, so the result is reduced to -1, 0 or 1.
int CString::Compare(const char* text) const {
    int r = std::strcmp(m_s.c_str(), Safe(text));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* text) const {
    const char* a = m_s.c_str();
    const char* b = Safe(text);
    // Bytes are compared as unsigned after folding, so bytes of 0x80 and above sort after all
    // ASCII. The loop ends at the first difference or at the shared terminator; "ABC" against
    // "abd" returns -1 at c versus d.
    for (;; ++a, ++b) {
        auto ca = static_cast<unsigned char>(FoldAscii(*a));
        auto cb = static_cast<unsigned char>(FoldAscii(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// First is clamped to [0, len] and count to what remains. With length 5, Mid(3, 10) gives 2 bytes
// from offset 3, and Mid(-2, 3) starts at 0.
CString CString::Mid(int first, int count) const {
    int len = GetLength();
    if (first < 0)
        first = 0;
    if (first > len)
        first = len;
    if (count < 0)
        count = 0;
    if (count > len - first)
        count = len - first;
    return CString(std::string(m_s, std::size_t(first), std::size_t(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    int len = GetLength();
    // With length 5, Right(7) becomes Mid(0, 5) and Right(-1) gives an empty string.
    if (count < 0)
        count = 0;
    if (count > len)
        count = len;
    return Mid(len - count, count);
}

CString CString::LeftChars(int count) const {
    const auto* p = reinterpret_cast<const unsigned char*>(m_s.data());
    std::size_t n = m_s.size(), i = 0;
    // Each step takes one whole sequence, so the cut never falls inside one; a count of zero or
    // less gives an empty string.
    for (int k = 0; k < count && i < n; ++k)
        i += std::size_t(SeqLen(p + i, n - i));
    return CString(std::string(m_s, 0, i));
}

int CString::Find(char ch, int start) const {
    if (start < 0)
        start = 0;
    // Unlike the substring overload, a start equal to the length already returns -1.
    if (start >= GetLength())
        return -1;
    auto pos = m_s.find(ch, std::size_t(start));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Find(const char* sub, int start) const {
    if (start < 0)
        start = 0;
    // A start equal to the length is allowed, so finding an empty substring from the end returns
    // the length.
    if (start > GetLength())
        return -1;
    auto pos = m_s.find(Safe(sub), std::size_t(start));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::ReverseFind(char ch) const {
    auto pos = m_s.rfind(ch);
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::FindOneOf(const char* charSet) const {
    // A null or empty set returns -1 at once.
    if (!charSet || !*charSet)
        return -1;
    auto pos = m_s.find_first_of(charSet);
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Replace(const char* oldText, const char* newText) {
    if (!oldText || !*oldText)
        return 0;
    std::string_view from(oldText);
    std::string_view to(Safe(newText));
    std::size_t pos = m_s.find(from);
    // With no match the string is left untouched and not rebuilt.
    if (pos == std::string::npos)
        return 0;
    // The result is built separately and the search resumes in the original after each match.
    // Replacement text that contains oldText is therefore never rescanned, and "aaa" with "aa" to
    // "b" gives "ba" with a count of 1.
    std::string out;
    out.reserve(m_s.size());
    std::size_t last = 0;
    int count = 0;
    while (pos != std::string::npos) {
        out.append(m_s, last, pos - last);
        out.append(to);
        last = pos + from.size();
        ++count;
        pos = m_s.find(from, last);
    }
    out.append(m_s, last, std::string::npos);
    m_s = std::move(out);
    return count;
}

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    for (char& c : m_s)
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    return count;
}

int CString::Remove(char ch) {
    // std::remove shifts the kept bytes forward; the leftover tail is exactly the removed ones, so
    // its length is the count.
    auto it = std::remove(m_s.begin(), m_s.end(), ch);
    int count = int(m_s.end() - it);
    m_s.erase(it, m_s.end());
    return count;
}

// The index is clamped to [0, length]; the new length is returned.
int CString::Insert(int index, const char* text) {
    if (index < 0)
        index = 0;
    if (index > GetLength())
        index = GetLength();
    m_s.insert(std::size_t(index), Safe(text));
    return GetLength();
}

int CString::Insert(int index, char ch) {
    if (index < 0)
        index = 0;
    if (index > GetLength())
        index = GetLength();
    m_s.insert(m_s.begin() + index, ch);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0)
        index = 0;
    // std::string::erase clamps count to the bytes that remain, so Delete(3, 100) on "hello"
    // leaves "hel". An index at or past the end changes nothing.
    if (count > 0 && index < GetLength())
        m_s.erase(std::size_t(index), std::size_t(count));
    return GetLength();
}

CString& CString::MakeUpper() {
    for (char& c : m_s)
        if (c >= 'a' && c <= 'z')
            c = char(c - ('a' - 'A'));
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_s)
        c = FoldAscii(c);
    return *this;
}

CString& CString::MakeReverse() {
    // Reverses characters, not bytes, so that the text stays UTF-8.
    const auto* p = reinterpret_cast<const unsigned char*>(m_s.data());
    std::size_t n = m_s.size(), i = 0;
    // Each sequence at [i, i+len) is copied to [n-i-len, n-i); "aé" becomes "éa", and malformed
    // bytes move one at a time.
    std::string out(n, '\0');
    while (i < n) {
        auto len = std::size_t(SeqLen(p + i, n - i));
        std::memcpy(&out[n - i - len], p + i, len);
        i += len;
    }
    m_s = std::move(out);
    return *this;
}

CString& CString::TrimLeft() {
    std::size_t i = 0;
    while (i < m_s.size() && IsAsciiSpace(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    std::size_t n = m_s.size();
    while (n > 0 && IsAsciiSpace(m_s[n - 1]))
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::Trim() {
    // Trimming the right first means the left erase does not shift trailing white space it would
    // then drop.
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft(char ch) {
    std::size_t i = 0;
    while (i < m_s.size() && m_s[i] == ch)
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch) {
    std::size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == ch)
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::Trim(char ch) {
    return TrimRight(ch).TrimLeft(ch);
}

CString& CString::TrimLeft(const char* set) {
    // A null or empty set leaves the string as it is; text made only of set bytes becomes empty.
    if (!set || !*set)
        return *this;
    auto pos = m_s.find_first_not_of(set);
    if (pos == std::string::npos)
        m_s.clear();
    else
        m_s.erase(0, pos);
    return *this;
}

CString& CString::TrimRight(const char* set) {
    if (!set || !*set)
        return *this;
    auto pos = m_s.find_last_not_of(set);
    if (pos == std::string::npos)
        m_s.clear();
    else
        m_s.resize(pos + 1);
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    // Rendering into a temporary keeps m_s intact while arguments may still point into it. A
    // format error leaves the string empty.
    CString tmp;
    tmp.AppendFormatV(format, args);
    m_s = std::move(tmp.m_s);
}

void CString::AppendFormatV(const char* format, va_list args) {
    if (!format)
        return;
    char small[256];
    va_list copy;
    // A va_list can be consumed only once, so each vsnprintf pass gets its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A negative result is an encoding error and leaves the string unchanged.
    if (n < 0)
        return;
    // n excludes the terminator. A 300-byte result fails the 256-byte buffer, so the second pass
    // resizes by 301 and writes 300 bytes plus NUL, and the final resize drops that NUL.
    if (std::size_t(n) < sizeof small) {
        m_s.append(small, std::size_t(n));
        return;
    }
    std::size_t old = m_s.size();
    m_s.resize(old + std::size_t(n) + 1);
    va_copy(copy, args);
    std::vsnprintf(&m_s[old], std::size_t(n) + 1, format, copy);
    va_end(copy);
    m_s.resize(old + std::size_t(n));
}

BOOL CString::LoadString(UINT id) {
    CString text;
    BOOL ok = AfxLoadString(id, text);
    // On failure the previous text is discarded rather than kept.
    m_s = ok ? std::move(text.m_s) : std::string();
    return ok;
}

void CString::FormatMessage(UINT id, const char* arg1, const char* arg2) {
    CString pattern;
    if (!AfxLoadString(id, pattern)) {
        m_s.clear();
        return;
    }
    // Win32 message inserts: %1..%9 (optionally followed by !printf-spec!,
    // which is ignored since every argument here is a string), %% for a
    // percent sign; anything else after % stays as it is.
    const std::string& p = pattern.m_s;
    std::string out;
    out.reserve(p.size() + 32);
    // Only %1 and %2 have arguments; %3 to %9 insert nothing. "Open %1!s! failed: 100%%" with arg1
    // "a.txt" becomes "Open a.txt failed: 100%".
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // A % that ends the pattern is copied as it is.
        if (c != '%' || i + 1 >= p.size()) {
            out += c;
            continue;
        }
        char d = p[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
        } else if (d >= '1' && d <= '9') {
            const char* arg = d == '1' ? arg1 : (d == '2' ? arg2 : nullptr);
            out += Safe(arg);
            ++i;
            // The index is moved to the closing '!', and the loop increment steps past it. Without
            // a closing '!', the '!' stays as literal text.
            if (i + 1 < p.size() && p[i + 1] == '!') {
                auto close = p.find('!', i + 2);
                if (close != std::string::npos)
                    i = close;
            }
        } else {
            // Only the % is copied here; the next iteration copies the following byte normally.
            out += c;
        }
    }
    m_s = std::move(out);
}

char* CString::GetBuffer(int minLength) {
    // Growth fills the new bytes with NUL; a smaller minLength never shrinks the text.
    if (minLength > GetLength())
        m_s.resize(std::size_t(minLength));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    // Any negative length, not only -1, cuts at the first NUL; a length larger than the current
    // size is ignored.
    if (newLength < 0) {
        auto nul = m_s.find('\0');
        if (nul != std::string::npos)
            m_s.resize(nul);
    } else if (std::size_t(newLength) <= m_s.size()) {
        m_s.resize(std::size_t(newLength));
    }
}

// Each operator copies the left operand and appends through the matching operator+=.
CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
}
