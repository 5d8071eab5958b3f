// trovchecker: the window program; its command-line subcommands run without
// a display and before any window exists.
#include <QApplication>
#include <QStringList>

#include "checker/cli/CommandLine.h"
#include "checker/shell/TrovCheckerApp.h"
#include "platform/qt/QtUserInterface.h"

int main(int argc, char** argv) {
    if (IsCommandLineInvocation(argc, argv, HasDisplay()))
        return RunCommandLine(argc, argv);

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
