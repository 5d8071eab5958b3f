#pragma once
// How elemcore-tool prints the objects of an archive.
//
// Each persistent class may register a dumper: a function that writes that
// class's own fields as JSON members. For an object, the dumper registered
// for its most-derived class is used, walking up the base chain until one is
// found. A dumper normally calls `DumpBase` first so that the members of the
// base classes come along, then writes its own.
//
// Every object is printed as a JSON object that starts with "class" (the
// runtime class name) and "object" (its number in the order of printing,
// from 1). The context adds "children" (an array, in order) after the
// dumper's members when the object is an element. An object met a second
// time (through a back-reference) is printed as {"class": ..., "sameAs": n},
// n being the number it was first printed with, so that the output grows
// with the number of objects, not with the number of paths to them.
//
// Objects nest at most kMaxObjectDepth deep (a chain of references in a file
// could otherwise exhaust the stack); one deeper that was not printed before
// is printed as {"class": ..., "tooDeep": true}. Indentation stops growing
// after kMaxIndentLevels levels, so that deep nesting does not make the
// output quadratic.
//
// Register from a source file of the tool:
//     static const DumpRegistration reg(RUNTIME_CLASS(CMyClass), &DumpMyClass,
//                                       &SummarizeMyClass);
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/CObject.h"
#include "platform/core/CString.h"

namespace elemcore_tool {

inline constexpr int kMaxObjectDepth = 1000;
inline constexpr std::size_t kMaxIndentLevels = 32;

/// A streaming JSON writer with two-space indentation. Strings are given as
/// UTF-8 and escaped as JSON requires; bytes that are not valid UTF-8 are
/// written as U+FFFD so that the output always parses. Non-finite doubles are
/// written as null.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out);

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    /// The name of the next member; only inside an object.
    void Key(std::string_view key);

    void String(std::string_view value);
    void Int(long long value);
    void UInt(unsigned long long value);
    void Double(double value);
    void Bool(bool value);
    void Null();

    // A member in one call.
    void Field(std::string_view key, std::string_view value) {
        Key(key);
        String(value);
    }
    void Field(std::string_view key, const CString& value) {
        Key(key);
        String(value.view());
    }
    void Field(std::string_view key, const char* value) {
        Key(key);
        String(value ? value : "");
    }
    void Field(std::string_view key, int value) {
        Key(key);
        Int(value);
    }
    void Field(std::string_view key, long long value) {
        Key(key);
        Int(value);
    }
    void Field(std::string_view key, double value) {
        Key(key);
        Double(value);
    }
    void FieldBool(std::string_view key, bool value) {
        Key(key);
        Bool(value);
    }

    /// `text` as a JSON string literal, quotes included.
    static std::string Quote(std::string_view text);

private:
    void BeforeValue();
    void NewLine();
    void Close(char bracket);

    std::ostream& m_out;
    struct Level {
        bool isObject;
        bool empty = true;
    };
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

class DumpContext;

/// Writes the members of one class (not "class", not the braces).
using DumpFunction = void (*)(const CObject& object, DumpContext& context);
/// A short text after the class name in `--summary` output ("" for none).
using SummaryFunction = std::string (*)(const CObject& object);

/// Enters a dumper in the registry for the lifetime of the registration
/// (a static object of the tool). A later registration for the same class
/// replaces an earlier one.
class DumpRegistration {
public:
    DumpRegistration(const CRuntimeClass* cls, DumpFunction dump,
                     SummaryFunction summary = nullptr);
    ~DumpRegistration();
    DumpRegistration(const DumpRegistration&) = delete;
    DumpRegistration& operator=(const DumpRegistration&) = delete;

private:
    const CRuntimeClass* m_class;
};

/// The dumper registered for `cls` or its nearest registered base, or null.
DumpFunction FindDumper(const CRuntimeClass* cls);
SummaryFunction FindSummary(const CRuntimeClass* cls);

/// One dump run: the writer and the objects already printed.
class DumpContext {
public:
    explicit DumpContext(JsonWriter& json) : m_json(json) {}

    JsonWriter& Json() { return m_json; }
    /// Prints `object` (null prints null) as a whole JSON value.
    void DumpObject(const CObject* object);
    /// Writes the members of `object` as the dumper of `base` (or its nearest
    /// registered base) would; dumpers call it for their base class.
    void DumpBase(const CRuntimeClass* base, const CObject& object);
    /// True when an object was left out for nesting too deep.
    bool Cut() const { return m_cut; }

private:
    JsonWriter& m_json;
    std::unordered_map<const CObject*, int> m_printed;
    int m_depth = 0;
    bool m_cut = false;
};

/// Prints `object` as JSON on `out`, followed by a line end. False when an
/// object nested deeper than kMaxObjectDepth was left out.
bool DumpJson(const CObject* object, std::ostream& out);
/// Prints an indented tree, one object a line: the class, the summary text,
/// then the children of elements two spaces further in (indentation stops
/// growing at kMaxIndentLevels). False when children deeper than
/// kMaxObjectDepth were left out (a line says so where they would be).
bool DumpSummary(const CObject* object, std::ostream& out);

} // namespace elemcore_tool
