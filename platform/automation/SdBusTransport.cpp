// D-Bus peer to peer with sd-bus: the client channel and the server loop.
// The messages themselves are built and parsed by SdBusCodec.
#include "platform/automation/SdBusTransport.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/OleAuto.h"
#include "platform/automation/SdBusCodec.h"
#include "platform/automation/SpinWait.h"

namespace {

using sdbus_codec::BuildReply;
using sdbus_codec::BuildRequest;
using sdbus_codec::kInterface;
using sdbus_codec::kMaxMessageBytes;
using sdbus_codec::kObjectPrefix;
using sdbus_codec::kRootPath;
using sdbus_codec::MessagePtr;
using sdbus_codec::ParseReply;
using sdbus_codec::ParseRequest;

// Ten minutes in microseconds. This call timeout applies when neither AfxSetAutomationCallTimeout
// nor the environment gives a nonzero value.
constexpr std::uint64_t kDefaultTimeoutUs = 600ull * 1'000'000;

// Zero means unset. AfxSetAutomationCallTimeout stores here and AfxGetAutomationCallTimeout checks
// it before the environment. It is atomic so any thread may set or read it without a lock.
std::atomic<std::uint64_t> g_timeoutUs{0};

CString Mebibytes(std::uint64_t bytes) {
    CString text;
    // Rounds up to whole mebibytes: 1 byte shows as "1 MiB", 1 MiB plus one byte as "2 MiB", and 0
    // as "0 MiB".
    text.Format("%llu MiB", static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20));
    return text;
}

// Builds the answer to `call` and sends it.
int SendReply(sd_bus_message* call, WireOp op, const CWireReply& reply) {
    MessagePtr m;
    int r = BuildReply(call, op, reply, m);
    // For a release BuildReply returns 0 and leaves `m` null, so nothing is sent and 0 is
    // returned.
    if (r < 0 || !m)
        return r;
    // With a null bus, sd_bus_send uses the bus the call arrived on.
    return sd_bus_send(nullptr, m.get(), nullptr);
}

// Reads a decimal environment variable. Unset or empty text, non-digits, trailing characters such
// as "30s", or a value too large for 64 bits all give `fallback`.
std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    return ec == std::errc() && *end == 0 ? value : fallback;
}

CString ErrnoText(int error) {
    // Accepts either sign, so a negative sd-bus return such as -ECONNRESET can be passed
    // unchanged.
    return CString(std::strerror(error < 0 ? -error : error));
}

class CSdBusChannel final : public ITransportChannel {
public:
    // The channel owns `bus` and `pidfd` and releases both in its destructor. A negative `pidfd`
    // means there is no handle to kill the peer with.
    CSdBusChannel(sd_bus* bus, DWORD pid, int pidfd)
        : m_bus(bus), m_pid(pid), m_pidfd(pidfd), m_spin(AfxGetAutomationSpinNs()) {}
    ~CSdBusChannel() override {
        // No flush: whatever is still queued is moot once the server sees
        // the connection close and gives up every object.
        sd_bus_close_unref(m_bus);
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    CSdBusChannel(const CSdBusChannel&) = delete;
    CSdBusChannel& operator=(const CSdBusChannel&) = delete;

    void Call(const CWireRequest& request, CWireReply& reply) override;
    void Post(const CWireRequest& request) override;
    DWORD GetPeerProcessId() const override { return m_pid; }
    BOOL TerminatePeer() override;
    void Close() override {
        // An earlier failure is kept. Otherwise this one makes every later Call report
        // RPC_E_SERVER_DIED instead of touching the closed bus.
        if (m_failure == S_OK)
            SetFailure(RPC_E_SERVER_DIED, "the connection was closed by the client");
        sd_bus_close(m_bus);
    }

private:
    void SetFailure(HRESULT hr, const CString& text) {
        // Only the first failure is recorded, so its text is not overwritten by later failures
        // that follow from it.
        if (m_failure != S_OK)
            return;
        m_failure = hr;
        m_failureText = text;
    }
    // After a failure every Call gets the same HRESULT, both as `hr` and as the exception's scode.
    void Report(CWireReply& reply) const {
        reply = CWireReply{};
        reply.hr = m_failure;
        reply.exception.scode = m_failure;
        reply.exception.description = m_failureText;
    }
    int Wait(std::uint64_t cookie, MessagePtr& answer);

    sd_bus* m_bus;
    DWORD m_pid;
    int m_pidfd;
    CAdaptiveSpin m_spin;
    HRESULT m_failure = S_OK;
    CString m_failureText;
};

// Returns 1 with `answer` set when the message replying to `cookie` arrives, and a negative errno
// when the bus fails or closes. Call treats 0 as running out of time.
int CSdBusChannel::Wait(std::uint64_t cookie, MessagePtr& answer) {
    const std::uint64_t timeoutUs = AfxGetAutomationCallTimeout();
    // The timeout is in microseconds and the deadline in nanoseconds, so the 600 s default adds
    // 600e9 ns.
    const std::uint64_t deadline = MonotonicNs() + timeoutUs * 1000;
    auto poll = [&]() -> int {
        for (;;) {
            sd_bus_message* m = nullptr;
            // A positive result without a message is progress on other work, so the loop goes on.
            // 0 means nothing more can be done now.
            int r = sd_bus_process(m_bus, &m);
            if (r < 0)
                return r;
            if (m) {
                MessagePtr held(m);
                std::uint64_t replyCookie = 0;
                if (sd_bus_message_get_reply_cookie(m, &replyCookie) >= 0 &&
                    replyCookie == cookie) {
                    answer = std::move(held);
                    return 1;
                }
                // Messages that do not match are released by `held` as it goes out of scope.
                continue; // a late answer to a call given up, or a local signal
            }
            if (r == 0)
                return sd_bus_is_open(m_bus) > 0 ? 0 : -ECONNRESET;
        }
    };
    auto block = [&](std::uint64_t until) -> int {
        const std::uint64_t now = MonotonicNs();
        // Rounds the time left up to whole microseconds, so 1500 ns left waits 2 µs. Past the
        // deadline it is 0, which makes sd_bus_wait return without blocking.
        const std::uint64_t left = until > now ? (until - now + 999) / 1000 : 0;
        // A signal (Ctrl+C asking the check to stop at its next poll) ends
        // the wait early; poll never restarts, whatever the handler's flags.
        int r = sd_bus_wait(m_bus, left);
        // An interruption counts like a timeout, so SpinThenBlock goes back to polling.
        return r < 0 && r != -EINTR ? r : 0;
    };
    return SpinThenBlock(m_spin, deadline, poll, block);
}

void CSdBusChannel::Call(const CWireRequest& request, CWireReply& reply) {
    // Reset first so that every return path leaves a complete reply.
    reply = CWireReply{};
    if (m_failure != S_OK) {
        Report(reply);
        return;
    }
    MessagePtr message;
    int r = BuildRequest(m_bus, request, message);
    // m_failure is left untouched, so only this call fails and later calls still go out.
    if (r == -E2BIG) {
        // Refused here: the server would not read it, and the connection
        // stays as good as it was.
        reply.hr = DISP_E_EXCEPTION;
        reply.exception.scode = E_INVALIDARG;
        reply.exception.description = "The call is too large to send: its values take about " +
                                      Mebibytes(sdbus_codec::RequestBytes(request)) +
                                      ", and one call carries at most " +
                                      Mebibytes(kMaxMessageBytes) + ".";
        return;
    }
    if (r < 0) {
        // An encoding failure caused by a closed bus marks the channel failed. Any other encoding
        // error fails only this call.
        if (r == -ENOTCONN || r == -ECONNRESET) {
            SetFailure(RPC_E_SERVER_DIED, "the connection is closed");
            Report(reply);
            return;
        }
        reply.hr = DISP_E_EXCEPTION;
        reply.exception.scode = E_INVALIDARG;
        reply.exception.description = "The call cannot be encoded: " + ErrnoText(r) + ".";
        return;
    }
    std::uint64_t cookie = 0;
    // The cookie identifies the reply that Wait looks for.
    r = sd_bus_send(m_bus, message.get(), &cookie);
    if (r < 0) {
        SetFailure(RPC_E_SERVER_DIED, "the connection closed (" + ErrnoText(r) + ")");
        Report(reply);
        return;
    }
    MessagePtr answer;
    r = Wait(cookie, answer);
    // On timeout the channel is given up: the failure is recorded and the bus closed, so every
    // later Call returns RPC_E_TIMEOUT at once.
    if (r == 0) {
        CString text;
        text.Format("no answer within %llu s",
                    static_cast<unsigned long long>(AfxGetAutomationCallTimeout() / 1'000'000));
        SetFailure(RPC_E_TIMEOUT, text);
        sd_bus_close(m_bus);
        Report(reply);
        return;
    }
    if (r < 0) {
        SetFailure(RPC_E_SERVER_DIED, "the connection closed (" + ErrnoText(r) + ")");
        Report(reply);
        return;
    }
    // A reply that does not have the form this op asks for, including an unexpected D-Bus error,
    // ends the connection. The error's name and message are kept in the text when present.
    r = ParseReply(answer.get(), request.op, reply);
    if (r < 0) {
        const sd_bus_error* error = sd_bus_message_get_error(answer.get());
        CString text = "it sent a malformed answer";
        if (error && error->name)
            text.Format("it answered with the error %s (%s)", error->name,
                        error->message ? error->message : "");
        SetFailure(RPC_E_SERVERFAULT, text);
        sd_bus_close(m_bus);
        Report(reply);
    }
}

// Nothing is awaited. An encoding failure, including -E2BIG, is dropped silently, and only a
// failed send marks the channel failed.
void CSdBusChannel::Post(const CWireRequest& request) {
    if (m_failure != S_OK)
        return;
    MessagePtr message;
    if (BuildRequest(m_bus, request, message) < 0)
        return;
    if (sd_bus_send(m_bus, message.get(), nullptr) < 0)
        SetFailure(RPC_E_SERVER_DIED, "the connection closed");
}

// Signalling through the pidfd cannot hit another process that reused the pid. Returns FALSE
// without a pidfd or when the syscall fails.
BOOL CSdBusChannel::TerminatePeer() {
    if (m_pidfd < 0)
        return FALSE;
    return syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) == 0;
}

// Lives on RunSdBusServer's stack for the whole loop. Both object registrations receive its
// address as userdata.
struct ServerContext {
    IRequestHandler& handler;
};

// Serves "/" and every path under "/obj". Returning 0 leaves messages that are not method calls of
// kInterface to sd-bus. Returning 1 marks the message handled.
int OnServerMessage(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (sd_bus_message_is_method_call(m, kInterface, nullptr) <= 0)
        return 0;
    auto* context = static_cast<ServerContext*>(userdata);
    CWireRequest request;
    CWireReply reply;
    int r = ParseRequest(m, request);
    if (r < 0) {
        // A malformed call that expects no reply is dropped. Otherwise the error is sent in the
        // form of the op that ParseRequest set as soon as it knew the member.
        if (!sd_bus_message_get_expect_reply(m))
            return 1;
        reply.hr = DISP_E_EXCEPTION;
        reply.exception.scode = E_INVALIDARG;
        reply.exception.description =
            "The server received a malformed request (" + ErrnoText(r) + ").";
        SendReply(m, request.op, reply);
        return 1;
    }
    context->handler.Handle(request, reply);
    // A release expects no answer.
    if (request.op == WireOp::release)
        return 1;
    r = SendReply(m, request.op, reply);
    // An oversized reply is replaced by a short exception, so the client still gets an answer to
    // its call.
    if (r == -E2BIG) {
        // The client would not read it; the objects the reply would have
        // granted stay with the server until the client lets go.
        CWireReply tooLarge;
        tooLarge.hr = DISP_E_EXCEPTION;
        tooLarge.exception.scode = E_OUTOFMEMORY;
        tooLarge.exception.description = "The answer is too large to send: its values take about " +
                                         Mebibytes(sdbus_codec::ReplyBytes(reply)) +
                                         ", and one answer carries at most " +
                                         Mebibytes(kMaxMessageBytes) + ".";
        r = SendReply(m, request.op, tooLarge);
    }
    // Also reached when the oversized-reply exception could not be sent either.
    if (r < 0) {
        CWireReply failed;
        failed.hr = DISP_E_EXCEPTION;
        failed.exception.scode = E_FAIL;
        failed.exception.description = "The server could not encode its answer.";
        // A client left without any answer would wait for its timeout.
        if (SendReply(m, request.op, failed) < 0)
            sd_bus_close(sd_bus_message_get_bus(m));
    }
    return 1;
}

} // namespace

// Returns null on failure after closing `fd` and `pidfd`. On success the channel owns both.
std::unique_ptr<ITransportChannel> CreateSdBusClientChannel(int fd, DWORD peerPid, int pidfd) {
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0)
        r = sd_bus_set_fd(bus, fd, fd);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r < 0) {
        if (bus)
            sd_bus_unref(bus);
        ::close(fd);
        if (pidfd >= 0)
            ::close(pidfd);
        return nullptr;
    }
    return std::make_unique<CSdBusChannel>(bus, peerPid, pidfd);
}

// Serves one connection until it ends. Returns 0 when the peer hung up and a negative errno
// otherwise. `fd` is consumed on every path.
int RunSdBusServer(int fd, IRequestHandler& handler) {
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r < 0) {
        ::close(fd);
        return r;
    }
    ServerContext context{handler};
    sd_id128_t id;
    r = sd_bus_set_fd(bus, fd, fd);
    if (r >= 0)
        r = sd_id128_randomize(&id);
    if (r >= 0)
        r = sd_bus_set_server(bus, 1, id);
    if (r >= 0)
        r = sd_bus_add_object(bus, nullptr, kRootPath, OnServerMessage, &context);
    if (r >= 0)
        r = sd_bus_add_fallback(bus, nullptr, kObjectPrefix, OnServerMessage, &context);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r < 0) {
        sd_bus_close_unref(bus);
        return r;
    }
    CAdaptiveSpin spin(AfxGetAutomationSpinNs());
    auto poll = [&] { return sd_bus_process(bus, nullptr); };
    auto block = [&](std::uint64_t) {
        // There is no deadline: this blocks until traffic arrives or a signal interrupts.
        int w = sd_bus_wait(bus, UINT64_MAX);
        return w < 0 && w != -EINTR ? w : 0;
    };
    // Repeats while SpinThenBlock returns a non-negative value, so only an error or hang-up ends
    // the loop.
    do
        r = SpinThenBlock(spin, UINT64_MAX, poll, block);
    while (r >= 0);
    sd_bus_close_unref(bus);
    // These are the ways a client leaving shows up, and they count as a normal end.
    return (r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE) ? 0 : r;
}

void AfxSetAutomationCallTimeout(std::uint64_t microseconds) {
    g_timeoutUs = microseconds;
}

std::uint64_t AfxGetAutomationCallTimeout() {
    // A nonzero value set by AfxSetAutomationCallTimeout overrides the environment.
    if (std::uint64_t set = g_timeoutUs.load())
        return set;
    // Read once and cached. TROV_AUTOMATION_TIMEOUT_S is in seconds, so "30" gives 30,000,000 µs.
    // "0" and unreadable text both end up at the default.
    static const std::uint64_t fromEnvironment =
        EnvironmentNumber("TROV_AUTOMATION_TIMEOUT_S", kDefaultTimeoutUs / 1'000'000) * 1'000'000;
    return fromEnvironment ? fromEnvironment : kDefaultTimeoutUs;
}

std::uint64_t AfxGetAutomationSpinNs() {
    // TROV_AUTOMATION_SPIN_US is microseconds, converted to nanoseconds and cached at the first
    // call. Unlike the timeout, a value of 0 is kept.
    static const std::uint64_t spin =
        EnvironmentNumber("TROV_AUTOMATION_SPIN_US", CAdaptiveSpin::kDefaultMaxNs / 1000) * 1000;
    return spin;
}
