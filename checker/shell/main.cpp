// trovchecker: the window program; its command-line subcommands run without
// a display and before any window exists.
#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "checker/cli/CommandLine.h"
#include "checker/shell/TrovCheckerApp.h"
#include "platform/core/Translation.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/qt/Translations.h"

int main(int argc, char** argv) {
    // Before anything speaks: the command line's texts too.
    const TrovLanguage language = AfxChooseLanguage();
    AfxInstallTranslations(language, QString::fromLatin1(kTrovTranslations));
    const bool display = HasDisplay();
    if (IsCommandLineInvocation(argc, argv, display))
        return RunCommandLine(argc, argv);
    if (!display) {
        // Qt would abort without a display; say what can be done instead.
        std::fprintf(stderr, "trovchecker: %s\n",
                     AfxTranslateText("CommandLine",
                                      "no display for the window; the subcommands run without "
                                      "one (trovchecker --help)")
                         .GetString());
        return 2;
    }

    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvane and Associates"));
    QApplication::setApplicationName(QStringLiteral("TrovChecker"));
    QApplication::setDesktopFileName(QStringLiteral("trovchecker"));
    AfxInstallTranslations(language, QString::fromLatin1(kTrovTranslations)); // Qt's own texts
    QStringList args = QApplication::arguments();
    args.removeFirst();

    CTrovCheckerApp app;
    if (!app.InitInstance(args))
        return 1;
    return QApplication::exec();
}
