#pragma once
#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/core/Types.h"

/// A byte string holding UTF-8 text.
///
/// Positions and lengths count bytes (as the framework's multibyte strings
/// did); the operations that speak of "characters" say so and count UTF-8
/// sequences, never cutting one. Comparison rules:
/// - `Compare`, `operator<` and `Find` compare bytes, which for UTF-8 is
///   code-point order and case-sensitive;
/// - `CompareNoCase` folds the ASCII letters A-Z only; every other byte,
///   including each byte of a multibyte sequence, compares as it is.
///
/// Positions passed out of range are clamped, as the framework did, so that a
/// caller's off-by-one never reads outside the text.
class PLATFORM_API CString {
public:
    CString() = default;
    CString(const char* text); // NOLINT: implicit like the framework's; null gives ""
    CString(const char* text, int length);
    CString(std::string_view text);       // NOLINT
    CString(const std::string& text);     // NOLINT
    CString(std::string&& text) noexcept; // NOLINT
    CString(char ch, int repeat = 1);

    /// Length in bytes.
    int GetLength() const { return static_cast<int>(m_s.size()); }
    /// Number of UTF-8 characters (a malformed byte counts as one).
    int GetCharCount() const;
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    char GetAt(int index) const;
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }
    operator const char*() const { return m_s.c_str(); } // NOLINT
    const char* GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string_view view() const { return m_s; }

    CString& operator=(const char* text);
    CString& operator=(char ch);
    CString& operator+=(const CString& text);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);

    /// Byte comparison: <0, 0, >0.
    int Compare(const char* text) const;
    /// Comparison folding ASCII letters only.
    int CompareNoCase(const char* text) const;
    /// Same as Compare: the collation of this system is code-point order.
    int Collate(const char* text) const { return Compare(text); }

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    /// The first `count` characters (UTF-8 sequences), never cutting one.
    CString LeftChars(int count) const;

    /// Byte offset of the first occurrence at or after `start`, or -1.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;

    /// Replaces every non-overlapping occurrence, left to right; returns the count.
    int Replace(const char* oldText, const char* newText);
    int Replace(char oldCh, char newCh);
    /// Removes every occurrence of the byte; returns the count.
    int Remove(char ch);
    int Insert(int index, const char* text);
    int Insert(int index, char ch);
    int Delete(int index, int count = 1);

    CString& MakeUpper(); ///< ASCII letters only.
    CString& MakeLower(); ///< ASCII letters only.
    CString& MakeReverse();
    /// Trims ASCII white space (blank, tab, CR, LF, VT, FF).
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim();
    CString& TrimLeft(char ch);
    CString& TrimRight(char ch);
    CString& Trim(char ch);
    /// Trims any of the bytes of `set` (all must be ASCII).
    CString& TrimLeft(const char* set);
    CString& TrimRight(const char* set);

    /// printf rules; the C locale decides the decimal point.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void AppendFormatV(const char* format, va_list args);

    /// Loads string resource `id` through the resource chain; FALSE (and the
    /// string emptied) when no table has it.
    BOOL LoadString(UINT id);
    /// Formats the resource `id` with %1..%9 replaced by the arguments in
    /// order, as the framework's message formatting did. A missing resource
    /// gives an empty string.
    void FormatMessage(UINT id, const char* arg1 = nullptr, const char* arg2 = nullptr);

    /// Writable buffer of at least `minLength` bytes; `ReleaseBuffer` cuts the
    /// text at the first NUL (or at `newLength` when it is not -1).
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.m_s <=> b.m_s;
    }
    friend PLATFORM_API CString operator+(const CString& a, const CString& b);
    friend PLATFORM_API CString operator+(const CString& a, const char* b);
    friend PLATFORM_API CString operator+(const char* a, const CString& b);
    friend PLATFORM_API CString operator+(const CString& a, char b);

private:
    std::string m_s;
};

template <> struct std::hash<CString> {
    std::size_t operator()(const CString& s) const noexcept {
        return std::hash<std::string>{}(s.str());
    }
};
