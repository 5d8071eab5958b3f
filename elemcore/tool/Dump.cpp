/*
 * Implements the JSON writer, the dumper registry and the two ways of printing an object tree.
 * DumpJson creates a JsonWriter and a DumpContext, and DumpObject walks the tree. For each object
 * it writes the class, gives it a number, lets the registered dumper write its members through
 * DumpBase, then recurses into an element's children. The registry is one function-local static
 * map: DumpRegistration objects fill it and the lookups read it. DumpSummary walks the same tree
 * separately and writes plain text lines, using only the summary functions.
 */
#include "elemcore/tool/Dump.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "elemcore/tree/CMElement.h"

namespace elemcore_tool {

// ---------------------------------------------------------------------------
// JsonWriter

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b0 < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms,
    // and 0xF5 and up because they would exceed U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, so only its lead byte is
    // replaced.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

JsonWriter::JsonWriter(std::ostream& out) : m_out(out) {}

std::string JsonWriter::Quote(std::string_view text) {
    std::string q;
    q.reserve(text.size() + 2);
    q += '"';
    // The UTF-8 branch advances `i` itself and continues. Every other branch falls through to the
    // single `++i` below.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            q += "\\\"";
            break;
        case '\\':
            q += "\\\\";
            break;
        case '\b':
            q += "\\b";
            break;
        case '\f':
            q += "\\f";
            break;
        case '\n':
            q += "\\n";
            break;
        case '\r':
            q += "\\r";
            break;
        case '\t':
            q += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                q += buf;
            } else if (c >= 0x80) {
                const std::size_t n = Utf8SequenceLength(text, i);
                // Only the bad lead byte is skipped, so the bytes after it are examined again.
                // Example: 0xE0 0x41 gives U+FFFD followed by "A".
                if (n == 0) {
                    q += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
                    ++i;
                    continue;
                }
                q.append(text.substr(i, n));
                i += n;
                continue;
            } else {
                q += static_cast<char>(c);
            }
        }
        ++i;
    }
    q += '"';
    return q;
}

void JsonWriter::NewLine() {
    m_out << '\n';
    for (std::size_t i = 0; i < std::min(m_levels.size(), kMaxIndentLevels); ++i)
        m_out << "  ";
}

void JsonWriter::BeforeValue() {
    // A value after Key goes on the key's line after ": ", with no comma and no new line. The flag
    // is used up here.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A top-level value needs no separator.
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    // Every value in a container except the first gets a comma, then each goes on its own indented
    // line.
    if (!level.empty)
        m_out << ',';
    level.empty = false;
    NewLine();
}

void JsonWriter::BeginObject() {
    BeforeValue();
    m_out << '{';
    m_levels.push_back({true});
}

void JsonWriter::EndObject() {
    Close('}');
}

void JsonWriter::Close(char bracket) {
    // Every End call must match an open Begin, since this reads the innermost level. An empty
    // container closes on the same line, giving "{}" or "[]".
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty)
        NewLine();
    m_out << bracket;
}

void JsonWriter::BeginArray() {
    BeforeValue();
    m_out << '[';
    // `{false}` sets isObject; `empty` keeps its default of true.
    m_levels.push_back({false});
}

void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    m_out << Quote(key) << ": ";
    m_afterKey = true;
}

void JsonWriter::String(std::string_view value) {
    BeforeValue();
    m_out << Quote(value);
}

void JsonWriter::Int(long long value) {
    BeforeValue();
    m_out << value;
}

void JsonWriter::UInt(unsigned long long value) {
    BeforeValue();
    m_out << value;
}

void JsonWriter::Double(double value) {
    BeforeValue();
    if (!std::isfinite(value)) {
        m_out << "null";
        return;
    }
    // Shortest form that reads back as the same double.
    char buf[32];
    // At most 17 significant digits always read back as the same double, so the loop ends with a
    // usable form. Example: 0.1 already reads back at precision 15 as "0.1".
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        if (std::strtod(buf, nullptr) == value)
            break;
    }
    m_out << buf;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    m_out << (value ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    m_out << "null";
}

// ---------------------------------------------------------------------------
// Registry

namespace {

struct Dumpers {
    DumpFunction dump;
    SummaryFunction summary;
};

// Being local to a function, the map is constructed on first use, even when a static registration
// in another file runs first.
std::unordered_map<const CRuntimeClass*, Dumpers>& Registry() {
    static std::unordered_map<const CRuntimeClass*, Dumpers> registry;
    return registry;
}

const Dumpers* FindEntry(const CRuntimeClass* cls) {
    auto& registry = Registry();
    // Checks the class and then each base in turn, so the nearest registered class wins.
    for (; cls; cls = cls->GetBaseClass()) {
        auto it = registry.find(cls);
        if (it != registry.end())
            return &it->second;
    }
    return nullptr;
}

} // namespace

DumpRegistration::DumpRegistration(const CRuntimeClass* cls, DumpFunction dump,
                                   SummaryFunction summary)
    : m_class(cls) {
    // Assigning through operator[] lets a later registration for the same class replace the
    // earlier entry.
    Registry()[cls] = {dump, summary};
}

DumpRegistration::~DumpRegistration() {
    Registry().erase(m_class);
}

DumpFunction FindDumper(const CRuntimeClass* cls) {
    const Dumpers* d = FindEntry(cls);
    return d ? d->dump : nullptr;
}

SummaryFunction FindSummary(const CRuntimeClass* cls) {
    // Entries without a summary are skipped, so such a class uses the summary of its nearest base
    // that has one.
    for (; cls; cls = cls->GetBaseClass()) {
        auto it = Registry().find(cls);
        if (it != Registry().end() && it->second.summary)
            return it->second.summary;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// DumpContext

void DumpContext::DumpBase(const CRuntimeClass* base, const CObject& object) {
    // When no class in the chain has a dumper, only the members added by the context appear.
    if (DumpFunction dump = FindDumper(base))
        dump(object, *this);
}

void DumpContext::DumpObject(const CObject* object) {
    if (!object) {
        m_json.Null();
        return;
    }
    const CRuntimeClass* cls = object->GetRuntimeClass();
    m_json.BeginObject();
    m_json.Field("class", cls->m_lpszClassName);
    // An object already printed is allowed through at full depth, because it only writes a short
    // "sameAs" and does not recurse.
    if (m_depth >= kMaxObjectDepth && !m_printed.contains(object)) {
        m_json.FieldBool("tooDeep", true);
        m_json.EndObject();
        m_cut = true;
        return;
    }
    // Raises the depth for this call and lowers it on every return path, including the early ones
    // below.
    struct Deeper {
        int& depth;
        explicit Deeper(int& d) : depth(++d) {}
        ~Deeper() { --depth; }
    } deeper(m_depth);
    // The size is read before the insertion, so objects are numbered from 1 in the order they are
    // first met. For example, the third distinct object gets 3.
    auto [it, first] = m_printed.emplace(object, int(m_printed.size()) + 1);
    if (!first) {
        m_json.Field("sameAs", it->second);
        m_json.EndObject();
        return;
    }
    m_json.Field("object", it->second);
    DumpBase(cls, *object);
    if (const auto* element = DYNAMIC_DOWNCAST(CMElement, const_cast<CObject*>(object))) {
        m_json.Key("children");
        m_json.BeginArray();
        for (const CMElement* child : element->GetChildren())
            DumpObject(child);
        m_json.EndArray();
    }
    m_json.EndObject();
}

bool DumpJson(const CObject* object, std::ostream& out) {
    JsonWriter json(out);
    DumpContext context(json);
    context.DumpObject(object);
    out << '\n';
    return !context.Cut();
}

namespace {

bool SummaryLine(const CObject* object, int indent, std::ostream& out) {
    // The indentation is written before the depth check, so the "left out" line is indented too;
    // it stops growing at kMaxIndentLevels.
    out << std::string(std::size_t(std::min(indent, int(kMaxIndentLevels))) * 2, ' ');
    // Each child at this depth prints its own "left out" line and returns false.
    if (indent >= kMaxObjectDepth) {
        out << "(deeper levels left out)\n";
        return false;
    }
    if (!object) {
        out << "(null)\n";
        return true;
    }
    const CRuntimeClass* cls = object->GetRuntimeClass();
    out << cls->m_lpszClassName;
    if (SummaryFunction summary = FindSummary(cls)) {
        const std::string text = summary(*object);
        if (!text.empty())
            out << ' ' << text;
    }
    out << '\n';
    if (const auto* element = DYNAMIC_DOWNCAST(CMElement, const_cast<CObject*>(object))) {
        bool whole = true;
        for (const CMElement* child : element->GetChildren())
            whole = SummaryLine(child, indent + 1, out) && whole;
        return whole;
    }
    return true;
}

} // namespace

bool DumpSummary(const CObject* object, std::ostream& out) {
    return SummaryLine(object, 0, out);
}

} // namespace elemcore_tool
