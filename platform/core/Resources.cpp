/*
 * Holds a process-wide chain of string tables, which registration objects add to and remove from
 * for their lifetime, and which AfxLoadString and AfxForEachString search. It also holds one
 * replaceable translator that AfxTranslateText applies. Both live in heap objects that are never
 * freed, so registrations destroyed during static destruction still find them. Each mutex is held
 * only to read or copy state, and the translator and the looked-up text are used after the lock is
 * released.
 */
#include "platform/core/Resources.h"

#include "platform/core/Translation.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// `entries` is not owned and must stay valid while registered.
struct Table {
    const char* module;
    const StringResource* entries;
    int count;
    bool program;
};

// Libraries register while they load, the program last; the program's
// table is searched first, then the libraries' in load order.
struct Chain {
    std::mutex mutex;
    std::vector<Table> tables;
};

Chain& ResourceChain() {
    static Chain* c = new Chain; // outlives every static registration
    return *c;
}

} // namespace

CStringTableRegistration::CStringTableRegistration(const char* module, const StringResource* table,
                                                   int count, bool program)
    : m_table(table) {
    Chain& c = ResourceChain();
    std::lock_guard lock(c.mutex);
    c.tables.push_back({module, table, count, program});
    // Program tables move to the front while keeping registration order within each group. For
    // example, libraries A then B, then program P, give P, A, B.
    std::stable_partition(c.tables.begin(), c.tables.end(),
                          [](const Table& t) { return t.program; });
}

CStringTableRegistration::~CStringTableRegistration() {
    Chain& c = ResourceChain();
    std::lock_guard lock(c.mutex);
    // Matched by the table address kept from construction.
    std::erase_if(c.tables, [this](const Table& t) { return t.entries == m_table; });
}

BOOL AfxLoadString(UINT id, CString& out) {
    const char* found = nullptr;
    {
        Chain& c = ResourceChain();
        std::lock_guard lock(c.mutex);
        for (const Table& t : c.tables) {
            // The first table holding the id wins, so the program's text overrides a library's for
            // the same id.
            for (int i = 0; i < t.count && !found; ++i) {
                if (t.entries[i].id == id)
                    found = t.entries[i].text;
            }
            if (found)
                break;
        }
    }
    if (!found) {
        out.Empty();
        return FALSE;
    }
    // Outside the lock: a translator may load strings itself.
    out = AfxTranslateText(kStringTableContext, found);
    return TRUE;
}

void AfxForEachString(
    const std::function<void(const char* module, UINT id, const char* text)>& visit) {
    std::vector<Table> tables;
    {
        Chain& c = ResourceChain();
        std::lock_guard lock(c.mutex);
        // Copied so that `visit` runs without the lock and may itself call AfxLoadString on this
        // non-recursive mutex.
        tables = c.tables;
    }
    for (const Table& t : tables)
        for (int i = 0; i < t.count; ++i)
            visit(t.module, t.entries[i].id, t.entries[i].text);
}

namespace {

struct Translator {
    std::mutex mutex;
    std::shared_ptr<const TextTranslator> function;
};

Translator& InstalledTranslator() {
    static Translator* t = new Translator; // outlives every static text
    return *t;
}

} // namespace

void AfxSetTextTranslator(TextTranslator function) {
    Translator& t = InstalledTranslator();
    std::lock_guard lock(t.mutex);
    // Held by shared_ptr so that a call already running on a copy can finish if the translator is
    // replaced meanwhile.
    t.function = function ? std::make_shared<const TextTranslator>(std::move(function)) : nullptr;
}

CString AfxTranslateText(const char* context, const char* text) {
    std::shared_ptr<const TextTranslator> function;
    {
        Translator& t = InstalledTranslator();
        std::lock_guard lock(t.mutex);
        function = t.function;
    }
    // Null or empty text, or an empty translation, gives back the text as passed.
    if (function && text && *text) {
        CString translated = (*function)(context, text);
        if (!translated.IsEmpty())
            return translated;
    }
    return CString(text);
}
