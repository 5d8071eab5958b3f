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
// Threads: used by the one thread that serves the connection; the calls
// reach the objects on that thread.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/automation/Transport.h"
#include "platform/core/CString.h"

class PLATFORM_API CAutomationServer : public IRequestHandler {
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
    /// Number of objects exported now.
    std::size_t GetExportedCount() const { return m_byId.size(); }

private:
    class Refs;
    struct Entry {
        IUnknown* identity;  ///< the key of m_byIdentity; no reference of its own
        IDispatch* dispatch; ///< the table's reference; null for an object without IDispatch
        IUnknown* unknown;   ///< the table's reference when `dispatch` is null
        std::uint64_t wireRefs;
    };

    void CreateObject(const CWireRequest& request, CWireReply& reply);
    void GetIDsOfNames(const CWireRequest& request, CWireReply& reply);
    void Invoke(const CWireRequest& request, CWireReply& reply);
    void Release(std::uint64_t id, std::uint32_t count);
    void Drop(std::unordered_map<std::uint64_t, Entry>::iterator it);

    CString m_progId;
    std::uint64_t m_nextId = 1;
    std::unordered_map<std::uint64_t, Entry> m_byId;
    std::unordered_map<IUnknown*, std::uint64_t> m_byIdentity;
    std::unique_ptr<Refs> m_refs;
};
