// Opening the demo host project in elemcore-viewer: loading the archive and
// filling the tree, the details of the root and the first paint, on the
// offscreen platform. Prints the best and the median of a few runs, in
// seconds of wall time, and the load alone for comparison. The goal is
// under a second for the default demo (13 subsystems, 18 bands, 240 pairs).
//   bench_viewer [PROJECT.rvp]    (default: a fresh `vibrix-host make-demo`)
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "elemcore/tree/CMElement.h"
#include "elemcore/views/CElementViewer.h"
#include "elemcore/views/CMElementTreeView.h"

namespace {

struct Figures {
    double best = 0, median = 0;
};

template <class Body> Figures Measure(int runs, Body body) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        seconds.push_back(double(timer.nsecsElapsed()) * 1e-9);
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QString project = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (project.isEmpty()) {
        project = folder.filePath(QStringLiteral("demo.rvp"));
        QProcess make;
        make.start(QStringLiteral(VIBRIX_HOST), {QStringLiteral("make-demo"), project});
        if (!make.waitForFinished(300000) || make.exitStatus() != QProcess::NormalExit ||
            make.exitCode() != 0) {
            std::fprintf(stderr, "bench_viewer: make-demo failed\n");
            return 1;
        }
    }

    const int runs = 5;
    QString error;
    const Figures load = Measure(runs, [&] {
        if (!QfxLoadArchive(project, error))
            std::fprintf(stderr, "bench_viewer: %s\n", qPrintable(error));
    });
    int elements = 0;
    const Figures open = Measure(runs, [&] {
        CElementViewerWindow window;
        window.resize(1360, 820);
        window.show();
        if (!window.OpenFile(project)) {
            std::fprintf(stderr, "bench_viewer: %s\n", qPrintable(window.GetErrorText()));
            return;
        }
        QApplication::processEvents();
        elements = window.GetTreeView()->GetItemTable().GetNumberOfTreeItem();
    });
    std::printf("demo project: %s (%d elements)\n", qPrintable(project), elements);
    std::printf("load archive        best %.3f s  median %.3f s\n", load.best, load.median);
    std::printf("open in the viewer  best %.3f s  median %.3f s  (goal: under 1 s)\n", open.best,
                open.median);
    return 0;
}
