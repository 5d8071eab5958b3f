// elemcore-viewer FILE: shows a data-core archive as a tree; a double-click
// on a function opens its table and graph.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "elemcore/tree/CMElement.h"
#include "elemcore/views/CElementViewer.h"
#include "platform/qt/SavePicture.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("elemcore-viewer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a data-core archive (.rvp, .trov, ...) as an element tree."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the archive to show"));
    const QCommandLineOption select(
        QStringLiteral("select"),
        QStringLiteral("select the element at PATH (names below the root, separated by /)"),
        QStringLiteral("PATH"));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("select the function at PATH and open its window"),
                                  QStringLiteral("PATH"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("save a picture of the window as PNG to OUT, then quit"),
        QStringLiteral("OUT"));
    parser.addOptions({select, open, screenshot});
    parser.process(app);
    // Exactly one FILE is accepted. Otherwise showHelp prints the help and exits with code 2.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    CElementViewerWindow window;
    window.resize(1360, 820);
    window.show();
    const bool loaded = window.OpenFile(parser.positionalArguments().front());
    // --select is handled before --open, and each acts only after a successful load. A failed load
    // skips both, leaving only the error dialog or the screenshot.
    const std::pair<const QCommandLineOption*, bool> actions[] = {{&select, false}, {&open, true}};
    for (const auto& [option, openWindow] : actions) {
        if (!loaded || !parser.isSet(*option))
            continue;
        const QString path = parser.value(*option);
        CMElement* element = window.FindElement(path);
        // An unknown path ends the program with code 1 before the event loop starts.
        if (!element) {
            std::fprintf(stderr, "elemcore-viewer: no element %s\n", qPrintable(path));
            return 1;
        }
        window.SelectElement(element);
        // The element is selected even when it turns out to be no function. The exit code is then
        // 1.
        if (openWindow && !window.OpenDataWindow(element)) {
            std::fprintf(stderr, "elemcore-viewer: %s is no function\n", qPrintable(path));
            return 1;
        }
    }
    if (parser.isSet(screenshot)) {
        // After the first layouts and paints have run.
        QTimer::singleShot(300, &window, [&] {
            const bool saved = AfxSavePictureSafely(window.grab(), parser.value(screenshot));
            if (!saved)
                std::fprintf(stderr, "elemcore-viewer: cannot write %s\n",
                             qPrintable(parser.value(screenshot)));
            // Ends the event loop, so exec returns 0 when the picture was saved and 1 when it was
            // not.
            QApplication::exit(saved ? 0 : 1);
        });
    } else if (!loaded) {
        // The error dialog appears only without --screenshot, so a failed load still yields a
        // picture.
        QMessageBox::critical(&window, QStringLiteral("elemcore-viewer"), window.GetErrorText());
    }
    return QApplication::exec();
}
