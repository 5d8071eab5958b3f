/*
 * Resolves a class's dispatch map into a flat member table the first time a lookup needs it.
 * Resolved builds the table once per map: it copies the base map's resolved table, appends the
 * class's own interface id, then merges its entries. An entry whose name is already present (ASCII
 * case ignored) replaces that member in place; any other entry is appended under its fixed id or
 * its 1-based position. The lookups scan that table in order. Verify checks each map's raw entries
 * for repeated names and the resolved table for repeated ids.
 */
#include "platform/automation/DispatchMap.h"

#include <algorithm>
#include <utility>

namespace {

char LowerAscii(char c) {
    // Only ASCII letters are folded; other bytes, including UTF-8 sequences, must match exactly.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

} // namespace

struct CDispatchMap::Table {
    struct Member {
        const DispEntry* entry;
        DISPID id;
    };
    // Members point into the maps' m_entries vectors, which are static and outlive every lookup.
    std::vector<Member> members; // base members first
    std::vector<IID> iids;
};

CDispatchMap::CDispatchMap(BaseGetter base, DispIid iid, std::vector<DispEntry> entries)
    : m_base(base), m_iid(iid), m_entries(std::move(entries)) {}

CDispatchMap::~CDispatchMap() = default;

const CDispatchMap::Table& CDispatchMap::Resolved() const {
    // call_once keeps concurrent first lookups from building the table twice. Calling the base's
    // Resolved inside it resolves the whole chain, root first.
    std::call_once(m_once, [this] {
        auto table = std::make_unique<Table>();
        if (m_base) {
            const Table& base = m_base().Resolved();
            table->members = base.members;
            table->iids = base.iids;
        }
        if (m_iid.has)
            table->iids.push_back(m_iid.iid);
        for (const DispEntry& e : m_entries) {
            auto same = std::find_if(
                table->members.begin(), table->members.end(),
                [&](const Table::Member& m) { return SameName(m.entry->name, e.name); });
            if (same != table->members.end()) {
                // The replaced member keeps its position, and keeps its id unless the new entry
                // fixes one.
                same->entry = &e;
                if (e.hasFixedId)
                    same->id = e.fixedId;
                continue;
            }
            // With 2 base members, entries A, B.WithId(0x103) and C get ids 3, 0x103 and 5. B
            // still takes up position 4, and a position id may collide with a fixed id, which
            // Verify reports.
            DISPID id = e.hasFixedId ? e.fixedId : static_cast<DISPID>(table->members.size() + 1);
            table->members.push_back({&e, id});
        }
        m_table = std::move(table);
    });
    return *m_table;
}

const DispEntry* CDispatchMap::FindName(std::string_view name, DISPID* id) const {
    for (const Table::Member& m : Resolved().members) {
        // Names are unique in the resolved table, because a repeated name replaces the earlier
        // member.
        if (SameName(m.entry->name, name)) {
            if (id)
                *id = m.id;
            return m.entry;
        }
    }
    if (id)
        *id = DISPID_UNKNOWN;
    return nullptr;
}

const DispEntry* CDispatchMap::FindId(DISPID id) const {
    // If ids repeat, the first member in combined order wins.
    for (const Table::Member& m : Resolved().members)
        if (m.id == id)
            return m.entry;
    return nullptr;
}

int CDispatchMap::GetCount() const {
    return static_cast<int>(Resolved().members.size());
}

const DispEntry& CDispatchMap::GetEntry(int index, DISPID* id) const {
    // at() throws std::out_of_range for a bad index; a negative index converts to a huge size_t
    // and throws too.
    const Table::Member& m = Resolved().members.at(std::size_t(index));
    if (id)
        *id = m.id;
    return *m.entry;
}

BOOL CDispatchMap::Supports(REFIID iid) const {
    const std::vector<IID>& iids = Resolved().iids;
    // The list holds the interface ids of the whole chain, the root side first.
    return std::find(iids.begin(), iids.end(), iid) != iids.end();
}

CString CDispatchMap::Verify() const {
    // Raw entries are checked map by map, because Resolved silently merges a name that is repeated
    // within one map.
    for (const CDispatchMap* map = this; map; map = map->m_base ? &map->m_base() : nullptr) {
        for (std::size_t i = 0; i < map->m_entries.size(); ++i)
            for (std::size_t j = i + 1; j < map->m_entries.size(); ++j)
                if (SameName(map->m_entries[i].name, map->m_entries[j].name)) {
                    CString s;
                    s.Format("the name \"%s\" is declared twice", map->m_entries[j].name);
                    return s;
                }
    }
    // Ids are checked on the resolved table, which catches fixed ids that collide with position
    // ids.
    const std::vector<Table::Member>& members = Resolved().members;
    for (std::size_t i = 0; i < members.size(); ++i)
        for (std::size_t j = i + 1; j < members.size(); ++j)
            if (members[i].id == members[j].id) {
                CString s;
                s.Format("the id %d is used by \"%s\" and \"%s\"", int(members[i].id),
                         members[i].entry->name, members[j].entry->name);
                return s;
            }
    return CString();
}
