/*
 * Turns the checker's progress reports and interrupts into console output. Each progress object
 * from BeginProgress writes its title, done/total count and time estimate to stderr, either as one
 * line per update or as a single bar redrawn in place. The SIGINT handler installed by
 * InstallCancelOnInterrupt only sets a flag, which progress objects report through IsCancelled
 * when their owner polls. In quiet mode, information message boxes return their default button
 * without being shown.
 */
#include "checker/cli/ConsoleProgress.h"

#include "platform/core/Translation.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Written by the signal handler and read by CancelRequested; volatile sig_atomic_t is the type a
// handler may store into.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Example: 3725 seconds gives 01:02:05.
CString Clock(long seconds) {
    CString text;
    text.Format("%02ld:%02ld:%02ld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

class CommandLineProgress : public IProgress {
public:
    CommandLineProgress(ProgressStyle style, const CString& title)
        : m_style(style), m_title(title), m_start(std::chrono::steady_clock::now()) {}
    // The bar leaves the cursor at the end of its line, so the newline keeps later stderr output
    // off it.
    ~CommandLineProgress() override {
        if (m_style == ProgressStyle::kBar && m_drawn)
            std::fputs("\n", stderr);
    }
    void SetRange(int lower, int upper) override {
        m_lower = lower;
        m_upper = upper;
        m_pos = lower;
        // Restarting the clock makes the estimate count from the range's start, not from the
        // object's creation.
        m_start = std::chrono::steady_clock::now();
    }
    void SetPos(int pos) override {
        m_pos = pos;
        Show();
    }
    void StepIt() override {
        // Steps past m_upper are dropped, so done never exceeds total.
        if (m_pos < m_upper)
            ++m_pos;
        Show();
    }
    void SetText(const CString& text) override { m_text = text; }
    bool IsCancelled() override { return CancelRequested(); }

private:
    void Show() {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const int total = m_upper - m_lower, done = m_pos - m_lower;
        const CString estimate = TimeEstimate(done, total, elapsed);
        if (m_style == ProgressStyle::kLines) {
            std::fprintf(stderr, "%s: %d/%d %s\n", m_title.GetString(), done, total,
                         estimate.GetString());
        } else if (m_style == ProgressStyle::kBar) {
            constexpr int kWidth = 30;
            // Example: 7 done of 20 gives 7*30/20 = 10 '#' marks; a zero total draws an empty bar
            // instead of dividing by zero.
            const int filled = total > 0 ? done * kWidth / total : 0;
            CString bar;
            for (int i = 0; i < kWidth; ++i)
                bar += i < filled ? '#' : '-';
            // "\r" returns to the line's start, and "\033[K" clears what a longer earlier draw
            // left behind.
            std::fprintf(stderr, "\r%s [%s] %d/%d %s\033[K", m_title.GetString(), bar.GetString(),
                         done, total, estimate.GetString());
            m_drawn = true;
        }
        std::fflush(stderr);
    }

    ProgressStyle m_style;
    CString m_title;
    CString m_text;
    int m_lower = 0, m_upper = 100, m_pos = 0;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace

int CCommandLineInterface::MessageBox(const CString& text, const CString& caption, UINT type) {
    if (m_quiet && (type & MB_ICONMASK) == MB_ICONINFORMATION)
        return DefaultButtonOf(type);
    return CConsoleUserInterface::MessageBox(text, caption, type);
}

std::unique_ptr<IProgress> CCommandLineInterface::BeginProgress(const CString& title) {
    return std::make_unique<CommandLineProgress>(m_style, title);
}

void InstallCancelOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls into the servers go on; the check sees the request at its next poll.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool CancelRequested() {
    return g_interrupted != 0;
}

CString TimeEstimate(int done, int total, double elapsed) {
    // With nothing done there is no rate yet, so no estimate is given.
    if (done <= 0)
        return CString();
    // Assumes the mean time per step so far; example: 4 of 10 done in 20 s gives 20/4*6 = 30 s
    // left.
    const long remaining = std::lround(elapsed / done * (total - done));
    CString text;
    text.Format(AfxTranslateText("CommandLine", "残り約 %s，経過 %s").GetString(),
                Clock(remaining).GetString(), Clock(static_cast<long>(elapsed)).GetString());
    return text;
}
