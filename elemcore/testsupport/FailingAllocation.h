#pragma once
// Allocation that a test can make fail, so that the code's answer to a
// shortage of memory can be seen without exhausting the machine.
//
// This header replaces the program's plain operators new and delete: include
// it from exactly one file of a test program (each elemcore test file is a
// program of its own). Every form of the plain operators is replaced, so that
// no block crosses from one allocator to another (the sanitizer build checks
// that).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {

namespace allocation_detail {
inline std::atomic<bool> g_failAll{false};
inline std::atomic<bool> g_failNextNothrow{false};

// Out of line, so that the compiler does not pair the free with a `new`.
__attribute__((noinline)) inline void ReleaseBlock(void* p) noexcept {
    std::free(p);
}

// Sets `Flag` for the lifetime of a scope, so that a failing assertion
// inside cannot leave allocation failing for the rest of the program.
template <std::atomic<bool>& Flag> class FlagScope {
public:
    FlagScope() { Flag = true; }
    ~FlagScope() { Flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
};
} // namespace allocation_detail

/// While it lives, every allocation through the plain operators fails: the
/// throwing forms throw std::bad_alloc and the nothrow forms return null.
using AllAllocationsFail = allocation_detail::FlagScope<allocation_detail::g_failAll>;

/// While it lives, the first nothrow allocation returns null and the others
/// succeed: the code under test sees one failed allocation and can still
/// build the error it raises for it.
using NextNothrowAllocationFails =
    allocation_detail::FlagScope<allocation_detail::g_failNextNothrow>;

} // namespace testsupport

void* operator new(std::size_t size) {
    if (testsupport::allocation_detail::g_failAll.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (testsupport::allocation_detail::g_failNextNothrow.exchange(false) ||
        testsupport::allocation_detail::g_failAll.load(std::memory_order_relaxed))
        return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    testsupport::allocation_detail::ReleaseBlock(p);
}
void operator delete[](void* p) noexcept {
    testsupport::allocation_detail::ReleaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    testsupport::allocation_detail::ReleaseBlock(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    testsupport::allocation_detail::ReleaseBlock(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    testsupport::allocation_detail::ReleaseBlock(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    testsupport::allocation_detail::ReleaseBlock(p);
}
