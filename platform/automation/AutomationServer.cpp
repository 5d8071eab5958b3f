/*
 * Serves one client's automation requests. Handle sends each request to a private method, and that
 * method answers in a CWireReply. The nested Refs class translates objects that cross the wire. It
 * exports objects into three maps (by id, by identity and by watched CCmdTarget) and turns
 * incoming ids back into interfaces. Each reply that marshals objects starts with BeginReply, and
 * if that reply cannot be built, TakeBack returns its grants through Release. Destroy
 * notifications mark entries gone and record their interfaces in m_goneDuringCall, which Invoke
 * checks so that it neither reports nor releases references to objects destroyed during the call.
 */
#include "platform/automation/AutomationServer.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/Marshal.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"

namespace {

// The server's own refusals travel as exceptions so that their text reaches
// the caller; the status is the exception's scode.
void Refuse(CWireReply& reply, HRESULT hr, const CString& text) {
    // Resetting first throws away anything a partly built reply already held, such as ids or outs,
    // so a refusal carries only the exception.
    reply = CWireReply{};
    reply.hr = DISP_E_EXCEPTION;
    reply.exception.scode = hr;
    reply.exception.description = text;
}

bool SameName(std::string_view a, std::string_view b) {
    // Only ASCII letters fold, and every other byte must match exactly: "App.Doc" equals
    // "app.doc", but strings of different lengths never match.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace

// How the server names objects: objects it hands out are exported, ids that
// come in must name objects it exported. The grants of one reply are
// remembered so that a reply that cannot be sent takes them back.
class CAutomationServer::Refs : public wire::IObjectRefs {
public:
    explicit Refs(CAutomationServer& server) : m_server(server) {}

    // The object's IUnknown is its identity, so the same object reached through different
    // interfaces always maps to one id.
    HRESULT ToWire(IUnknown* object, std::uint64_t* id, CString* why) override {
        IUnknown* identity = nullptr;
        if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) ||
            !identity) {
            *why = "an object without identity cannot be passed";
            return E_NOINTERFACE;
        }
        // Releasing at once leaves `identity` without a reference of its own; the entry keeps its
        // reference in `dispatch` or `unknown` instead.
        identity->Release(); // the object is alive: the caller holds it
        auto found = m_server.m_byIdentity.find(identity);
        if (found != m_server.m_byIdentity.end()) {
            *id = found->second;
            // Every export, repeated or new, adds one wire reference that the client must give
            // back through a release request.
            ++m_server.m_byId.at(*id).wireRefs;
        } else {
            // A new entry starts with one wire reference. The table's own reference is either the
            // IDispatch from QueryInterface or, for an object without IDispatch, an AddRef on
            // `object`.
            Entry entry{identity, nullptr, nullptr, 1};
            if (FAILED(object->QueryInterface(IID_IDispatch,
                                              reinterpret_cast<void**>(&entry.dispatch)))) {
                entry.dispatch = nullptr;
                entry.unknown = object;
                object->AddRef();
            }
            *id = m_server.m_nextId++;
            // Only CCmdTarget objects are watched, so only they can later become gone; other
            // objects simply stay alive through the table's reference.
            if (CCmdTarget* target = CCmdTarget::FromIDispatch(identity)) {
                entry.watched = target;
                target->AddDestroyObserver(&m_server);
                m_server.m_byTarget.emplace(target, *id);
            }
            m_server.m_byId.emplace(*id, entry);
            m_server.m_byIdentity.emplace(identity, *id);
        }
        // The id is recorded once per grant: exporting the same object twice in one reply records
        // it twice, and TakeBack then releases two wire references.
        m_granted.push_back(*id);
        return S_OK;
    }

    // On success the caller receives a new reference and must release it. The dispatch interface
    // is returned whenever there is one, even when `vt` asks for VT_UNKNOWN.
    HRESULT FromWire(std::uint64_t id, VARTYPE vt, IUnknown** object, CString* why) override {
        auto it = m_server.m_byId.find(id);
        if (it == m_server.m_byId.end()) {
            *why = "an object that this server no longer holds was passed";
            return RPC_E_DISCONNECTED;
        }
        const Entry& e = it->second;
        if (e.gone) {
            *why = "an object that no longer exists was passed";
            return RPC_E_DISCONNECTED;
        }
        if (vt == VT_DISPATCH && !e.dispatch) {
            *why = "an object without IDispatch was passed as a dispatch object";
            return DISP_E_TYPEMISMATCH;
        }
        IUnknown* target = e.dispatch ? static_cast<IUnknown*>(e.dispatch) : e.unknown;
        target->AddRef();
        *object = target;
        return S_OK;
    }

    // BeginReply must run before each reply is marshalled, so that TakeBack undoes only the grants
    // of that reply.
    void BeginReply() { m_granted.clear(); }
    /// Gives back what the failed reply would have granted.
    void TakeBack() {
        for (std::uint64_t id : m_granted)
            m_server.Release(id, 1);
        m_granted.clear();
    }

private:
    CAutomationServer& m_server;
    std::vector<std::uint64_t> m_granted;
};

CAutomationServer::CAutomationServer(CString progId)
    : m_progId(std::move(progId)), m_refs(std::make_unique<Refs>(*this)) {}

CAutomationServer::~CAutomationServer() {
    ReleaseAll();
}

// Resetting the reply keeps state from an earlier request out of this one; a release request is
// answered with this empty reply, whose hr is S_OK.
void CAutomationServer::Handle(const CWireRequest& request, CWireReply& reply) {
    reply = CWireReply{};
    switch (request.op) {
    case WireOp::createObject:
        CreateObject(request, reply);
        break;
    case WireOp::getIDsOfNames:
        GetIDsOfNames(request, reply);
        break;
    case WireOp::invoke:
        Invoke(request, reply);
        break;
    case WireOp::release:
        Release(request.object, request.count);
        break;
    }
}

void CAutomationServer::CreateObject(const CWireRequest& request, CWireReply& reply) {
    const CString& progId = request.progId;
    // An empty m_progId accepts any class. Otherwise the requested name must match it, ignoring
    // ASCII case, before the factory is looked up.
    if (!m_progId.IsEmpty() && !SameName(progId.view(), m_progId.view())) {
        Refuse(reply, CO_E_CLASSSTRING,
               "This server hosts \"" + m_progId + "\", not \"" + progId + "\".");
        return;
    }
    const COleObjectFactory* factory = COleObjectFactory::FromProgID(progId.view());
    if (!factory) {
        Refuse(reply, REGDB_E_CLASSNOTREG,
               "The automation class \"" + progId + "\" is not registered in the server.");
        return;
    }
    IDispatch* object = nullptr;
    HRESULT hr = factory->CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(hr) || !object) {
        Refuse(reply, FAILED(hr) ? hr : E_UNEXPECTED,
               "An object of \"" + progId + "\" could not be created.");
        return;
    }
    VARIANT v{};
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    CString why;
    m_refs->BeginReply();
    hr = wire::MarshalVariant(v, reply.result, *m_refs, why);
    // This clears the creation reference. If marshalling succeeded, the table's reference keeps
    // the object alive; otherwise TakeBack drops the entry, and with it the object.
    VariantClear(&v); // the table holds the object now
    if (FAILED(hr)) {
        m_refs->TakeBack();
        Refuse(reply, hr, "The new object cannot be handed out: " + why + ".");
    }
}

// A gone entry has a null dispatch, so it is refused here with the message that it was deleted
// while held. Unknown ids and objects without IDispatch get the general message.
CAutomationServer::Entry* CAutomationServer::Target(std::uint64_t id, CWireReply& reply) {
    auto it = m_byId.find(id);
    if (it == m_byId.end() || !it->second.dispatch) {
        Refuse(reply, RPC_E_DISCONNECTED,
               it != m_byId.end() && it->second.gone
                   ? "The object no longer exists: the server deleted it while it was held."
                   : "The object no longer exists in the server.");
        return nullptr;
    }
    return &it->second;
}

void CAutomationServer::GetIDsOfNames(const CWireRequest& request, CWireReply& reply) {
    Entry* entry = Target(request.object, reply);
    if (!entry)
        return;
    const UINT count = static_cast<UINT>(request.names.size());
    if (count == 0) {
        Refuse(reply, E_INVALIDARG, "A name lookup without names arrived.");
        return;
    }
    // The names are copied because GetIDsOfNames takes non-const pointers.
    std::vector<std::u16string> names = request.names;
    std::vector<LPOLESTR> pointers;
    pointers.reserve(names.size());
    for (std::u16string& n : names)
        pointers.push_back(n.data());
    // The ids are prefilled so that the array has `count` slots. The object's status, including
    // DISP_E_UNKNOWNNAME with the other ids filled, goes back unchanged.
    reply.ids.assign(count, DISPID_UNKNOWN);
    reply.hr = entry->dispatch->GetIDsOfNames(IID_NULL, pointers.data(), count, request.lcid,
                                              reply.ids.data());
}

void CAutomationServer::Invoke(const CWireRequest& request, CWireReply& reply) {
    Entry* entry = Target(request.object, reply);
    if (!entry)
        return;
    const UINT count = static_cast<UINT>(request.args.size());
    // Named arguments take the first slots of rgvarg, so there can never be more of them than
    // arguments.
    if (request.named.size() > count) {
        Refuse(reply, E_INVALIDARG, "A call with more named arguments than arguments arrived.");
        return;
    }
    // The table's entries may move while the reply exports objects.
    IDispatch* target = entry->dispatch;
    // This extra reference keeps the object alive if the call destroys its entry's owner, and
    // `target` stays valid while ToWire adds entries to m_byId.
    target->AddRef();
    // Clearing here makes only destructions during this call count.
    m_goneDuringCall.clear();

    std::vector<VARIANT> args(count);
    std::vector<std::unique_ptr<wire::CRefSlot>> slots(count);
    CString why;
    HRESULT hr = S_OK;
    // Unmarshalling stops at the first failure and reports its index as argErr; arguments already
    // received are freed after the call section.
    for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
        const CWireArg& in = request.args[i];
        if (in.ref == WireRef::none) {
            hr = wire::UnmarshalVariant(in.value, args[i], *m_refs, why);
        } else {
            slots[i] = std::make_unique<wire::CRefSlot>();
            hr = slots[i]->Load(in, args[i], *m_refs, why);
        }
        if (FAILED(hr)) {
            Refuse(reply, hr, "An argument could not be received: " + why + ".");
            reply.argErr = i;
        }
    }
    if (SUCCEEDED(hr)) {
        std::vector<DISPID> named = request.named;
        DISPPARAMS params{count ? args.data() : nullptr, named.empty() ? nullptr : named.data(),
                          count, static_cast<UINT>(named.size())};
        VARIANT result{};
        EXCEPINFO info{};
        UINT argErr = 0;
        reply.hr = target->Invoke(request.member, IID_NULL, request.lcid, request.flags, &params,
                                  request.wantResult ? &result : nullptr, &info, &argErr);
        // The member may have destroyed objects the call holds references to
        // (a parent deleting the child passed to it): they are forgotten
        // before anything is sent or released.
        for (UINT i = 0; i < count; ++i) {
            if (slots[i])
                slots[i]->ForgetObjects(m_goneDuringCall);
            else
                wire::ForgetObjects(args[i], m_goneDuringCall);
        }
        wire::ForgetObjects(result, m_goneDuringCall);
        // Per the EXCEPINFO contract, the deferred fill-in runs before the fields are read, and
        // the strings are freed below with AfxClearExcepInfo.
        if (reply.hr == DISP_E_EXCEPTION) {
            if (info.pfnDeferredFillIn)
                info.pfnDeferredFillIn(&info);
            CWireException& e = reply.exception;
            e.code = info.wCode;
            e.scode = info.scode;
            e.source = AfxBSTRToString(info.bstrSource);
            e.description = AfxBSTRToString(info.bstrDescription);
            e.helpFile = AfxBSTRToString(info.bstrHelpFile);
            e.helpContext = info.dwHelpContext;
        } else if (FAILED(reply.hr)) {
            reply.argErr = argErr;
        } else {
            // By-reference outs are saved in argument order, then the result. For example, if an
            // out exports id 5 and the result then fails, TakeBack releases that grant and the
            // whole reply becomes an exception.
            m_refs->BeginReply();
            HRESULT marshalled = S_OK;
            for (UINT i = 0; i < count && SUCCEEDED(marshalled); ++i)
                if (slots[i])
                    marshalled = slots[i]->Save(reply.outs.emplace_back(), *m_refs, why);
            if (SUCCEEDED(marshalled) && request.wantResult)
                marshalled = wire::MarshalVariant(result, reply.result, *m_refs, why);
            if (FAILED(marshalled)) {
                m_refs->TakeBack();
                reply = CWireReply{};
                reply.hr = DISP_E_EXCEPTION;
                reply.exception.scode = marshalled;
                reply.exception.description = "The result of the call cannot be sent: " + why + ".";
            }
        }
        AfxClearExcepInfo(&info);
        VariantClear(&result);
    }
    // Arguments held by slots are freed with their slots. Plain arguments are freed here,
    // including the value-initialised VT_EMPTY ones left after an unmarshal failure.
    for (UINT i = 0; i < count; ++i)
        if (!slots[i])
            VariantClear(&args[i]);
    slots.clear();
    // The target's reference is not released when its destroy notification arrived during the
    // call.
    if (!m_goneDuringCall.count(target))
        target->Release();
    m_goneDuringCall.clear();
}

// Unknown ids are ignored. The count is clamped so wireRefs never wraps: with wireRefs 2 and count
// 5, it becomes 0 and the entry is dropped.
void CAutomationServer::Release(std::uint64_t id, std::uint32_t count) {
    auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    Entry& e = it->second;
    e.wireRefs -= std::min<std::uint64_t>(count, e.wireRefs);
    if (e.wireRefs == 0)
        Drop(it);
}

void CAutomationServer::Drop(std::unordered_map<std::uint64_t, Entry>::iterator it) {
    // The entry is copied because erase invalidates the iterator. A gone entry was already removed
    // from the other maps and holds no reference.
    Entry e = it->second;
    m_byId.erase(it);
    if (e.gone)
        return; // nothing left to release
    m_byIdentity.erase(e.identity);
    if (e.watched) {
        e.watched->RemoveDestroyObserver(this);
        m_byTarget.erase(e.watched);
    }
    // Last, because destroying the object may run code that exports or drops others.
    if (e.dispatch)
        e.dispatch->Release();
    else if (e.unknown)
        e.unknown->Release();
}

void CAutomationServer::OnObjectDestroyed(CCmdTarget* object) {
    auto found = m_byTarget.find(object);
    if (found == m_byTarget.end())
        return;
    // The entry stays in m_byId as gone until the client gives its references back. Removing the
    // identity makes a new object at the same address get a fresh id.
    Entry& e = m_byId.at(found->second);
    m_byTarget.erase(found);
    m_byIdentity.erase(e.identity);
    m_goneDuringCall.insert(e.identity);
    if (e.dispatch)
        m_goneDuringCall.insert(e.dispatch);
    e.gone = true;
    e.dispatch = nullptr;
    e.unknown = nullptr;
    e.watched = nullptr;
}

void CAutomationServer::ReleaseAll() {
    // The table is moved out first so that anything the releases run sees empty maps. m_nextId is
    // kept, so later ids stay unique.
    auto entries = std::move(m_byId);
    m_byId.clear();
    m_byIdentity.clear();
    m_byTarget.clear();
    // Nothing is watched any more before anything is released: releasing
    // one object may destroy others of the table.
    for (auto& [id, e] : entries)
        if (e.watched && !e.gone)
            e.watched->RemoveDestroyObserver(this);
    for (auto& [id, e] : entries) {
        if (e.gone)
            continue;
        if (e.dispatch)
            e.dispatch->Release();
        else if (e.unknown)
            e.unknown->Release();
    }
}
