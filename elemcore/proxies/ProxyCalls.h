#pragma once
// Calls that many proxies make of their host objects alike (inside the
// library only): an indexed property read or written, a name looked up.
// Each is given the proxy's driver, so an unbound proxy has failed before.
#include <initializer_list>
#include <vector>

#include "elemcore/values/QfxDispatch.h"
#include "platform/core/CString.h"

namespace elemcore_detail {

/// Property `member` read with `indices` as its arguments (VT_I4, in order).
double GetIndexedR8(CDispatch driver, const char* member, std::initializer_list<int> indices);
CString GetIndexedString(CDispatch driver, const char* member, int index);

/// Property `member` set to `value` (VT_R8) at `indices` (VT_I4, before it).
void PutIndexedR8(CDispatch driver, const char* member, std::initializer_list<int> indices,
                  double value);

/// Property `member` set to `text` (VT_BSTR) at `index` (VT_I4, before it).
void PutIndexedString(CDispatch driver, const char* member, int index, const char* text);

/// Method `member` given one name (VT_BSTR): the position the host answers.
int IndexOfName(CDispatch driver, const char* member, const char* name);

/// Method `member` of an extension, given `index` (VT_I4) when not null,
/// answering an array of doubles: FALSE, with `out` untouched, when the
/// host has no such member or answers with anything else.
BOOL CallForDoubles(CDispatch driver, const char* member, const int* index,
                    std::vector<double>& out);

} // namespace elemcore_detail
