#pragma once
// The checker's lists of names (group lists, band labels, host lists) made
// from and read into plain C++ values, so that a test writes and compares
// them as literals.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/CStringList.h"

namespace testsupport {

/// A list holding `names` in order.
inline CStringList ListOf(std::initializer_list<const char*> names) {
    CStringList list;
    for (const char* name : names)
        list.AddTail(name);
    return list;
}

inline CStringList ListOf(const std::vector<std::string>& names) {
    CStringList list;
    for (const std::string& name : names)
        list.AddTail(CString(name.c_str()));
    return list;
}

/// The texts of `list` in order.
inline std::vector<std::string> NamesOf(const CStringList& list) {
    std::vector<std::string> names;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        names.push_back(list.GetNext(pos).GetString());
    return names;
}

} // namespace testsupport
