#pragma once
// What the writer and the reader of the tool's text form share: the kinds of
// function the form knows, the conversions of numbers and bytes, and how the
// library's own messages and raw input end up in a one-line error.
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CObject.h"
#include "platform/core/CString.h"
#include "platform/ui/UiServices.h"

namespace elemcore_tool::text {

inline constexpr const char* kHeader = "ELEMCORE-TEXT\t1";

enum class Tables { none, vector, matrix };

struct Kind {
    const CRuntimeClass* cls;
    Tables tables;
    bool ownsTables; ///< the function owns its tables (else it borrows the data set's)
    int cavities;    ///< cavity names the kind carries
    bool values;     ///< the values are not part of the kind's own text
};

/// The kind of exactly this class (a derived class may hold more than the
/// form keeps), or null.
const Kind* FindKind(const CRuntimeClass* cls);
const Kind* FindKind(std::string_view className);

/// The shortest decimal that reads back as the same double.
std::string FormatNumber(double value);
/// A whole decimal (an optional "+" first) and nothing else.
bool ParseNumber(std::string_view text, double& value);
bool ParseInt(std::string_view text, int& value);
bool ParseInt(std::string_view text, long long& value);

std::vector<std::string_view> SplitTabs(std::string_view line);

std::string Hex(const std::vector<BYTE>& bytes);
/// False for an odd count or a character that is not a hex digit.
bool Unhex(std::string_view text, std::vector<BYTE>& bytes);

/// `text` fit for a one-line message on a terminal: control characters
/// (line ends, escape sequences, NUL) and bytes that are not UTF-8 written
/// as \n, \r, \t or \xHH, and a backslash doubled.
std::string Escaped(std::string_view text);
/// Escaped and between double quotes.
std::string Quoted(std::string_view text);

/// The message of an exception, never empty.
std::string Describe(const std::exception& e);

/// Keeps the library's message boxes from the user and remembers the last
/// one as an escaped single line.
class CollectedMessages {
public:
    CollectedMessages() : m_scope(m_ui) {}
    std::string Last() const;
    std::size_t Count() const { return m_ui.m_messages.size(); }

private:
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope;
};

/// The archive form of an object reference, and back (throws
/// CArchiveException on malformed bytes).
std::vector<BYTE> StoreBytes(const CObject* object);
std::unique_ptr<CObject> LoadBytes(const std::vector<BYTE>& bytes);

/// The archive form of the typed attributes of `object` (empty without any).
std::vector<BYTE> AttributeBytes(const CObject& object);
/// Gives `object` the attributes of AttributeBytes; throws CArchiveException
/// when the bytes do not decode completely.
void LoadAttributes(CObject& object, const std::vector<BYTE>& bytes);

} // namespace elemcore_tool::text
