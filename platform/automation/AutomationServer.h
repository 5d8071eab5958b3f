#pragma once
// The server side of a channel: the objects this process has handed to one
// client, and the calls that client makes on them.
//
// An object is exported the first time it travels to the client, under an
// id that is never reused, and stays alive (one reference of the table)
// while the client holds wire references to it. Objects are told apart by
// their IUnknown, so the same object always travels under the same id and
// an object passed back arrives as the original interface. When the
// client gives back its last wire reference, or the connection ends
// (ReleaseAll), the table's reference is released, which destroys objects
// that nobody else holds.
//
// An object may also be destroyed by the server's own logic while the
// client still holds it (a tree deletes the child a client holds). The
// table watches every exported CCmdTarget for that: the id then stays known
// as gone, so that the next call on it is answered "the object no longer
// exists" until the client gives its references back, and references the
// server took for a call in progress are forgotten instead of released.
//
// Threads: used by the one thread that serves the connection; the calls
// reach the objects on that thread.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/automation/Transport.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/core/CString.h"

class PLATFORM_API CAutomationServer : public IRequestHandler, private IDestroyObserver {
public:
    /// `progId` is the one automation class clients may create; empty
    /// allows every class registered in this process.
    explicit CAutomationServer(CString progId = {});
    ~CAutomationServer() override;
    CAutomationServer(const CAutomationServer&) = delete;
    CAutomationServer& operator=(const CAutomationServer&) = delete;

    void Handle(const CWireRequest& request, CWireReply& reply) override;

    /// Releases every exported object, as when the client has gone.
    void ReleaseAll();
    /// Number of objects exported now, those destroyed while the client
    /// still holds them included.
    std::size_t GetExportedCount() const { return m_byId.size(); }

private:
    class Refs;
    struct Entry {
        IUnknown* identity;  ///< the key of m_byIdentity; no reference of its own
        IDispatch* dispatch; ///< the table's reference; null for an object without IDispatch
        IUnknown* unknown;   ///< the table's reference when `dispatch` is null
        std::uint64_t wireRefs;
        CCmdTarget* watched = nullptr; ///< the object when it is one of ours: the key of m_byTarget
        bool gone = false;             ///< destroyed while the client held it
    };

    void CreateObject(const CWireRequest& request, CWireReply& reply);
    void GetIDsOfNames(const CWireRequest& request, CWireReply& reply);
    void Invoke(const CWireRequest& request, CWireReply& reply);
    void Release(std::uint64_t id, std::uint32_t count);
    void Drop(std::unordered_map<std::uint64_t, Entry>::iterator it);
    void OnObjectDestroyed(CCmdTarget* object) override;
    /// The live entry of `id`, or null after refusing the request in `reply`.
    Entry* Target(std::uint64_t id, CWireReply& reply);

    CString m_progId;
    std::uint64_t m_nextId = 1;
    std::unordered_map<std::uint64_t, Entry> m_byId;
    std::unordered_map<IUnknown*, std::uint64_t> m_byIdentity;
    std::unordered_map<CCmdTarget*, std::uint64_t> m_byTarget;
    /// Interfaces of objects destroyed during the call being served.
    std::unordered_set<const IUnknown*> m_goneDuringCall;
    std::unique_ptr<Refs> m_refs;
};
