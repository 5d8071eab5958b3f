#pragma once
// How one process waits for another: spin briefly, then block.
//
// A round trip between two processes is dominated by waking the waiting
// side: a core halted in poll() takes tens of microseconds to come back,
// while the other process usually answers within a few. So the waiting
// side first polls without blocking for a short budget and only then
// blocks. The budget adapts: as long as answers come within the longest
// budget it stays there; while they come later (a long call, a client busy
// between calls) it halves down to a small floor, so that an idle peer does
// not burn a core.
#include <cstdint>
#include <ctime>

#include <sched.h>

class CAdaptiveSpin {
public:
    static constexpr std::uint64_t kDefaultMaxNs = 50'000;
    static constexpr std::uint64_t kMinNs = 2'000;

    /// `maxNs` 0 never spins: every wait blocks at once.
    explicit CAdaptiveSpin(std::uint64_t maxNs = kDefaultMaxNs) : m_max(maxNs), m_budget(maxNs) {}

    std::uint64_t GetBudgetNs() const { return m_budget; }
    std::uint64_t GetMaxNs() const { return m_max; }

    /// Tells how long the last wait took in all.
    void Record(std::uint64_t waitedNs) {
        if (waitedNs <= m_max)
            m_budget = m_max;
        else if (m_budget / 2 >= kMinNs)
            m_budget /= 2;
        else
            m_budget = m_max ? kMinNs : 0;
    }

private:
    std::uint64_t m_max;
    std::uint64_t m_budget;
};

/// How often a spinning side yields its core.
inline constexpr std::uint64_t kYieldEveryNs = 10'000;

inline std::uint64_t MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::uint64_t(t.tv_sec) * 1'000'000'000u + std::uint64_t(t.tv_nsec);
}

/// Waits for an event: calls `poll()` (which must not block; > 0 the event
/// came, 0 not yet, < 0 a failure) in a loop for the spin budget, then
/// alternates `block(deadlineNs)` (blocks until something may have
/// happened or the deadline passes; < 0 a failure) with `poll()`.
/// Returns what `poll` or `block` returned when non-zero and negative, or 0
/// when `deadlineNs` (of MonotonicNs) passed first.
template <class Poll, class Block>
int SpinThenBlock(CAdaptiveSpin& spin, std::uint64_t deadlineNs, Poll&& poll, Block&& block) {
    const std::uint64_t start = MonotonicNs();
    const std::uint64_t spinEnd = start + spin.GetBudgetNs();
    std::uint64_t nextYield = start + kYieldEveryNs;
    for (;;) {
        int r = poll();
        if (r != 0) {
            spin.Record(MonotonicNs() - start);
            return r;
        }
        const std::uint64_t now = MonotonicNs();
        if (now < spinEnd) {
            // Now and then give the core to the peer, in case both share
            // it; not at every turn, since a yield is a system call, and
            // system calls are what the spin is there to save.
            if (now >= nextYield) {
                sched_yield();
                nextYield = now + kYieldEveryNs;
            }
            continue;
        }
        if (now >= deadlineNs) {
            spin.Record(now - start);
            return 0;
        }
        r = block(deadlineNs);
        if (r < 0) {
            spin.Record(MonotonicNs() - start);
            return r;
        }
    }
}
