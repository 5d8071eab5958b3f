#pragma once
// The D-Bus form of the transport's requests and replies: building and
// parsing the messages of the protocol described in SdBusTransport.h, with
// no connection logic. Internal to the transport; its functions are
// visible outside the library only for their unit tests.
//
// Every function returns 0 (or a positive value) on success and a negative
// errno on failure; a parser fails with -EBADMSG (or sd-bus's own error)
// for anything that does not have the form its message must have, and
// trusts no length, count or type it did not check.
#include <cstdint>
#include <memory>

#include "platform/automation/Transport.h"

struct sd_bus;
struct sd_bus_message;

#pragma GCC visibility push(default)

namespace sdbus_codec {

/// The D-Bus interface of every method of the protocol.
inline constexpr const char* kInterface = "org.trovchecker.Automation";
/// The path of creation, and the prefix of the objects' paths ("/obj/<id>").
inline constexpr const char* kRootPath = "/";
inline constexpr const char* kObjectPrefix = "/obj";

/// The most bytes of values one message may carry: 60 MiB. sd-bus refuses
/// to read an array above 64 MiB (the D-Bus wire limit)
/// and a message above 128 MiB, and nearly all of a message is one array
/// (the list of values), so a larger request or reply is refused before it
/// is sent (-E2BIG) rather than breaking the peer.
inline constexpr std::uint64_t kMaxMessageBytes = 60ull << 20;

struct MessageDeleter {
    void operator()(sd_bus_message* m) const;
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

/// Upper bounds of the bytes a request or a reply takes in its message.
std::uint64_t RequestBytes(const CWireRequest& request);
std::uint64_t ReplyBytes(const CWireReply& reply);

/// A method call of `bus` for `request` (a release expects no reply).
/// -E2BIG when it would exceed kMaxMessageBytes.
int BuildRequest(sd_bus* bus, const CWireRequest& request, MessagePtr& out);
/// The request a method call of the interface carries; `request.op` is set
/// as soon as the member is known, so that a failure can be answered in the
/// form the caller expects.
int ParseRequest(sd_bus_message* m, CWireRequest& request);

/// The answer to `call` (a request of kind `op`): a method return, or the
/// error of a member's exception or of another failure. Nothing (null
/// `out`, 0) for a release. -E2BIG when it would exceed kMaxMessageBytes.
int BuildReply(sd_bus_message* call, WireOp op, const CWireReply& reply, MessagePtr& out);
/// Fills `reply` from the server's answer to a request of kind `op`; fails
/// when the answer does not have the form that request asks for.
int ParseReply(sd_bus_message* m, WireOp op, CWireReply& reply);

} // namespace sdbus_codec

#pragma GCC visibility pop
