// Takes the pictures of docs/screenshots: the main window in each step
// state and the small windows, drawn by the program's own classes.
//   trovchecker-screenshots OUT_DIR HOST_PROJECT
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include "checker/core/TrovCheckerCore.h"
#include "checker/dialogs/SensorInputDlg.h"
#include "checker/dialogs/SensorSettingListDlg.h"
#include "checker/dialogs/ValidityInputDlg.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "checker/shell/AboutDlg.h"
#include "checker/shell/FileDialogs.h"
#include "checker/shell/MainFrame.h"
#include "checker/shell/StartDlg.h"
#include "checker/shell/TrovCheckerApp.h"
#include "checker/shell/TrovCheckerView.h"
#include "platform/qt/LoadDlg.h"
#include "platform/qt/ProgressDlg.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/qt/SavePicture.h"
#include "platform/qt/Translations.h"
#include "platform/qt/WarningDlg.h"

namespace {

// The output folder from the first argument, read by Shoot.
QString g_out;

// Ten rounds of event processing 20 ms apart, about 200 ms, so layout and painting settle before a
// grab.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Saves the widget as NAME.png under g_out, with a caption bar drawn in. It returns false and
// reports on stderr when the file cannot be written.
bool Shoot(QWidget* w, const char* name) {
    w->show();
    w->raise();
    Settle();
    const QString path = g_out + "/" + name + ".png";
    // Xvfb runs no window manager: draw the caption the window asks for, so
    // that its title (the progress estimate, for one) is in the picture.
    const QPixmap body = w->grab();
    // The picture is the body with a 1-pixel border at the sides and bottom and a 26-pixel bar
    // above it, so a 300x200 body gives a 302x227 image.
    const int bar = 26;
    QPixmap shot(body.width() + 2, body.height() + bar + 1);
    shot.fill(QColor(60, 70, 120));
    QPainter p(&shot);
    p.drawPixmap(1, bar, body);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    // The title sits 8 pixels in from each side of the bar, centred vertically.
    p.drawText(QRect(8, 0, shot.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
               w->windowTitle());
    p.end();
    if (!AfxSavePictureSafely(shot, path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // QApplication takes its own options out of argv first. A usage error exits with 2; a failed
    // New or any failed write exits with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: trovchecker-screenshots OUT_DIR HOST_PROJECT\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // TROV_LANG=ja|en picks the set (the desktop's language otherwise).
    AfxInstallTranslations(AfxChooseLanguage(), QString::fromLatin1(kTrovTranslations));
    QString project = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QDir().mkpath(g_out);
    // A throwaway profile keeps the recent list and other settings apart from the user's own
    // profile.
    QTemporaryDir scratch;
    QSettings settings(scratch.filePath("profile.ini"), QSettings::IniFormat);
    // Every shot is collected with &=, so one failed write still lets the rest run but makes the
    // exit status 1.
    bool ok = true;

    CTrovCheckerApp app(&settings);
    app.SetFileChoosers({[&](QWidget*) { return project; }, {}, {}});
    const QFileInfo info(project);
    // Three recent entries beside the host project fill the start dialog's list; the files
    // themselves need not exist.
    for (const char* name : {"front-body", "rear-body", "demo"})
        app.AddToRecentFiles(info.absolutePath() + "/" + name + ".trov");

    CStartDlg start(app, app.GetMainFrame());
    ok &= Shoot(&start, "start-dialog");
    start.hide();
    CAboutDlg about(app.GetMainFrame());
    ok &= Shoot(&about, "about-box");
    about.hide();
    CProjectFileDlg hostFile(app.GetMainFrame());
    hostFile.GetEdit()->setText(project);
    ok &= Shoot(&hostFile, "host-project-file-dialog");
    hostFile.hide();

    if (!app.OnFileNew()) {
        std::fprintf(stderr, "screenshots: no document from %s\n", qPrintable(project));
        return 1;
    }
    CMainFrame* frame = app.GetMainFrame();
    CTrovCheckerCore& core = app.GetCore();
    frame->show();
    frame->RecalcLayout();
    ok &= Shoot(frame, "main-window-new");
    // Each state change redraws the step buttons: 1 marks a check's settings done and 2 its run.
    // The last shot has both checks at 2.
    core.SetValidityState(1);
    ok &= Shoot(frame, "main-window-validity-settings-done");
    core.SetValidityState(2);
    core.SetSensorState(1);
    ok &= Shoot(frame, "main-window-validity-run-done");
    core.SetSensorState(2);
    ok &= Shoot(frame, "main-window-both-run-done");

    // The settings dialogs over the demo's document: the validity input,
    // then one sensor setting over the floor panels in the list and in its
    // own dialog.
    CTrovCheckerDoc& doc = core.GetDocument();
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        CValidityInputDlg validity(doc, frame);
        ok &= Shoot(&validity, "validity-input-dialog");
    }
    // One sensor setting is filled in by hand, so the list and input dialogs show a populated row.
    CTrovSensorSetting& sensor = *doc.AddSensorSetting();
    sensor.m_strSheetName = "Floor panels";
    sensor.m_strEvalTarget1 = "FloorFront";
    sensor.m_strEvalTarget2 = "FloorRear";
    sensor.m_strTarget = doc.m_strMainTarget;
    sensor.m_nLocalPointMode = 1;
    for (int p = 0; p < 6; ++p)
        sensor.m_localPoints[0][std::size_t(p)].Format("%d", p + 1);
    sensor.m_localPoints[1][1] = "×";
    {
        CSensorSettingListDlg list(doc, core, frame);
        ok &= Shoot(&list, "sensor-settings-list-dialog");
    }
    {
        CSensorInputDlg input(doc, sensor, nullptr, frame);
        ok &= Shoot(&input, "sensor-input-dialog");
    }

    std::int64_t now = 0;
    // A clock held by hand makes the estimate in the progress title the same on every run: 10
    // steps of a 0..40 range, taken once the clock reads 125.
    SetProgressClock([&now] { return now; });
    CProgressDlg* progress = CreateProgress(frame);
    SetProgressRange(0, 40);
    SetProgressTitle("構造入力妥当性チェッカー");
    SetProgressMessage("Checking...");
    now = 125;
    for (int i = 0; i < 10; ++i)
        StepProgress();
    ok &= Shoot(progress, "progress-dialog");
    CloseProgress();

    CLoadDlg* loading = ShowLoading(frame);
    // The loading notice shows the full host project path.
    SetLoadingText(loading, project);
    ok &= Shoot(loading, "loading-notice");
    CloseLoading();

    CWarningDlg warning(QString::fromUtf8("古いVibrixのﾊﾞｰｼﾞｮﾝです：[2.19.0 build(15012)]\n\n"
                                          "このDUNAを実行するためには、以下より新しいﾊﾞｰｼﾞｮﾝが"
                                          "必要です。\n[2.20.2 build(15440)]"),
                        QStringLiteral("TrovChecker"), false, frame);
    ok &= Shoot(&warning, "warning-box");
    warning.hide();

    // Servers are shut down while the app and core still exist, before they go out of scope.
    core.ShutdownServers();
    return ok ? 0 : 1;
}
