// How long one automation call takes across processes.
//
// The call is an indexed property get with three 4-byte integer indices
// returning a double ("Value"(band, row, col), the shape of a matrix band
// function's value), made the way the proxies make it: the member's id
// looked up by name, then Invoke. It is timed on an object of this
// process, on the same class served by a copy of this program in another
// process (started through a private server registry), and against the
// floor: a bare request and reply of 64 bytes over a socket pair between
// two processes that wait in the same way (a short spin, then poll).
//
// Prints the median and 99th percentile of single calls and the rate of a
// loop of 100,000 calls; the last line sums it up.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/automation/LocalServer.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/SdBusTransport.h"
#include "platform/automation/SpinWait.h"
#include "platform/core/CCmdTarget.h"

namespace {

constexpr int kWarmUp = 2'000;
constexpr int kTimed = 20'000;
constexpr int kLoop = 100'000;
constexpr std::size_t kRequestBytes = 64;
constexpr std::size_t kReplyBytes = 64;

} // namespace

class CBenchMatFunc : public CCmdTarget {
    DECLARE_DYNCREATE(CBenchMatFunc)
    DECLARE_DISPATCH_MAP()
public:
    double GetValue(long band, long row, long col) { return band * 1e4 + row * 1e2 + col; }
};

IMPLEMENT_DYNCREATE(CBenchMatFunc, CCmdTarget)
IMPLEMENT_OLECREATE(CBenchMatFunc, "Bench.MatFunc", "{B3A6E2D1-7C54-4F0A-9E18-2D6C4B8A1F73}")
IMPLEMENT_DISPATCH_MAP(CBenchMatFunc, CCmdTarget) {
    return {DispIndexedProperty<&CBenchMatFunc::GetValue>("Value")};
}

namespace {

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures Summarise(std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// One get as a by-name caller makes it. Exits on failure: figures of
// failed calls would mean nothing.
double GetValue(IDispatch* object, int i) {
    static char16_t name[] = u"Value";
    LPOLESTR names[1] = {name};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    VARIANT args[3] = {};
    for (VARIANT& a : args)
        a.vt = VT_I4;
    args[2].lVal = i % 31; // band
    args[1].lVal = i % 7;  // row
    args[0].lVal = i % 5;  // column
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result{};
    EXCEPINFO info{};
    HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params,
                                &result, &info, nullptr);
    if (FAILED(hr) || result.vt != VT_R8) {
        std::fprintf(stderr, "bench: the call failed (0x%08X): %s\n", unsigned(hr),
                     AfxBSTRToString(info.bstrDescription).GetString());
        std::exit(1);
    }
    return result.dblVal;
}

Figures TimeCalls(IDispatch* object) {
    volatile double sink = 0;
    for (int i = 0; i < kWarmUp; ++i)
        sink = sink + GetValue(object, i);
    std::vector<double> us(kTimed);
    for (int i = 0; i < kTimed; ++i) {
        const std::uint64_t start = MonotonicNs();
        sink = sink + GetValue(object, i);
        us[i] = double(MonotonicNs() - start) / 1000.0;
    }
    return Summarise(us);
}

double CallsPerSecond(IDispatch* object) {
    volatile double sink = 0;
    const std::uint64_t start = MonotonicNs();
    for (int i = 0; i < kLoop; ++i)
        sink = sink + GetValue(object, i);
    return kLoop / (double(MonotonicNs() - start) / 1e9);
}

// Waits until `fd` has data, the way the transport waits, and reads it all.
bool Receive(int fd, CAdaptiveSpin& spin, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = 0;
        auto poll = [&]() -> int {
            n = recv(fd, buffer + got, size - got, MSG_DONTWAIT);
            if (n > 0)
                return 1;
            if (n == 0 || errno != EAGAIN)
                return -1;
            return 0;
        };
        auto block = [&](std::uint64_t) {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, -1) < 0 && errno != EINTR ? -1 : 0;
        };
        if (SpinThenBlock(spin, UINT64_MAX, poll, block) <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

Figures TimeFloor() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0)
        std::exit(1);
    pid_t echo = fork();
    if (echo == 0) {
        ::close(pair[0]);
        CAdaptiveSpin spin(AfxGetAutomationSpinNs());
        char buffer[kRequestBytes];
        while (Receive(pair[1], spin, buffer, kRequestBytes))
            send(pair[1], buffer, kReplyBytes, MSG_NOSIGNAL);
        _exit(0);
    }
    ::close(pair[1]);
    CAdaptiveSpin spin(AfxGetAutomationSpinNs());
    char request[kRequestBytes] = {}, reply[kReplyBytes];
    std::vector<double> us(kTimed);
    for (int i = -kWarmUp; i < kTimed; ++i) {
        const std::uint64_t start = MonotonicNs();
        send(pair[0], request, kRequestBytes, MSG_NOSIGNAL);
        if (!Receive(pair[0], spin, reply, kReplyBytes))
            std::exit(1);
        if (i >= 0)
            us[i] = double(MonotonicNs() - start) / 1000.0;
    }
    ::close(pair[0]);
    waitpid(echo, nullptr, 0);
    return Summarise(us);
}

} // namespace

int main(int argc, char** argv) {
    // Started by the registry below: serve and leave.
    const int served = AfxRunLocalServer(argc, argv);
    if (served >= 0)
        return served;

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "trov-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    std::ofstream(pattern + "/bench.service")
        << "[D-BUS Service]\nName=Bench.MatFunc\nExec='" << self << "'\n";
    setenv("TROV_SERVER_PATH", pattern.c_str(), 1);

    IDispatch* local = nullptr;
    COleObjectFactory::FromProgID("Bench.MatFunc")
        ->CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&local));
    IDispatch* remote = nullptr;
    if (FAILED(AfxCreateLocalServerObject("Bench.MatFunc", &remote))) {
        std::fprintf(stderr, "bench: %s\n", AfxGetLocalServerError().GetString());
        return 1;
    }
    std::filesystem::remove_all(pattern);

    std::printf("automation benchmark: property get \"Value\"(I4 band, I4 row, I4 col) -> R8,\n"
                "by name (id lookup, then Invoke); spin before blocking: %llu us\n",
                static_cast<unsigned long long>(AfxGetAutomationSpinNs() / 1000));
    const Figures inProcess = TimeCalls(local);
    std::printf("  in process            median %8.3f us   p99 %8.3f us\n", inProcess.median,
                inProcess.p99);
    const Figures crossProcess = TimeCalls(remote);
    std::printf("  across processes      median %8.3f us   p99 %8.3f us\n", crossProcess.median,
                crossProcess.p99);
    const Figures floor = TimeFloor();
    std::printf("  socket pair floor     median %8.3f us   p99 %8.3f us   (%zu-byte request "
                "and reply)\n",
                floor.median, floor.p99, kRequestBytes);
    const double localRate = CallsPerSecond(local);
    const double rate = CallsPerSecond(remote);
    std::printf("  %d gets: in process %.0f calls/s, across processes %.0f calls/s\n", kLoop,
                localRate, rate);
    local->Release();
    remote->Release();
    std::printf("automation: cross-process get median %.1f us, p99 %.1f us, floor %.1f us, "
                "ratio %.2f, %.0f calls/s\n",
                crossProcess.median, crossProcess.p99, floor.median,
                crossProcess.median / floor.median, rate);
    return 0;
}
