#pragma once
// The channel that crosses processes: the D-Bus wire protocol, peer to
// peer over one connected stream socket (no bus daemon), spoken with
// sd-bus. The client is the D-Bus client, the server process the D-Bus
// server; both authenticate with the kernel's credentials of the socket.
//
// Interface "org.trovchecker.Automation":
//   on "/":          CreateObject(s progId) -> (o object)
//   on "/obj/<id>":  GetIDsOfNames(aaq names, u lcid) -> (i hr, ai ids)
//                    Invoke(i member, q flags, u lcid, b wantResult,
//                           ai named, au at av args) -> (i hr, au at av values)
//                    Release(u count), sent without expecting a reply
// A list of values (au at av) gives each value's VARTYPE (its kind of
// reference in the upper 16 bits) and the bits of the numbers in two flat
// arrays; strings, objects ("/obj/<id>", "/" for null), decimals and arrays
// follow as variants of their natural form (see docs/automation.md). The
// values of a reply are the result, then the final values of the
// by-reference arguments. A member's exception is the error
// "org.trovchecker.Automation.Exception" with the body
// (s description, q code, i scode, s source, s helpFile, u helpContext);
// another failure of a call is "org.trovchecker.Automation.Failed" with
// (s text, i hr, u argErr).
//
// Waiting: both sides poll without blocking for a short adaptive spin (see
// SpinWait.h) before they block. A call fails at once when the connection
// closes (the server died) and after the call timeout when the server does
// not answer; either breaks the channel for good.
#include <cstdint>
#include <memory>

#include "platform/Export.h"
#include "platform/automation/Transport.h"

/// A client channel over `fd`, a connected stream socket that the channel
/// takes over. `peerPid` and `pidfd` (taken over; -1 for none) name the
/// server's process for GetPeerProcessId and TerminatePeer. Null (and `fd`
/// closed) when sd-bus cannot be set up.
PLATFORM_API std::unique_ptr<ITransportChannel> CreateSdBusClientChannel(int fd, DWORD peerPid,
                                                                         int pidfd);

/// Serves requests from the client at the other end of `fd` (taken over)
/// with `handler`, on the calling thread, until the client closes the
/// connection. Returns 0 when the client closed it, or a negative errno
/// when the connection failed otherwise.
PLATFORM_API int RunSdBusServer(int fd, IRequestHandler& handler);

/// How long a client waits for the answer to one call before it gives the
/// server up, in microseconds; 0 restores the default (600 s, or the
/// environment variable TROV_AUTOMATION_TIMEOUT_S). Applies to calls that
/// start afterwards, on every channel.
PLATFORM_API void AfxSetAutomationCallTimeout(std::uint64_t microseconds);
PLATFORM_API std::uint64_t AfxGetAutomationCallTimeout();

/// The longest spin before a wait blocks, in nanoseconds (default 50 µs;
/// the environment variable TROV_AUTOMATION_SPIN_US overrides it, 0 turns
/// spinning off).
PLATFORM_API std::uint64_t AfxGetAutomationSpinNs();
