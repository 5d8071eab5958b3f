/*
 * Keeps the process-wide registry that maps class names to runtime records, and implements the
 * root class's runtime-type queries. A CRuntimeClassRegistration adds its record when it is
 * constructed and removes it when it is destroyed, both under the registry mutex. Each name's
 * entry vector is kept ordered on insertion, so FromName only reads its front. IsKindOf and
 * IsSerializable go through the virtual GetRuntimeClass, so they answer for the object's most
 * derived class.
 */
#include "platform/core/CObject.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

/// The process-wide list of creatable classes. Never destroyed, so that
/// registrations of libraries unloaded late at exit still find it.
struct Registry {
    // One registration of a name; several records may share a name, one per library or program
    // that defines it.
    struct Entry {
        const CRuntimeClass* cls;
        bool program;
        unsigned long long order; ///< registration order = library load order
    };
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<Entry>> byName;
    // Monotonic counter handed to each new Entry as its order; it is never reset, even when
    // entries are removed.
    unsigned long long next = 0;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};

CObject::~CObject() = default;

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

// Walks the base-class chain starting at the object's most derived record.
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->IsSerializable();
}

// Only allocation failure is turned into null; any other exception thrown by a constructor
// propagates to the caller.
CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject)
        return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Follows GetBaseClass links until a null base; for C derived from B derived from CObject,
// C->IsDerivedFrom(CObject) visits C, B and CObject and returns TRUE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (!base)
        return FALSE;
    for (const CRuntimeClass* c = this; c; c = c->GetBaseClass())
        if (c == base)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (!className)
        return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(std::string(className));
    if (it == r.byName.end() || it->second.empty())
        return nullptr;
    // Entries are kept sorted: program first, then libraries in load order.
    return it->second.front().cls;
}

CRuntimeClassRegistration::CRuntimeClassRegistration(const CRuntimeClass* cls, bool program)
    : m_class(cls) {
    // A record without a name is never entered; the destructor makes the same check, so it never
    // searches for it.
    if (!cls || !cls->m_lpszClassName)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto& list = r.byName[std::string(cls->m_lpszClassName)];
    Registry::Entry e{cls, program, r.next++};
    // Program entries compare as smaller, and otherwise the lower order is smaller; the new entry
    // has the highest order so far, so it lands after every entry with the same flag. For example,
    // with [library #3] present, adding program #5 gives [program #5, library #3].
    auto pos = std::upper_bound(list.begin(), list.end(), e, [](const auto& a, const auto& b) {
        if (a.program != b.program)
            return a.program; // program entries first
        return a.order < b.order;
    });
    list.insert(pos, e);
}

CRuntimeClassRegistration::~CRuntimeClassRegistration() {
    if (!m_class || !m_class->m_lpszClassName)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(std::string(m_class->m_lpszClassName));
    if (it == r.byName.end())
        return;
    auto& list = it->second;
    auto e =
        std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.cls == m_class; });
    // Only the first entry pointing at this record is removed.
    if (e != list.end())
        list.erase(e);
    // The name is dropped once its last record leaves, so no empty vectors are kept in the map.
    if (list.empty())
        r.byName.erase(it);
}
