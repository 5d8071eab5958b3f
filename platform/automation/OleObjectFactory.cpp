/*
 * Keeps a process-wide list of factories, guarded by a mutex. Each factory adds itself to the list
 * when constructed and removes itself when destroyed. Program factories sit ahead of library ones,
 * so a lookup by name, class id or runtime class returns the program's match before any library's.
 * CoCreateInstance and the name functions try that list first and then the installed local server
 * factory. Two atomics hold that factory pointer and the application lock count.
 */
#include "platform/automation/OleObjectFactory.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleAuto.h"

namespace {

// The vector holds pointers it does not own, and its order decides which match wins, because Find
// returns the first hit.
struct Registry {
    std::mutex mutex;
    std::vector<const COleObjectFactory*> factories; // program's first, then load order
};

Registry& Registrations() {
    // It is never deleted, so destructors running during static teardown can still lock and erase.
    // Being a function-local static, it is also built on first use, whichever translation unit
    // registers first.
    static Registry* r = new Registry; // outlives every static factory
    return *r;
}

// Only ASCII A-Z are folded, so "ElemCore.Element" matches "elemcore.ELEMENT", while other bytes,
// UTF-8 sequences included, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Scans under the lock but returns the pointer after unlocking, so the result stays usable only
// while that factory lives.
template <class Pred> const COleObjectFactory* Find(Pred pred) {
    Registry& r = Registrations();
    std::lock_guard lock(r.mutex);
    for (const COleObjectFactory* f : r.factories)
        if (pred(*f))
            return f;
    return nullptr;
}

std::atomic<ILocalServerFactory*> g_localFactory{nullptr};
std::atomic<long> g_lockCount{0};

} // namespace

// Passes a null create function, so CreateInstance falls back to the runtime class.
COleObjectFactory::COleObjectFactory(const CRuntimeClass* cls, const char* progId, REFCLSID clsid,
                                     bool program)
    : COleObjectFactory(nullptr, cls, progId, clsid, program) {}

// A null progId is stored as "", so SameName never sees null. Only the pointer is kept, not a copy
// of the text.
COleObjectFactory::COleObjectFactory(CreateFunction create, const CRuntimeClass* cls,
                                     const char* progId, REFCLSID clsid, bool program)
    : m_create(create), m_class(cls), m_progId(progId ? progId : ""), m_clsid(clsid),
      m_program(program) {
    Registry& r = Registrations();
    std::lock_guard lock(r.mutex);
    // Library factories go to the end, which keeps them in load order.
    auto pos = r.factories.end();
    if (program) {
        // After the other program factories, before every library's.
        pos = std::find_if(r.factories.begin(), r.factories.end(),
                           [](const COleObjectFactory* f) { return !f->m_program; });
    }
    // With [P1, L1, L2], a new program factory P2 lands before L1, giving [P1, P2, L1, L2]. A new
    // library factory is appended.
    r.factories.insert(pos, this);
}

COleObjectFactory::~COleObjectFactory() {
    Registry& r = Registrations();
    std::lock_guard lock(r.mutex);
    std::erase(r.factories, this);
}

HRESULT COleObjectFactory::CreateInstance(REFIID iid, void** object) const {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CCmdTarget* target = nullptr;
    // A create function takes precedence. Otherwise the runtime class must be creatable and derive
    // from CCmdTarget, which makes the static_cast below valid.
    if (m_create) {
        target = m_create();
    } else if (m_class && m_class->m_pfnCreateObject &&
               m_class->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget))) {
        target = static_cast<CCmdTarget*>(m_class->CreateObject());
    }
    if (!target)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The new object's initial count becomes the caller's reference.
    HRESULT hr = target->ExternalQueryInterface(iid, object);
    // Drops the creation count. If the query succeeded, the object lives on through the reference
    // it added; if it failed, this destroys the object.
    target->ExternalRelease();
    return hr;
}

const COleObjectFactory* COleObjectFactory::FromProgID(std::string_view progId) {
    return Find([&](const COleObjectFactory& f) { return SameName(f.m_progId, progId); });
}

const COleObjectFactory* COleObjectFactory::FromCLSID(REFCLSID clsid) {
    return Find([&](const COleObjectFactory& f) { return f.m_clsid == clsid; });
}

// Without this check, a null class would match factories built with only a create function and a
// null class.
const COleObjectFactory* COleObjectFactory::FromRuntimeClass(const CRuntimeClass* cls) {
    if (!cls)
        return nullptr;
    return Find([&](const COleObjectFactory& f) { return f.m_class == cls; });
}

ILocalServerFactory::~ILocalServerFactory() = default;

ILocalServerFactory* AfxOleSetLocalServerFactory(ILocalServerFactory* factory) {
    return g_localFactory.exchange(factory);
}

ILocalServerFactory* AfxOleGetLocalServerFactory() {
    return g_localFactory.load();
}

// The class id is reset to GUID_NULL before any test, so every failure leaves it null. A null or
// empty name fails without a lookup.
HRESULT AfxCLSIDFromProgID(const char* progId, CLSID* clsid) {
    if (!clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!progId || !*progId)
        return CO_E_CLASSSTRING;
    if (const COleObjectFactory* f = COleObjectFactory::FromProgID(progId)) {
        *clsid = f->GetClassID();
        return S_OK;
    }
    // A local-server failure is reported as CO_E_CLASSSTRING, and the class id is reset in case
    // the factory wrote part of it.
    if (ILocalServerFactory* local = AfxOleGetLocalServerFactory()) {
        if (SUCCEEDED(local->CLSIDFromProgID(progId, clsid)))
            return S_OK;
        *clsid = GUID_NULL;
    }
    return CO_E_CLASSSTRING;
}

// Counts UTF-16 units up to the terminating 0, converts them to UTF-8 and delegates. A null name
// gives CO_E_CLASSSTRING when there is somewhere to store the class id, and E_INVALIDARG
// otherwise.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId) {
        if (clsid)
            *clsid = GUID_NULL;
        return clsid ? CO_E_CLASSSTRING : E_INVALIDARG;
    }
    std::size_t n = 0;
    while (progId[n])
        ++n;
    return AfxCLSIDFromProgID(AfxUtf16ToString(progId, n), clsid);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // When an in-process factory matches, its result is returned even on failure; the local server
    // is tried only when no in-process factory matches.
    if (context & CLSCTX_INPROC_SERVER)
        if (const COleObjectFactory* f = COleObjectFactory::FromCLSID(clsid))
            return f->CreateInstance(iid, object);
    if (context & CLSCTX_LOCAL_SERVER)
        if (ILocalServerFactory* local = AfxOleGetLocalServerFactory())
            return local->CreateInstance(clsid, iid, object);
    // Also reached when `context` has neither server flag, for example CLSCTX_INPROC_HANDLER
    // alone.
    return REGDB_E_CLASSNOTREG;
}

HRESULT AfxCreateObjectByName(const char* progId, IDispatch** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    // Text starting with '{' is parsed as a class id. Anything else, null included, goes through
    // the name lookup.
    HRESULT hr = (progId && progId[0] == '{')
                     ? (AfxGUIDFromString(progId, &clsid) ? S_OK : CO_E_CLASSSTRING)
                     : AfxCLSIDFromProgID(progId, &clsid);
    if (FAILED(hr))
        return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                            IID_IDispatch, reinterpret_cast<void**>(object));
}

void AfxOleLockApp() {
    // The counter is only changed here; AfxOleGetLockCount reads it.
    ++g_lockCount;
}

void AfxOleUnlockApp() {
    --g_lockCount;
}

long AfxOleGetLockCount() {
    return g_lockCount.load();
}
