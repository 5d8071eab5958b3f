#pragma once
// The fixed-width names the framework's code is written with.
//
// Widths are chosen for what the archive and automation layers expect, not for
// what the names meant on another platform: DWORD and UINT are 32 bits, LONG
// is the C++ `long` (64 bits in memory here; the archive writes it as 4
// bytes), LONGLONG is `long long` so that it never collides with `long` in an
// overload set.
#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = long;
using ULONG = unsigned long;
using LONGLONG = long long;
using ULONGLONG = unsigned long long;
using TCHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/// Low and high words of a 32-bit value, as the window messages pack them.
constexpr WORD LOWORD(DWORD v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(DWORD v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
    return DWORD(lo) | (DWORD(hi) << 16);
}
