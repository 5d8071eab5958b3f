#pragma once
// The renaming rule of the functions' ReplaceName (inside the library only):
// every occurrence of a text in the subsystem names they hold or refer to.
#include "platform/core/CString.h"

class CQoSubsystemTable;

namespace elemcore_detail {

/// Replaces every `oldText` in `text` by `newText` (null: by nothing); the
/// number of replacements. A null or empty `oldText` replaces nothing.
int ReplaceText(CString& text, const char* oldText, const char* newText);

/// ReplaceText in every name of `table` (null: none); true when a name
/// changed.
bool ReplaceInTable(CQoSubsystemTable* table, const char* oldText, const char* newText);

} // namespace elemcore_detail
