#pragma once
// The command line's user interface: messages on stderr, progress as a bar
// on a terminal or as plain lines otherwise, and Ctrl-C as the cancel
// button of the progress display.
#include <memory>

#include "platform/ui/UiServices.h"

/// How progress is shown.
enum class ProgressStyle {
    kNone,  ///< --quiet
    kLines, ///< stderr is no terminal: one line per step
    kBar,   ///< stderr is a terminal: one bar redrawn in place
};

class CCommandLineInterface : public CConsoleUserInterface {
public:
    /// `quiet` also keeps informational messages back; warnings and errors
    /// are always shown.
    CCommandLineInterface(ProgressStyle style, bool quiet) : m_style(style), m_quiet(quiet) {}
    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    std::unique_ptr<IProgress> BeginProgress(const CString& title) override;

private:
    ProgressStyle m_style;
    bool m_quiet;
};

/// Makes SIGINT a cancel request, which every progress display of this
/// program answers with IsCancelled() == true. A second SIGINT ends the
/// program at once (the default action).
void InstallCancelOnInterrupt();
/// True once SIGINT was received.
bool CancelRequested();

/// "残り約 HH:MM:SS，経過 HH:MM:SS" for `done` of `total` steps after
/// `elapsed` seconds; "" before the first step.
CString TimeEstimate(int done, int total, double elapsed);
