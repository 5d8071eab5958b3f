/*
 * Shared helpers of the text form's writer and reader. A fixed table lists the function kinds the
 * form knows; FindKind looks a kind up by exact runtime class or by class name. Numbers go through
 * std::from_chars and std::to_chars, lines split on tabs, and bytes convert to and from hex.
 * Escaped turns raw input bytes into text fit for a one-line message. The archive helpers move
 * whole objects, and the typed attribute lists alone, through an in-memory CArchive; they throw on
 * malformed bytes and leave the catching to callers.
 */
#include "elemcore/tool/TextForm.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>

#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/values/IQoStdDataAccessor.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"

namespace elemcore_tool::text {

namespace {

// One entry per class, matched exactly, so a class derived from a listed one is not found. The
// fields are: tables, ownsTables, cavities, values. Only CQoFunc carries its values in the form's
// own text. CQoCavityFunc has one cavity name and CQoCavity2Func two. The vector and matrix kinds
// marked true own their tables.
const Kind kKinds[] = {
    {RUNTIME_CLASS(CQoFuncElement), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoFunc), Tables::none, false, 0, true},
    {RUNTIME_CLASS(CQoDlfFunc), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoPowerFunc), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoClfFunc), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoVecFunc), Tables::vector, false, 0, false},
    {RUNTIME_CLASS(CQoUnfixVecFunc), Tables::vector, true, 0, false},
    {RUNTIME_CLASS(CQoCavityFunc), Tables::vector, true, 1, false},
    {RUNTIME_CLASS(CQoCavity2Func), Tables::vector, true, 2, false},
    {RUNTIME_CLASS(CQoMatFunc), Tables::matrix, false, 0, false},
    {RUNTIME_CLASS(CQoUnfixMatFunc), Tables::matrix, true, 0, false},
};

// std::from_chars refuses a leading "+", so it is dropped here first. The whole remaining text
// must be consumed and must fit `Number`. For example, "+12" gives 12, while "12x", "" and "+"
// fail, and "3000000000" fails for int with result_out_of_range.
template <class Number> bool ParseWhole(std::string_view text, Number& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is
// not a valid one (overlong forms, surrogates and cut sequences included).
std::size_t Utf8Length(std::string_view text) {
    // Precondition: `text` is not empty, since byte(0) is read unchecked; Escaped calls this only
    // on a byte of 0x80 or more.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms.
    // Leads above 0xF4 could only give code points past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text, such as a lone 0xE2, is invalid.
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 decodes to
    // 0x110000, past the top. ED A0 80 decodes to 0xD800, a surrogate.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

const Kind* FindKind(const CRuntimeClass* cls) {
    for (const Kind& kind : kKinds)
        if (kind.cls == cls)
            return &kind;
    return nullptr;
}

const Kind* FindKind(std::string_view className) {
    for (const Kind& kind : kKinds)
        if (className == kind.cls->m_lpszClassName)
            return &kind;
    return nullptr;
}

// std::to_chars with no format or precision gives the shortest text that reads back to the same
// double. 64 bytes hold any such result.
std::string FormatNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool ParseNumber(std::string_view text, double& value) {
    return ParseWhole(text, value);
}

bool ParseInt(std::string_view text, int& value) {
    return ParseWhole(text, value);
}

bool ParseInt(std::string_view text, long long& value) {
    return ParseWhole(text, value);
}

// The result always has at least one piece: "" gives {""}, and "a\t" gives {"a", ""}. The pieces
// point into the caller's line, which must outlive them.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t tab = line.find('\t');
        pieces.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return pieces;
        line.remove_prefix(tab + 1);
    }
}

std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// An odd length fails before `bytes` is touched. A bad digit fails with `bytes` holding the pairs
// decoded so far. Upper-case digits are accepted, although Hex writes lower case.
bool Unhex(std::string_view text, std::vector<BYTE>& bytes) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(BYTE(high << 4 | low));
    }
    return true;
}

// Printable ASCII and valid UTF-8 pass through unchanged. Every other byte becomes \xHH, one byte
// at a time. For example, "a\x1b[" gives "a\\x1b[" and a lone 0xFF gives "\\xff".
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        std::size_t taken = 1;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (c >= 0x80 && (taken = Utf8Length(text)) > 0) {
            // C1 controls (U+0080..U+009F) act as escapes on some terminals.
            const bool c1 = c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
            // `taken` is at least 2 here, so text[1] exists. U+0080..U+009F are encoded as C2
            // 80..C2 9F and are written as two \x pairs.
            if (c1) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "\\x%02x\\x%02x", c,
                              static_cast<unsigned char>(text[1]));
                out += hex;
            } else {
                out.append(text.substr(0, taken));
            }
        } else {
            // The failed Utf8Length call in the condition above left `taken` at 0. Without this
            // reset, remove_prefix(0) would loop for ever.
            taken = 1;
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        text.remove_prefix(taken);
    }
    return out;
}

std::string Quoted(std::string_view text) {
    return "\"" + Escaped(text) + "\"";
}

// Some exceptions give an empty what(); an empty error sentence would read as success to callers
// that test error.empty().
std::string Describe(const std::exception& e) {
    std::string text = e.what();
    return text.empty() ? "unknown error" : text;
}

// Only the last recorded message is used, and it is empty when none was recorded.
std::string CollectedMessages::Last() const {
    if (m_ui.m_messages.empty())
        return {};
    // The library breaks its messages into lines for a dialog box.
    std::string line = m_ui.m_messages.back().text.str();
    // Each run of CR and LF bytes becomes one space: "a\r\n\r\nb" gives "a b". Stepping past the
    // inserted space keeps the scan going forward.
    for (std::size_t at = 0; (at = line.find_first_of("\r\n", at)) != std::string::npos;) {
        const std::size_t end = line.find_first_not_of("\r\n", at);
        line.replace(at, (end == std::string::npos ? line.size() : end) - at, " ");
        ++at;
    }
    return Escaped(line);
}

std::vector<BYTE> StoreBytes(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

// Reads an object reference of any class (no expected class is given), and the caller owns the
// result. A stored null reference gives null. Bytes left after the object are not checked here,
// unlike in LoadAttributes.
std::unique_ptr<CObject> LoadBytes(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
    ar.Close();
    return object;
}

// Gives empty for an object without typed attributes, or with an empty list. The writer and
// LoadAttributes both treat empty as "no attributes".
std::vector<BYTE> AttributeBytes(const CObject& object) {
    const auto* accessor = dynamic_cast<const IQoStdDataAccessor*>(&object);
    if (!accessor || accessor->GetQoStdDataList().GetSize() == 0)
        return {};
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    // The list's Serialize does not change it when storing.
    const_cast<CQoStdDataList&>(accessor->GetQoStdDataList()).Serialize(ar);
    ar.Close();
    return file.GetBytes();
}

// Empty bytes change nothing, matching the empty result of AttributeBytes. A list that decodes but
// leaves bytes over throws, so hex with trailing garbage is refused rather than partly used.
void LoadAttributes(CObject& object, const std::vector<BYTE>& bytes) {
    auto* accessor = dynamic_cast<IQoStdDataAccessor*>(&object);
    if (!accessor || bytes.empty())
        return;
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    accessor->GetQoStdDataList().Serialize(ar);
    if (ar.GetBytesLeft() != 0)
        AfxThrowArchiveException(CArchiveException::genericException);
    ar.Close();
}

} // namespace elemcore_tool::text
