/*
 * Applies the renaming rule to one text, or to every name of a subsystem table, and reports
 * whether anything was replaced.
 */
#include "elemcore/data/QoReplaceText.h"

#include "elemcore/tree/CQoSubsystemTable.h"

namespace elemcore_detail {

int ReplaceText(CString& text, const char* oldText, const char* newText) {
    if (!oldText || !*oldText)
        return 0;
    return text.Replace(oldText, newText ? newText : "");
}

bool ReplaceInTable(CQoSubsystemTable* table, const char* oldText, const char* newText) {
    if (!table)
        return false;
    bool changed = false;
    // Every name is visited even after a change, so all of them are renamed.
    for (int i = 0; i < table->GetCount(); ++i)
        changed |= ReplaceText(table->At(i), oldText, newText) > 0;
    return changed;
}

} // namespace elemcore_detail
