#include "platform/core/Resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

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

Chain& chain() {
    static Chain* c = new Chain; // outlives every static registration
    return *c;
}

} // namespace

CStringTableRegistration::CStringTableRegistration(const char* module, const StringResource* table,
                                                   int count, bool program)
    : m_table(table) {
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    c.tables.push_back({module, table, count, program});
    std::stable_partition(c.tables.begin(), c.tables.end(),
                          [](const Table& t) { return t.program; });
}

CStringTableRegistration::~CStringTableRegistration() {
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    std::erase_if(c.tables, [this](const Table& t) { return t.entries == m_table; });
}

BOOL AfxLoadString(UINT id, CString& out) {
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    for (const Table& t : c.tables) {
        for (int i = 0; i < t.count; ++i) {
            if (t.entries[i].id == id) {
                out = t.entries[i].text;
                return TRUE;
            }
        }
    }
    out.Empty();
    return FALSE;
}
