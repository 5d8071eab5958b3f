// libFuzzer entry for the UFF reader: any bytes either read, every
// function's data included, or end in UffError; nothing else may escape.
#include <sys/mman.h>
#include <unistd.h>

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "servers/host/uff/Uff58.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz-uff", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    if (size > 0 && ::write(fd, data, size) != ssize_t(size))
        std::abort();
    try {
        vibrix::uff::Reader reader("/proc/self/fd/" + std::to_string(fd));
        vibrix::uff::Function f;
        std::vector<double> x;
        std::vector<std::complex<double>> y;
        for (int i = 0; reader.Next(f); ++i)
            if (i % 2 == 0) // every other one read, the others passed over
                reader.Values(x, y);
    } catch (const vibrix::uff::UffError&) {
    }
    return 0;
}
