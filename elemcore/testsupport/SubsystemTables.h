#pragma once
// Subsystem tables made and read in one line, so that a test states the
// names it starts from and the names it expects.
#include <initializer_list>
#include <string>
#include <type_traits>

#include "elemcore/tree/CQoSubsystemTable.h"

namespace testsupport {

/// A new table holding `names` in order; the caller owns it (or hands it to
/// a function that takes ownership).
inline CQoSubsystemTable* NewTable(std::initializer_list<const char*> names) {
    auto* table = new CQoSubsystemTable;
    for (const char* name : names)
        table->Add(name);
    return table;
}

/// The strings of a subsystem table or string list, joined by commas: "A,B,C".
template <class List>
requires(!std::is_pointer_v<List>) std::string Names(const List& list) {
    std::string text;
    for (int i = 0; i < list.GetCount(); ++i)
        text += (i ? "," : "") + list.At(i).str();
    return text;
}

/// The names of the table a function refers to; "<none>" when it has none,
/// which a test must tell apart from an empty table ("").
inline std::string Names(const CQoSubsystemTable* table) {
    return table ? Names(*table) : "<none>";
}

} // namespace testsupport
