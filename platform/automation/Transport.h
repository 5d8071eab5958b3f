#pragma once
// The seam between the automation proxies of a client and the connection
// that carries their calls to the process that owns the objects.
//
// A proxy turns one IDispatch call into a CWireRequest (plain data: no
// pointer into either process), hands it to an ITransportChannel and turns
// the CWireReply back into VARIANTs. The channel that crosses processes
// speaks D-Bus over a socket (SdBusTransport.h); CLoopbackChannel hands the
// request to a CAutomationServer of the same process, so that marshalling
// is exercised without a second process.
//
// Objects travel as ids. An id in a reply names an object the server has
// exported and grants the client one wire reference to it; an id in a
// request names an object the server exported earlier. 0 is the null object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/CString.h"

#pragma GCC visibility push(default)

/// One automation value in transit, always by value (references are
/// resolved by whoever builds it).
struct CWireValue {
    /// A scalar type (VT_EMPTY ... VT_UINT, without VT_BYREF), VT_DECIMAL,
    /// or VT_ARRAY combined with an element type.
    VARTYPE vt = VT_EMPTY;
    /// The value of numbers, VT_BOOL, VT_ERROR, VT_CY and VT_DATE as the
    /// bit pattern of the variant's field, zero-extended; for VT_DISPATCH
    /// and VT_UNKNOWN the object id (0 for null).
    std::uint64_t bits = 0;
    std::u16string text; ///< VT_BSTR; a null BSTR travels as the empty text
    DECIMAL decimal{};   ///< VT_DECIMAL

    // Arrays: the bounds of each dimension, dimension 1 first, and the
    // elements in memory order (dimension 1 varying fastest). Elements of a
    // fixed size (numbers, VT_BOOL, VT_ERROR, VT_CY, VT_DATE, VT_DECIMAL)
    // are kept as their bytes in `raw`; strings, variants and objects as
    // values in `items`.
    std::vector<SAFEARRAYBOUND> bounds;
    std::vector<std::uint8_t> raw;
    std::vector<CWireValue> items;
};

/// How an argument was passed.
enum class WireRef : std::uint8_t {
    none,    ///< by value
    typed,   ///< VT_BYREF | value.vt: the callee may store a new value of the same type
    variant, ///< VT_BYREF | VT_VARIANT: the callee may store a value of any type
};

struct CWireArg {
    CWireValue value; ///< the value the argument holds (or refers to) when the call starts
    WireRef ref = WireRef::none;
};

enum class WireOp : std::uint8_t {
    createObject,  ///< create an object of class `progId` in the server
    getIDsOfNames, ///< resolve `names` on `object`
    invoke,        ///< call `member` of `object`
    release,       ///< give back `count` wire references to `object`; has no reply
};

struct CWireRequest {
    WireOp op = WireOp::invoke;
    std::uint64_t object = 0;          ///< the target; unused by createObject
    CString progId;                    ///< createObject
    std::vector<std::u16string> names; ///< getIDsOfNames
    LCID lcid = LOCALE_USER_DEFAULT;
    DISPID member = DISPID_UNKNOWN; ///< invoke
    WORD flags = 0;                 ///< invoke: DISPATCH_METHOD ...
    std::vector<CWireArg> args;     ///< invoke: in DISPPARAMS order (last argument first)
    std::vector<DISPID> named;      ///< invoke: DISPPARAMS::rgdispidNamedArgs
    bool wantResult = false;        ///< invoke: the caller passed a result variant
    std::uint32_t count = 0;        ///< release
};

/// The error a member raised (DISP_E_EXCEPTION), or the text of a failure
/// of the transport itself.
struct CWireException {
    WORD code = 0;
    SCODE scode = 0;
    CString source;
    CString description;
    CString helpFile;
    DWORD helpContext = 0;
};

struct CWireReply {
    /// What the server's IDispatch returned; DISP_E_EXCEPTION with
    /// `exception` filled in. A failure of the connection is one of
    /// RPC_E_SERVER_DIED (the server is gone), RPC_E_TIMEOUT (no answer in
    /// time) or RPC_E_SERVERFAULT (the server broke the protocol), with
    /// the reason in `exception.description`.
    HRESULT hr = S_OK;
    CWireValue result;            ///< invoke's result; createObject's object (VT_DISPATCH)
    std::vector<CWireValue> outs; ///< final values of the by-reference arguments, in argument order
    std::vector<DISPID> ids;      ///< getIDsOfNames
    UINT argErr = 0; ///< for DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_PARAMNOTFOUND
    CWireException exception;
};

/// True for the statuses by which a channel reports that the connection
/// is broken (after which every further call fails the same way).
constexpr bool IsTransportFailure(HRESULT hr) {
    return hr == RPC_E_SERVER_DIED || hr == RPC_E_TIMEOUT || hr == RPC_E_SERVERFAULT;
}

/// One connection to a server, used by one thread.
class PLATFORM_API ITransportChannel {
public:
    virtual ~ITransportChannel();
    /// Sends `request` and waits for its reply. Never throws: when the
    /// connection fails the reply says so (see CWireReply::hr), and the
    /// channel stays failed.
    virtual void Call(const CWireRequest& request, CWireReply& reply) = 0;
    /// Sends a request that has no reply (a release). Dropped silently on a
    /// failed connection: the server gives everything up when the
    /// connection closes anyway.
    virtual void Post(const CWireRequest& request) = 0;
    /// The id of the server's process; 0 when the server is in this process.
    virtual DWORD GetPeerProcessId() const { return 0; }
    /// Ends the server's process at once (SIGKILL). FALSE when there is no
    /// such process or it could not be signalled.
    virtual BOOL TerminatePeer() { return FALSE; }
    /// Drops the connection for good: the server sees it closed and gives
    /// up every object it exported. Later calls fail as after the server's
    /// death.
    virtual void Close() {}
};

/// What serves requests: the server side of a channel.
class PLATFORM_API IRequestHandler {
public:
    virtual ~IRequestHandler();
    /// Answers one request; for a release, `reply` is ignored. Never throws.
    virtual void Handle(const CWireRequest& request, CWireReply& reply) = 0;
};

/// A channel to a handler of the same process: the request is handled on
/// the calling thread. Used to test marshalling without a second process.
class PLATFORM_API CLoopbackChannel : public ITransportChannel {
public:
    /// `handler` is not owned and must outlive the channel.
    explicit CLoopbackChannel(IRequestHandler& handler) : m_handler(handler) {}
    void Call(const CWireRequest& request, CWireReply& reply) override;
    void Post(const CWireRequest& request) override;

private:
    IRequestHandler& m_handler;
};

#pragma GCC visibility pop
