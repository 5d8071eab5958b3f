// trovchecker: the window program; its command-line subcommands run without
// a display and before any window exists.
#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "checker/cli/CommandLine.h"
#include "checker/shell/TrovCheckerApp.h"
#include "platform/qt/QtUserInterface.h"

int main(int argc, char** argv) {
    const bool display = HasDisplay();
    if (IsCommandLineInvocation(argc, argv, display))
        return RunCommandLine(argc, argv);
    if (!display) {
        // Qt would abort without a display; say what can be done instead.
        std::fprintf(stderr, "trovchecker: no display for the window; the subcommands run "
                             "without one (trovchecker --help)\n");
        return 2;
    }

    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvane and Associates"));
    QApplication::setApplicationName(QStringLiteral("TrovChecker"));
    QApplication::setDesktopFileName(QStringLiteral("trovchecker"));
    AfxInstallJapaneseQtTexts();
    QStringList args = QApplication::arguments();
    args.removeFirst();

    CTrovCheckerApp app;
    if (!app.InitInstance(args))
        return 1;
    return QApplication::exec();
}
