#pragma once
// The client side of objects that live in another process: proxies that
// implement IDispatch by sending each call over a channel.
//
// A session is one connection to one server. Every object the server hands
// out is represented by exactly one proxy per session, so two references
// to the same server object are the same pointer in the client. A proxy
// holds the wire references that came with the object and gives them back
// when the client releases it for the last time; the session (and with it
// the connection, which makes the server exit) ends with its last proxy.
//
// Errors: a failure of the connection (the server died, did not answer in
// time, or broke the protocol) makes the call fail with DISP_E_EXCEPTION
// whose EXCEPINFO carries the status (RPC_E_SERVER_DIED, RPC_E_TIMEOUT,
// RPC_E_SERVERFAULT) as scode and a text that names the server and says
// what happened; without an EXCEPINFO the call returns that status. Every
// later call on any proxy of the session fails the same way at once.
//
// Threads: a session and its proxies are used by one thread.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/automation/Transport.h"
#include "platform/core/CString.h"

class CRemoteObject;

class PLATFORM_API CRemoteSession : public std::enable_shared_from_this<CRemoteSession> {
public:
    /// A session over `channel` (owned). `serverName` names the server in
    /// error texts, usually the automation class name it was started for.
    static std::shared_ptr<CRemoteSession> Create(std::unique_ptr<ITransportChannel> channel,
                                                  CString serverName);
    ~CRemoteSession();
    CRemoteSession(const CRemoteSession&) = delete;
    CRemoteSession& operator=(const CRemoteSession&) = delete;

    /// Creates an object of class `progId` in the server and stores a proxy
    /// of it with one reference, which the caller owns, in `*object`
    /// (null on failure). On failure `why`, when given, receives the reason.
    HRESULT CreateObject(const char* progId, IDispatch** object, CString* why = nullptr);

    /// The server's process id; 0 for a server in this process.
    DWORD GetServerProcessId() const;
    /// Kills the server's process (see ITransportChannel::TerminatePeer).
    BOOL TerminateServer();
    const CString& GetServerName() const { return m_name; }
    /// S_OK while the connection works, else the status that broke it.
    HRESULT GetFailure() const { return m_failure; }
    /// Number of proxies alive.
    std::size_t GetProxyCount() const { return m_proxies.size(); }

    /// The session a proxy belongs to; null for null and for every interface
    /// that is not a proxy. No reference is added to anything.
    static CRemoteSession* FromProxy(IUnknown* object);

private:
    friend class CRemoteObject;
    class Refs;

    CRemoteSession(std::unique_ptr<ITransportChannel> channel, CString serverName);
    /// Sends a request; a failure of the connection is remembered and
    /// repeated for every later request without sending.
    void Call(const CWireRequest& request, CWireReply& reply);
    /// Breaks the session for a reason found on this side (a malformed
    /// reply) and closes the connection.
    void Break(HRESULT hr, const CString& text, CWireReply& reply);
    void Forget(CRemoteObject* proxy);

    std::unique_ptr<ITransportChannel> m_channel;
    CString m_name;
    DWORD m_pid = 0;
    HRESULT m_failure = S_OK;
    CString m_failureText;
    std::unordered_map<std::uint64_t, CRemoteObject*> m_proxies;
    std::unique_ptr<Refs> m_refs;
};

/// Number of requests this process has sent to automation servers in other
/// processes and waited for (object creation, name lookup, every invoke),
/// since it started; releases, which are posted without an answer, and
/// calls refused on a broken connection without sending are not counted.
/// Benchmarks read it to tell how many round trips a piece of work makes.
/// Any thread.
PLATFORM_API std::uint64_t AfxGetAutomationCallCount();

/// The process id of the server that holds `object` (a proxy); 0 for an
/// object of this process or null.
PLATFORM_API DWORD AfxGetServerProcessId(IUnknown* object);

/// Kills the server process that holds `object` (a proxy) so that a server
/// that does not quit can be ended; later calls through its proxies fail
/// at once. FALSE for an object of this process or when the process is
/// already gone.
PLATFORM_API BOOL AfxTerminateServer(IUnknown* object);
