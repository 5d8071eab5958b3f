#pragma once
// The user's language for the system's texts. The texts are written in one
// language in the code (the string tables, the windows); a translator
// installed by the window layer gives them in another. Code without windows
// asks here and never learns how the translation is stored.
#include <functional>

#include "platform/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

/// Returns the translation of `text` (UTF-8) in `context`, or an empty
/// CString when it has none. Called from any thread the texts are used on.
using TextTranslator = std::function<CString(const char* context, const char* text)>;

/// Installs `translator` for the whole process (an empty one removes it).
PLATFORM_API void AfxSetTextTranslator(TextTranslator translator);

/// `text` in the user's language: its translation in `context`, else
/// `text` itself. Every string-table lookup (AfxLoadString) goes through
/// this with the context kStringTableContext.
PLATFORM_API CString AfxTranslateText(const char* context, const char* text);

/// The translation context of every string-table entry, whichever library
/// registered it, so an entry keeps its translation when it moves.
inline constexpr const char* kStringTableContext = "StringTable";

/// Calls `visit` with every registered string-table entry as written (not
/// translated): the program's table first, then the libraries' in load
/// order.
PLATFORM_API void
AfxForEachString(const std::function<void(const char* module, UINT id, const char* text)>& visit);
