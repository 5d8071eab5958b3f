// How long one automation call takes across processes.
//
// The call is CQoCOM_MatFunc::GetValue(band, row, col): the proxy looks the
// member "Value" up by name, then invokes the indexed property get with
// three 4-byte integers and converts the double it returns. It is timed on
// a matrix function of this process, on the same class served by a copy of
// this program in another process (started through a private server
// registry), and against the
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

#include "elemcore/proxies/CQoCOM_MatFunc.h"
#include "platform/automation/LocalServer.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/SdBusTransport.h"
#include "platform/automation/SpinWait.h"
#include "platform/core/Exceptions.h"
#include "servers/automation-host/tests/EndToEndClasses.h"

namespace {

constexpr int kWarmUp = 2'000;
constexpr int kTimed = 20'000;
constexpr int kLoop = 100'000;
constexpr std::size_t kRequestBytes = 64;
constexpr std::size_t kReplyBytes = 64;

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures Summarise(std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// One get as the checks make it. Exits on failure: figures of failed calls
// would mean nothing.
double GetValue(const CQoCOM_MatFunc& func, int i) {
    const int band = i % int(CBandedMatFunc::kBands);
    const int row = i % int(CBandedMatFunc::kRows);
    const int col = i % int(CBandedMatFunc::kCols);
    try {
        const double value = func.GetValue(band, row, col);
        if (value == CBandedMatFunc::Pattern(band, row, col))
            return value;
        std::fprintf(stderr, "bench: a wrong value came back\n");
    } catch (const CException& e) {
        std::fprintf(stderr, "bench: the call failed: %s\n", e.what());
    }
    std::exit(1);
}

Figures TimeCalls(const CQoCOM_MatFunc& func) {
    volatile double sink = 0;
    for (int i = 0; i < kWarmUp; ++i)
        sink = sink + GetValue(func, i);
    std::vector<double> us(kTimed);
    for (int i = 0; i < kTimed; ++i) {
        const std::uint64_t start = MonotonicNs();
        sink = sink + GetValue(func, i);
        us[i] = double(MonotonicNs() - start) / 1000.0;
    }
    return Summarise(us);
}

double CallsPerSecond(const CQoCOM_MatFunc& func) {
    volatile double sink = 0;
    const std::uint64_t start = MonotonicNs();
    for (int i = 0; i < kLoop; ++i)
        sink = sink + GetValue(func, i);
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
        << "[D-BUS Service]\nName=EndToEnd.MatFunc\nExec='" << self << "'\n";
    setenv("TROV_SERVER_PATH", pattern.c_str(), 1);

    IDispatch* object = nullptr;
    COleObjectFactory::FromProgID("EndToEnd.MatFunc")
        ->CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&object));
    CQoCOM_MatFunc local;
    local.SetDriver(CDispatch(object, TRUE));
    if (FAILED(AfxCreateLocalServerObject("EndToEnd.MatFunc", &object))) {
        std::fprintf(stderr, "bench: %s\n", AfxGetLocalServerError().GetString());
        return 1;
    }
    CQoCOM_MatFunc remote;
    remote.SetDriver(CDispatch(object, TRUE));
    std::filesystem::remove_all(pattern);

    std::printf("automation benchmark: CQoCOM_MatFunc::GetValue(band, row, col), a get of\n"
                "\"Value\"(I4, I4, I4) -> R8 by name on a matrix function of %u bands, %u x %u;\n"
                "spin before blocking: %llu us\n",
                CBandedMatFunc::kBands, CBandedMatFunc::kRows, CBandedMatFunc::kCols,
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
    std::printf("automation: cross-process get median %.1f us, p99 %.1f us, floor %.1f us, "
                "ratio %.2f, %.0f calls/s\n",
                crossProcess.median, crossProcess.p99, floor.median,
                crossProcess.median / floor.median, rate);
    return 0;
}
