// Proxies of objects in another process, and the session that keeps them.
#include "platform/automation/RemoteDispatch.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/Guid.h"
#include "platform/automation/Marshal.h"
#include "platform/automation/OleAuto.h"

namespace {

// Answered only by proxies, with the proxy itself and no reference: how
// the transport recognises its own proxies among arguments.
constexpr IID kIidRemoteProxy = GuidLiteral("{3B1F7C52-9E04-4D6A-8A1B-7C2E5F90D318}");

// The old string is freed first. Empty text stores a null BSTR, which stands for the empty string.
void SetBstr(BSTR& field, const CString& text) {
    SysFreeString(field);
    field = text.IsEmpty() ? nullptr : AfxAllocBSTR(text.view());
}

// With no EXCEPINFO the call's own hr is returned, not DISP_E_EXCEPTION. wCode and scode exclude
// each other: with code 0, scode 0 and hr RPC_E_TIMEOUT, scode becomes RPC_E_TIMEOUT.
HRESULT ReportException(EXCEPINFO* info, const CWireException& e, HRESULT hr) {
    if (!info)
        return hr;
    *info = EXCEPINFO{};
    info->wCode = e.code;
    info->scode = e.code ? 0 : (e.scode ? e.scode : hr);
    SetBstr(info->bstrSource, e.source);
    SetBstr(info->bstrDescription, e.description);
    SetBstr(info->bstrHelpFile, e.helpFile);
    info->dwHelpContext = e.helpContext;
    return DISP_E_EXCEPTION;
}

// Member names compare without regard to the case of ASCII letters.
std::u16string FoldName(LPCOLESTR name) {
    // A null name gives an empty key. Only ASCII letters are folded.
    std::u16string s;
    for (; name && *name; ++name)
        s += (*name >= u'A' && *name <= u'Z') ? char16_t(*name - u'A' + u'a') : *name;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------

class CRemoteObject final : public IDispatch {
public:
    // The proxy starts with one reference, handed to whoever created it (FromWire) together with
    // one wire reference.
    CRemoteObject(std::shared_ptr<CRemoteSession> session, std::uint64_t id)
        : m_session(std::move(session)), m_id(id) {}
    CRemoteObject(const CRemoteObject&) = delete;
    CRemoteObject& operator=(const CRemoteObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        // Answered without AddRef, so callers such as ToWire and FromProxy must not Release what
        // they get.
        if (iid == kIidRemoteProxy) {
            *object = this;
            return S_OK;
        }
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            AddRef();
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return ++m_refs; }

    // On the last release the session pointer is moved out first, so the session survives while
    // Forget posts the release message, even if this proxy held its last owner.
    ULONG Release() override {
        if (--m_refs)
            return m_refs;
        // The session may end with this proxy; keep it until the release is sent.
        std::shared_ptr<CRemoteSession> session = std::move(m_session);
        session->Forget(this);
        delete this;
        return 0;
    }

    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

    // Each proxy shares ownership of its session, so the session lives as long as any proxy does.
    std::shared_ptr<CRemoteSession> m_session;
    const std::uint64_t m_id;
    ULONG m_refs = 1;
    // FromWire adds one for each time the server hands this id back. Forget sends the total, so
    // the server drops all of those references at once.
    std::uint32_t m_wireRefs = 1; ///< wire references received from the server

private:
    ~CRemoteObject() = default;
    HRESULT ArgumentError(const DISPPARAMS& params, UINT index, const CString& why,
                          EXCEPINFO* excepInfo, UINT* argErr) const;

    // Ids are fixed per object, and the proxies call by name every time:
    // remembering them saves a round trip per call.
    std::unordered_map<std::u16string, DISPID> m_ids;
};

// How the client names objects: only proxies of its own session can travel
// to the server, and ids that come back become proxies.
class CRemoteSession::Refs : public wire::IObjectRefs {
public:
    explicit Refs(CRemoteSession& session) : m_session(session) {}

    HRESULT ToWire(IUnknown* object, std::uint64_t* id, CString* why) override {
        void* found = nullptr;
        // The query returns the proxy without a reference, so nothing is released here.
        if (SUCCEEDED(object->QueryInterface(kIidRemoteProxy, &found)) && found) {
            auto* proxy = static_cast<CRemoteObject*>(found);
            // A proxy of another session carries an id that means nothing to this server.
            if (proxy->m_session.get() == &m_session) {
                *id = proxy->m_id;
                return S_OK;
            }
            *why = "an object of another automation server cannot be passed to \"" +
                   m_session.m_name + "\"";
            return DISP_E_TYPEMISMATCH;
        }
        *why = "an object of the calling process cannot be passed to the automation server \"" +
               m_session.m_name + "\" in another process";
        return DISP_E_TYPEMISMATCH;
    }

    // The requested type is ignored: every id becomes a proxy handed out as IDispatch, which
    // serves VT_UNKNOWN too. A known id gives the caller a new reference and counts one more wire
    // reference. A new proxy already carries both at 1.
    HRESULT FromWire(std::uint64_t id, VARTYPE, IUnknown** object, CString*) override {
        auto it = m_session.m_proxies.find(id);
        CRemoteObject* proxy;
        if (it != m_session.m_proxies.end()) {
            proxy = it->second;
            proxy->AddRef();
            ++proxy->m_wireRefs;
        } else {
            // shared_from_this needs the session to be owned by a shared_ptr, which Create
            // ensures.
            proxy = new CRemoteObject(m_session.shared_from_this(), id);
            m_session.m_proxies.emplace(id, proxy);
        }
        *object = static_cast<IDispatch*>(proxy);
        return S_OK;
    }

private:
    CRemoteSession& m_session;
};

// ---------------------------------------------------------------------------

HRESULT CRemoteObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                     DISPID* ids) {
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    std::u16string key;
    // Only single-name lookups are cached; a member together with its named arguments always goes
    // to the server. A cached DISPID_UNKNOWN remembers a name the server did not know.
    if (count == 1) {
        key = FoldName(names[0]);
        if (auto it = m_ids.find(key); it != m_ids.end()) {
            ids[0] = it->second;
            return it->second == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
        }
    }
    CWireRequest request;
    request.op = WireOp::getIDsOfNames;
    request.object = m_id;
    request.lcid = lcid;
    for (UINT i = 0; i < count; ++i)
        request.names.emplace_back(names[i] ? names[i] : u"");
    CWireReply reply;
    std::shared_ptr<CRemoteSession> session = m_session;
    session->Call(request, reply);
    if (IsTransportFailure(reply.hr))
        return reply.hr;
    // A refused lookup is reported by its exception code, or E_FAIL when the server gave none.
    if (reply.hr == DISP_E_EXCEPTION) // the server refused the lookup
        return reply.exception.scode ? reply.exception.scode : E_FAIL;
    if (reply.ids.size() != count) {
        // Break closes the session and rewrites `reply`, so the reply.hr returned below is
        // RPC_E_SERVERFAULT.
        session->Break(RPC_E_SERVERFAULT, "it answered a name lookup with a wrong number of ids",
                       reply);
        return reply.hr;
    }
    for (UINT i = 0; i < count; ++i)
        ids[i] = reply.ids[i];
    // Only definite answers are cached, never failures such as a transport error.
    if (count == 1 && (reply.hr == S_OK || reply.hr == DISP_E_UNKNOWNNAME))
        m_ids.emplace(std::move(key), reply.hr == S_OK ? ids[0] : DISPID_UNKNOWN);
    return reply.hr;
}

HRESULT CRemoteObject::ArgumentError(const DISPPARAMS& params, UINT index, const CString& why,
                                     EXCEPINFO* excepInfo, UINT* argErr) const {
    if (argErr)
        *argErr = index;
    CWireException e;
    e.scode = DISP_E_TYPEMISMATCH;
    e.source = m_session->GetServerName();
    // rgvarg lists arguments in reverse, with the named ones in the first cNamedArgs slots. A
    // named slot is called the value of the call; with cArgs 3, index 0 is "Argument 3". argErr
    // gets the raw index.
    if (index < params.cNamedArgs)
        e.description = "The value of the call cannot be sent: " + why + ".";
    else
        e.description.Format("Argument %u of the call cannot be sent: %s.", params.cArgs - index,
                             why.GetString());
    return ReportException(excepInfo, e, DISP_E_TYPEMISMATCH);
}

HRESULT CRemoteObject::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    // Rejects counts that exceed their arrays before anything is read from them.
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    // Writing a by-reference object back may drop the caller's last
    // reference to this very proxy.
    AddRef();
    std::shared_ptr<CRemoteSession> session = m_session;
    CWireRequest request;
    request.op = WireOp::invoke;
    request.object = m_id;
    request.member = id;
    request.flags = flags;
    request.lcid = lcid;
    request.wantResult = result != nullptr;
    request.named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    request.args.resize(params->cArgs);
    // Records, for each argument, where a by-reference value must be written back; by-value
    // arguments keep WireRef::none.
    std::vector<wire::CRefTarget> targets(params->cArgs);
    CString why;
    for (UINT i = 0; i < params->cArgs; ++i) {
        // The first argument that cannot travel stops the call before anything is sent. Release
        // balances the AddRef above.
        if (FAILED(wire::MarshalArg(params->rgvarg[i], request.args[i], targets[i],
                                    *session->m_refs, why))) {
            HRESULT hr = ArgumentError(*params, i, why, excepInfo, argErr);
            Release();
            return hr;
        }
    }

    CWireReply reply;
    session->Call(request, reply);
    HRESULT hr = reply.hr;
    if (SUCCEEDED(hr)) {
        std::size_t refCount = 0;
        for (const wire::CRefTarget& t : targets)
            refCount += t.ref != WireRef::none;
        // The server must return exactly one value for each by-reference argument, in argument
        // order.
        if (reply.outs.size() != refCount) {
            session->Break(RPC_E_SERVERFAULT,
                           "it answered with a wrong number of by-reference values", reply);
        } else {
            std::size_t out = 0;
            // Break sets reply.hr to a failure, so the loop stops at the first store that fails.
            // Targets already stored keep their new values.
            for (std::size_t i = 0; i < targets.size() && SUCCEEDED(reply.hr); ++i) {
                if (targets[i].ref == WireRef::none)
                    continue;
                if (FAILED(wire::StoreThroughRef(targets[i], reply.outs[out++], *session->m_refs,
                                                 why)))
                    session->Break(RPC_E_SERVERFAULT, why, reply);
            }
            // The result is unmarshalled only when every write-back succeeded.
            if (SUCCEEDED(reply.hr) && result &&
                FAILED(wire::UnmarshalVariant(reply.result, *result, *session->m_refs, why)))
                session->Break(RPC_E_SERVERFAULT, why, reply);
        }
        hr = reply.hr;
    }
    // Transport failures and server exceptions are described in EXCEPINFO. Without one, hr is
    // returned unchanged.
    if (IsTransportFailure(hr) || hr == DISP_E_EXCEPTION) {
        hr = ReportException(excepInfo, reply.exception, hr);
    } else if (FAILED(hr) && argErr &&
               (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTFOUND)) {
        *argErr = reply.argErr < params->cArgs ? reply.argErr : 0;
    }
    // This may destroy the proxy, so nothing after it touches members; hr is a local.
    Release();
    return hr;
}

// ---------------------------------------------------------------------------

CRemoteSession::CRemoteSession(std::unique_ptr<ITransportChannel> channel, CString serverName)
    : m_channel(std::move(channel)), m_name(std::move(serverName)),
      m_refs(std::make_unique<Refs>(*this)) {
    // The process id is read once. It is 0 without a channel.
    m_pid = m_channel ? m_channel->GetPeerProcessId() : 0;
}

CRemoteSession::~CRemoteSession() = default;

std::shared_ptr<CRemoteSession> CRemoteSession::Create(std::unique_ptr<ITransportChannel> channel,
                                                       CString serverName) {
    return std::shared_ptr<CRemoteSession>(
        new CRemoteSession(std::move(channel), std::move(serverName)));
}

DWORD CRemoteSession::GetServerProcessId() const {
    return m_pid;
}

BOOL CRemoteSession::TerminateServer() {
    // Without a channel nothing is terminated and FALSE is returned.
    return m_channel ? m_channel->TerminatePeer() : FALSE;
}

CRemoteSession* CRemoteSession::FromProxy(IUnknown* object) {
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(kIidRemoteProxy, &found)) || !found)
        return nullptr;
    // No reference is added: the session pointer stays valid while the proxy, which owns a share
    // of it, lives.
    return static_cast<CRemoteObject*>(found)->m_session.get();
}

namespace {
std::atomic<std::uint64_t> g_callCount{0};
} // namespace

std::uint64_t AfxGetAutomationCallCount() {
    return g_callCount.load(std::memory_order_relaxed);
}

// Once a failure is recorded, no call reaches the channel again and every later call gets the
// stored failure. Only calls actually sent are counted.
void CRemoteSession::Call(const CWireRequest& request, CWireReply& reply) {
    reply = CWireReply{};
    if (m_failure == S_OK && m_channel) {
        g_callCount.fetch_add(1, std::memory_order_relaxed);
        m_channel->Call(request, reply);
        // Replies that are not transport failures, server exceptions included, pass through as
        // they are.
        if (!IsTransportFailure(reply.hr))
            return;
        CString server;
        server.Format("The automation server \"%s\"", m_name.GetString());
        if (m_pid)
            server.AppendFormat(" (process %u)", unsigned(m_pid));
        m_failure = reply.hr;
        const CString& cause = reply.exception.description;
        if (reply.hr == RPC_E_TIMEOUT)
            m_failureText = server + " did not answer: " + cause + "; the connection is closed.";
        else if (reply.hr == RPC_E_SERVERFAULT)
            m_failureText =
                server + " broke the protocol: " + cause + "; the connection is closed.";
        else
            m_failureText = server + " is gone: " + cause + ".";
        // The channel is left open only for RPC_E_SERVER_DIED; every other transport failure
        // closes it.
        if (reply.hr != RPC_E_SERVER_DIED)
            m_channel->Close();
    }
    reply = CWireReply{};
    // Reaching here with no failure recorded means there is no channel, which is reported as
    // RPC_E_SERVER_DIED with a "not connected" text.
    reply.hr = m_failure == S_OK ? RPC_E_SERVER_DIED : m_failure;
    reply.exception.scode = reply.hr;
    reply.exception.source = m_name;
    reply.exception.description =
        m_failure == S_OK ? CString("The automation server \"" + m_name + "\" is not connected.")
                          : m_failureText;
}

void CRemoteSession::Break(HRESULT hr, const CString& text, CWireReply& reply) {
    // The first failure wins: later calls keep its code and text, but still replace whatever the
    // server sent in `reply`.
    if (m_failure == S_OK) {
        CString server;
        server.Format("The automation server \"%s\"", m_name.GetString());
        if (m_pid)
            server.AppendFormat(" (process %u)", unsigned(m_pid));
        m_failure = hr;
        m_failureText = server + " broke the protocol: " + text + "; the connection is closed.";
        if (m_channel)
            m_channel->Close();
    }
    reply = CWireReply{};
    reply.hr = m_failure;
    reply.exception.scode = m_failure;
    reply.exception.source = m_name;
    reply.exception.description = m_failureText;
}

void CRemoteSession::Forget(CRemoteObject* proxy) {
    // The id is erased before the release is posted, so a later FromWire of the same id builds a
    // new proxy. Post sends the release without waiting for an answer.
    m_proxies.erase(proxy->m_id);
    if (m_failure != S_OK || !m_channel)
        return;
    CWireRequest request;
    request.op = WireOp::release;
    request.object = proxy->m_id;
    // Returns every wire reference this proxy received, not just one.
    request.count = proxy->m_wireRefs;
    m_channel->Post(request);
}

HRESULT CRemoteSession::CreateObject(const char* progId, IDispatch** object, CString* why) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CWireRequest request;
    request.op = WireOp::createObject;
    request.progId = progId ? progId : "";
    CWireReply reply;
    Call(request, reply);
    if (FAILED(reply.hr)) {
        if (why)
            *why = reply.exception.description;
        // A creation refused through an exception is reported by that exception's code.
        return reply.hr == DISP_E_EXCEPTION && reply.exception.scode ? reply.exception.scode
                                                                     : reply.hr;
    }
    VARIANT v{};
    CString reason;
    // The answer must be a VT_DISPATCH with non-zero bits, which UnmarshalVariant then turns into
    // a proxy.
    if (reply.result.vt != VT_DISPATCH || reply.result.bits == 0 ||
        FAILED(wire::UnmarshalVariant(reply.result, v, *m_refs, reason))) {
        Break(RPC_E_SERVERFAULT, "it answered a creation without an object", reply);
        if (why)
            *why = reply.exception.description;
        return reply.hr;
    }
    *object = v.pdispVal;
    return S_OK;
}

DWORD AfxGetServerProcessId(IUnknown* object) {
    CRemoteSession* session = CRemoteSession::FromProxy(object);
    // A null pointer, or an object that is not a proxy, gives 0.
    return session ? session->GetServerProcessId() : 0;
}

BOOL AfxTerminateServer(IUnknown* object) {
    CRemoteSession* session = CRemoteSession::FromProxy(object);
    return session ? session->TerminateServer() : FALSE;
}
