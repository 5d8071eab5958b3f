// elemcore-viewer FILE: shows a data-core archive as a tree; a double-click
// on a function opens its table and graph.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include "elemcore/views/CElementViewer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("elemcore-viewer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a data-core archive (.rvp, .trov, ...) as an element tree."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the archive to show"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    CElementViewerWindow window;
    window.resize(1360, 820);
    window.show();
    if (!window.OpenFile(parser.positionalArguments().front()))
        QMessageBox::critical(&window, QStringLiteral("elemcore-viewer"), window.GetErrorText());
    return QApplication::exec();
}
