// Starting local servers for clients, and serving as one.
#include "platform/automation/LocalServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/AutomationServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/automation/SdBusTransport.h"
#include "platform/automation/ServerRegistry.h"
#include "platform/automation/SpinWait.h"

namespace {

constexpr const char* kFdOption = "--automation-fd=";
constexpr const char* kClassOption = "--automation-class=";
constexpr const char* kMultipleUseOption = "--automation-multiple-use";
constexpr int kServerFd = 3;
// The first byte a server writes: which protocol it speaks.
constexpr char kReadyByte = 1;

thread_local CString t_lastError;

constexpr std::uint64_t kDefaultStartupTimeoutUs = 20'000'000;
std::atomic<std::uint64_t> g_startupTimeoutUs{0};

CString ErrnoText() {
    return CString(std::strerror(errno));
}

void CloseFd(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Runs argv[0] of `argv` as a grandchild, so that it is never this
// process's child to reap: it is adopted by init (or a subreaper) and the
// client learns its id from the credentials of its first byte. `*started`
// receives a pidfd of the grandchild (-1 when none could be had), so that a
// server that never gets ready can be ended. Only async-signal-safe calls
// happen between fork and exec, so callers may have threads.
bool Spawn(const std::vector<std::string>& args, int serverEnd, int* started, CString& why) {
    *started = -1;
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) {
        why = "/dev/null cannot be opened: " + ErrnoText();
        return false;
    }
    // The middle process tells the grandchild's id through this pipe.
    int idPipe[2];
    if (pipe2(idPipe, O_CLOEXEC) < 0) {
        why = "the server cannot be started: " + ErrnoText();
        ::close(devnull);
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigset_t noSignals;
    sigemptyset(&noSignals);

    pid_t middle = fork();
    if (middle == 0) {
        if (pid_t grandchild = fork(); grandchild != 0) {
            // A failed fork is seen as an early end of the server.
            if (grandchild > 0)
                (void)!write(idPipe[1], &grandchild, sizeof grandchild);
            _exit(0);
        }
        // A process group of its own: Ctrl+C in a terminal goes to the
        // client's group, where it asks the work to stop at its next poll,
        // and must not kill the server the client still talks to. A server
        // whose client has gone ends by itself all the same.
        setpgid(0, 0);
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, &byDefault, nullptr);
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        // Lift both descriptors out of the way first: either may sit on 0 or 3.
        int server = fcntl(serverEnd, F_DUPFD, 10);
        int input = fcntl(devnull, F_DUPFD, 10);
        if (server < 0 || input < 0 || dup2(input, 0) < 0 || dup2(server, kServerFd) < 0)
            _exit(127);
        syscall(SYS_close_range, kServerFd + 1, ~0u, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int forkError = errno;
    ::close(devnull);
    ::close(idPipe[1]);
    if (middle < 0) {
        ::close(idPipe[0]);
        errno = forkError;
        why = "the server cannot be started: " + ErrnoText();
        return false;
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t grandchild = 0;
    ssize_t n;
    do
        n = read(idPipe[0], &grandchild, sizeof grandchild);
    while (n < 0 && errno == EINTR);
    ::close(idPipe[0]);
    // Init reaps the grandchild, so its id could name another process only
    // after it has ended, and then its socket end is closed as well.
    if (n == sizeof grandchild && grandchild > 0)
        *started = static_cast<int>(syscall(SYS_pidfd_open, grandchild, 0));
    return true;
}

// Waits for the server's first byte and reads the credentials the kernel
// attached to it.
bool ReceiveReady(int fd, ucred& peer, CString& why) {
    const std::uint64_t timeoutUs = AfxGetAutomationStartupTimeout();
    const std::uint64_t deadline = MonotonicNs() + timeoutUs * 1000;
    for (;;) {
        const std::uint64_t now = MonotonicNs();
        if (now >= deadline) {
            why.Format("the server did not get ready within %llu s (the start-up time-out, "
                       "TROV_AUTOMATION_STARTUP_TIMEOUT_S) and was ended",
                       static_cast<unsigned long long>((timeoutUs + 999'999) / 1'000'000));
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const auto leftMs =
            static_cast<int>(std::min<std::uint64_t>((deadline - now) / 1'000'000 + 1, 60'000));
        int r = ::poll(&p, 1, leftMs);
        if (r < 0 && errno != EINTR) {
            why = "waiting for the server failed: " + ErrnoText();
            return false;
        }
        if (r > 0)
            break;
    }
    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        why = n == 0 ? CString("the server program ended before it was ready (see its messages)")
                     : "reading from the server failed: " + ErrnoText();
        return false;
    }
    bool found = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            std::memcpy(&peer, CMSG_DATA(c), sizeof peer);
            found = true;
        }
    }
    if (!found || peer.pid <= 0) {
        why = "the server's credentials could not be read";
        return false;
    }
    if (peer.uid != geteuid()) {
        why.Format("the server runs as user %u, not as the current user", unsigned(peer.uid));
        return false;
    }
    if (byte != kReadyByte) {
        why = "the program does not speak this automation protocol";
        return false;
    }
    return true;
}

// Starts the server of `entry` and connects to it.
HRESULT Connect(const CServerEntry& entry, std::unique_ptr<ITransportChannel>& channel,
                CString& why) {
    if (access(entry.argv[0], X_OK) != 0) {
        why = "The server program " + entry.argv[0] + " of \"" + entry.name +
              "\" cannot be run: " + ErrnoText() + ".";
        return CO_E_SERVER_EXEC_FAILURE;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) {
        why = "No socket for the server: " + ErrnoText() + ".";
        return CO_E_SERVER_EXEC_FAILURE;
    }
    // Before the server can write anything: its first byte must carry its credentials.
    int on = 1;
    setsockopt(pair[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    std::vector<std::string> args;
    for (const CString& a : entry.argv)
        args.emplace_back(a.str());
    args.push_back(std::string(kFdOption) + std::to_string(kServerFd));
    args.push_back(std::string(kClassOption) + entry.name.str());
    if (entry.multipleUse)
        args.push_back(kMultipleUseOption);

    CString reason;
    int started = -1;
    const bool spawned = Spawn(args, pair[1], &started, reason);
    ::close(pair[1]);
    ucred peer{};
    if (!spawned || !ReceiveReady(pair[0], peer, reason)) {
        // A server that is not ready is not left running.
        if (started >= 0)
            syscall(SYS_pidfd_send_signal, started, SIGKILL, nullptr, 0);
        CloseFd(started);
        ::close(pair[0]);
        why = "The server of \"" + entry.name + "\" (" + entry.argv[0] +
              ") could not be started: " + reason + ".";
        return CO_E_SERVER_EXEC_FAILURE;
    }
    CloseFd(started);
    int off = 0;
    setsockopt(pair[0], SOL_SOCKET, SO_PASSCRED, &off, sizeof off);
    // The process cannot have been replaced by another of the same id while
    // its end of the socket is still open, so a pidfd opened now names it.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, peer.pid, 0));
    pollfd p{pair[0], POLLRDHUP, 0};
    if (pidfd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) {
        CloseFd(pidfd);
        pidfd = -1;
    }
    channel = CreateSdBusClientChannel(pair[0], static_cast<DWORD>(peer.pid), pidfd);
    if (!channel) {
        why = "The connection to the server of \"" + entry.name + "\" could not be set up.";
        return CO_E_SERVER_EXEC_FAILURE;
    }
    return S_OK;
}

// The servers of this thread that serve several objects, by their Exec
// line. Only weak: a server lives as long as the proxies of its objects.
using SharedServers = std::map<std::vector<std::string>, std::weak_ptr<CRemoteSession>>;
thread_local SharedServers t_sharedServers;

std::vector<std::string> ExecKey(const CServerEntry& entry) {
    std::vector<std::string> key;
    for (const CString& a : entry.argv)
        key.emplace_back(a.str());
    return key;
}

HRESULT CreateFromEntry(const CServerEntry& entry, IDispatch** object) {
    CString why;
    HRESULT hr;
    if (entry.multipleUse) {
        std::erase_if(t_sharedServers, [](const auto& s) { return s.second.expired(); });
        auto found = t_sharedServers.find(ExecKey(entry));
        std::shared_ptr<CRemoteSession> running =
            found == t_sharedServers.end() ? nullptr : found->second.lock();
        // A server that has failed is not asked again; a new one is started.
        if (running && running->GetFailure() == S_OK) {
            hr = running->CreateObject(entry.name, object, &why);
            t_lastError = FAILED(hr) ? why : CString();
            return hr;
        }
    }
    std::unique_ptr<ITransportChannel> channel;
    hr = Connect(entry, channel, why);
    if (FAILED(hr)) {
        t_lastError = why;
        return hr;
    }
    std::shared_ptr<CRemoteSession> session =
        CRemoteSession::Create(std::move(channel), entry.name);
    hr = session->CreateObject(entry.name, object, &why);
    if (SUCCEEDED(hr) && entry.multipleUse)
        t_sharedServers[ExecKey(entry)] = session;
    t_lastError = FAILED(hr) ? why : CString();
    return hr;
}

class CLocalServerFactory : public ILocalServerFactory {
public:
    HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) override {
        CServerEntry entry;
        if (!clsid)
            return E_POINTER;
        if (!CServerRegistry::Find(progId, entry))
            return REGDB_E_CLASSNOTREG;
        *clsid = entry.clsid;
        return S_OK;
    }

    HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        CServerEntry entry;
        CString why;
        if (!CServerRegistry::FindByClassId(clsid, entry)) {
            // A class of this process, asked for out of process.
            const COleObjectFactory* local = COleObjectFactory::FromCLSID(clsid);
            if (!local || !CServerRegistry::Find(local->GetProgID(), entry, &why)) {
                t_lastError = why;
                return REGDB_E_CLASSNOTREG;
            }
        }
        IDispatch* dispatch = nullptr;
        HRESULT hr = CreateFromEntry(entry, &dispatch);
        if (FAILED(hr))
            return hr;
        hr = dispatch->QueryInterface(iid, object);
        dispatch->Release();
        return hr;
    }
};

[[maybe_unused]] const bool kFactoryInstalled = [] {
    // Never destroyed: it must outlive every static object that creates objects.
    static auto* factory = new CLocalServerFactory;
    if (!AfxOleGetLocalServerFactory())
        AfxOleSetLocalServerFactory(factory);
    return true;
}();

bool ReadOption(std::string_view arg, const char* option, std::string_view& value) {
    const std::string_view o(option);
    if (arg.substr(0, o.size()) != o)
        return false;
    value = arg.substr(o.size());
    return true;
}

} // namespace

HRESULT AfxCreateLocalServerObject(const char* progId, IDispatch** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CServerEntry entry;
    CString why;
    if (!progId || !CServerRegistry::Find(progId, entry, &why)) {
        t_lastError = why;
        return REGDB_E_CLASSNOTREG;
    }
    return CreateFromEntry(entry, object);
}

CString AfxGetLocalServerError() {
    return t_lastError;
}

int AfxRunLocalServer(int argc, char** argv) {
    std::string_view fdText, progId;
    bool hasFd = false, hasClass = false, multipleUse = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i] ? argv[i] : "");
        hasFd = ReadOption(arg, kFdOption, fdText) || hasFd;
        hasClass = ReadOption(arg, kClassOption, progId) || hasClass;
        multipleUse = multipleUse || arg == kMultipleUseOption;
    }
    if (!hasFd && !hasClass)
        return -1;
    const char* program = argc > 0 && argv[0] ? argv[0] : "server";
    int fd = -1;
    if (hasFd) {
        const std::string text(fdText);
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && *end == 0 && value >= 0 && value < 1 << 20)
            fd = static_cast<int>(value);
    }
    struct stat st {};
    if (fd < 0 || !hasClass || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr,
                     "%s: --automation-fd must name a connected socket and "
                     "--automation-class an automation class\n",
                     program);
        return 2;
    }
    // Nothing this server starts should hold the client's connection open.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    const CString name(progId);
    if (!COleObjectFactory::FromProgID(name.view())) {
        std::fprintf(stderr, "%s: the automation class \"%s\" is not available in this program\n",
                     program, name.GetString());
        ::close(fd);
        return 3;
    }
    if (send(fd, &kReadyByte, 1, MSG_NOSIGNAL) != 1) {
        ::close(fd);
        return 1;
    }
    // A server of several objects creates whatever class of this program
    // its client asks for: the client would start this same program for it.
    CAutomationServer server(multipleUse ? CString() : name);
    const int r = RunSdBusServer(fd, server);
    server.ReleaseAll();
    if (r < 0) {
        std::fprintf(stderr, "%s: the connection to the client failed: %s\n", program,
                     std::strerror(-r));
        return 1;
    }
    return 0;
}

void AfxSetAutomationStartupTimeout(std::uint64_t microseconds) {
    g_startupTimeoutUs = microseconds;
}

std::uint64_t AfxGetAutomationStartupTimeout() {
    if (std::uint64_t set = g_startupTimeoutUs.load())
        return set;
    static const std::uint64_t fromEnvironment = [] {
        const char* text = std::getenv("TROV_AUTOMATION_STARTUP_TIMEOUT_S");
        std::uint64_t seconds = 0;
        if (text && *text) {
            auto [end, ec] = std::from_chars(text, text + std::strlen(text), seconds);
            if (ec != std::errc() || *end != 0 || seconds > 86'400)
                seconds = 0;
        }
        return seconds * 1'000'000;
    }();
    return fromEnvironment ? fromEnvironment : kDefaultStartupTimeoutUs;
}
