#pragma once
#include <string>
#include <string_view>

#include "platform/Export.h"

/// Conversions between the UTF-8 held in memory and the encodings of files
/// and automation. Each returns false (and leaves `out` unspecified) when the
/// input does not convert exactly.
namespace codepage {

/// UTF-8 to code page 932. False when a character has no code page 932 form
/// or its form does not convert back to the same character (U+2212 would
/// come back as U+FF0D).
PLATFORM_API bool Utf8ToCp932(std::string_view utf8, std::string& out);
/// Code page 932 to UTF-8. False on a byte sequence that does not decode.
PLATFORM_API bool Cp932ToUtf8(std::string_view cp932, std::string& out);
/// UTF-8 to UTF-16. False on malformed UTF-8.
PLATFORM_API bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
/// UTF-8 to UTF-16 that never fails: each malformed byte becomes U+FFFD.
/// The archive uses it so that no text is refused when stored.
PLATFORM_API void Utf8ToUtf16Lenient(std::string_view utf8, std::u16string& out);
/// True when every byte is below 0x80 (the text is the same in UTF-8 and
/// code page 932).
PLATFORM_API bool IsAscii(std::string_view text);
/// UTF-16 to UTF-8. False on an unpaired surrogate.
PLATFORM_API bool Utf16ToUtf8(std::u16string_view utf16, std::string& out);
/// UTF-16 to UTF-8 that never fails: each unpaired surrogate becomes
/// U+FFFD. Automation text comes from other programs and is shown as it is.
PLATFORM_API void Utf16ToUtf8Lenient(std::u16string_view utf16, std::string& out);
/// True when `text` is well-formed UTF-8.
PLATFORM_API bool IsValidUtf8(std::string_view text);

} // namespace codepage
