// The application window against the stand-in host and spreadsheet: the
// workflow a user clicks through, the start dialog and the profile.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "checker/core/TrovCheckerCore.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/shell/ColorButton.h"
#include "checker/shell/FileDialogs.h"
#include "checker/shell/HostVersion.h"
#include "checker/shell/MainFrame.h"
#include "checker/shell/StartDlg.h"
#include "checker/shell/TrovCheckerApp.h"
#include "checker/shell/TrovCheckerView.h"
#include "checker/shell/ViewDialogs.h"
#include "checker/testsupport/DemoProject.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/tests/ModalHelpers.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;

namespace {

// A button's enabled flag and face colour, compared as one value; operator<< makes gtest print a
// failure as enabled or disabled followed by the colour's #rrggbb name.
struct Look {
    bool enabled;
    QColor face;
    friend bool operator==(const Look&, const Look&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Look& l) {
        return os << (l.enabled ? "enabled " : "disabled ") << l.face.name().toStdString();
    }
};

// The three looks a step button can take, named after their faces.
const Look kGrey{false, kStepDisabled};
const Look kLilac{true, kStepToDo};
const Look kBlue{true, kStepDone};

// Each test gets a fresh application with its own profile file and scripted file choosers, while
// the demo host project is built once for the whole suite.
class TheWindow : public testing::Test {
protected:
    // The temp folder and the demo project are shared by every test of the suite; the ASSERT stops
    // the suite when no demo project can be made.
    static void SetUpTestSuite() {
        s_folder = new testsupport::TempFolder;
        s_project = testsupport::DemoProject();
        ASSERT_FALSE(s_project.empty());
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        // The folder is named after the running test, so each test's profile.ini and saved files
        // start out empty and apart from the others.
        m_dir =
            s_folder->Path() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_dir);
        m_settings = std::make_unique<QSettings>(QString::fromStdString(m_dir + "/profile.ini"),
                                                 QSettings::IniFormat);
        // The app holds the settings only by pointer. m_settings is declared before m_app, so it
        // is destroyed after it.
        m_app = std::make_unique<CTrovCheckerApp>(m_settings.get());
        // The first chooser always answers with the demo host project. The open and save choosers
        // read m_open and m_save when they are called, so a test sets them before triggering the
        // command.
        m_app->SetFileChoosers({[](QWidget*) { return QString::fromStdString(s_project); },
                                [this](QWidget*) { return m_open; },
                                [this](QWidget*, const QString&) { return m_save; }});
    }
    void TearDown() override {
        // Servers are shut down while the app and its core still exist; reset then destroys the
        // app before m_settings goes.
        m_app->GetCore().ShutdownServers();
        m_app.reset();
    }

    // Reads the current look of one step button from the view.
    Look LookOf(UINT id) {
        CColorButton* b = m_app->GetView()->GetButton(id);
        return {b->isEnabled(), b->GetFaceColor()};
    }
    // Arguments follow the window's order: validity input, run and results, then the same three
    // for the sensor check.
    void ExpectLooks(Look vInput, Look vRun, Look vResults, Look sInput, Look sRun, Look sResults) {
        EXPECT_EQ(LookOf(IDC_VALIDITY_INPUT), vInput);
        EXPECT_EQ(LookOf(IDC_VALIDITY_RUN), vRun);
        EXPECT_EQ(LookOf(IDC_VALIDITY_RESULTS), vResults);
        EXPECT_EQ(LookOf(IDC_SENSOR_INPUT), sInput);
        EXPECT_EQ(LookOf(IDC_SENSOR_RUN), sRun);
        EXPECT_EQ(LookOf(IDC_SENSOR_RESULTS), sResults);
    }
    QAction* Command(UINT id) { return m_app->GetMainFrame()->GetAction(id); }

    static testsupport::TempFolder* s_folder;
    static std::string s_project;
    std::string m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<CTrovCheckerApp> m_app;
    QString m_open;
    QString m_save;
};

testsupport::TempFolder* TheWindow::s_folder = nullptr;
std::string TheWindow::s_project;

} // namespace

// Equal minimum and maximum sizes, together with the missing maximize and minimize hints, keep the
// frame at one size. The title shows the untitled name before any document is opened.
TEST_F(TheWindow, IsAFixedSizeFrameWithTheMenusAccelerators) {
    CMainFrame* frame = m_app->GetMainFrame();
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(frame->windowTitle(), "無題 - 構造入力準備チェッカー");
    EXPECT_EQ(Command(ID_FILE_NEW)->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(Command(ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Command(ID_FILE_SAVE)->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(Command(ID_FILE_PRINT)->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(Command(ID_FILE_NEW)->statusTip(), "新規にﾌｧｲﾙを作成");
    EXPECT_EQ(Command(ID_FILE_NEW)->toolTip(), "新規ﾌｧｲﾙ");
}

// One full validity pass: new document, settings, run and results, then save and reopen. The six
// button looks are checked after each step.
TEST_F(TheWindow, LeadsThroughSettingsRunAndResultsOfTheValidityCheck) {
    // ModalAnswerer records the text of each message box in answers.texts.
    ModalAnswerer answers;
    Command(ID_FILE_NEW)->trigger();
    ASSERT_TRUE(m_app->HasDocument());
    CTrovCheckerView* view = m_app->GetView();
    EXPECT_EQ(view->GetPathText().toStdString(), s_project);
    // A new document makes both input steps lilac and every later step grey.
    ExpectLooks(kLilac, kGrey, kGrey, kLilac, kGrey, kGrey);

    // The validity input dialog, as a user fills it in: the result
    // workbook typed into its field, the rest as the host's groups give it.
    CTrovCheckerCore& core = m_app->GetCore();
    CTrovValidationSetting& setting = core.GetDocument().GetValidationSetting();
    const std::string workbook = m_dir + "/validity.xlsx";
    bool filled = false;
    // When the dialog has no outputFile field or no OK button it is closed, so the click below
    // returns instead of waiting on a modal dialog.
    WhenModalOpens([&](QWidget* dialog) {
        auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("outputFile"));
        if (path) {
            path->setText(QString::fromStdString(workbook));
            filled = ClickButton(dialog, QStringLiteral("OK"));
        }
        if (!filled)
            dialog->close();
    });
    view->GetButton(IDC_VALIDITY_INPUT)->click();
    ASSERT_TRUE(filled) << "the validity input dialog did not open with its OK button";
    EXPECT_EQ(setting.m_strOutputFile.str(), workbook);
    EXPECT_EQ(setting.m_nState, kTrovStateConfirmed);
    // The front and rear lists come from the host project's groups, so at least one entry shows
    // that the host was read.
    ASSERT_GT(setting.m_frontList.GetCount() + setting.m_rearList.GetCount(), 0);
    // Confirmed settings turn validity input blue and its run lilac; the sensor buttons do not
    // move.
    ExpectLooks(kBlue, kLilac, kGrey, kLilac, kGrey, kGrey);

    // The run writes the workbook and ends with the finished message, and results turn lilac.
    view->GetButton(IDC_VALIDITY_RUN)->click();
    EXPECT_TRUE(fs::exists(workbook));
    EXPECT_EQ(answers.texts.back(), "処理が終了しました。");
    ExpectLooks(kBlue, kBlue, kLilac, kLilac, kGrey, kGrey);

    {
        // The workbook loads under the loading notice, which names it.
        CRecordingUserInterface recording;
        CUserInterfaceScope scope(recording);
        view->GetButton(IDC_VALIDITY_RESULTS)->click();
        EXPECT_EQ(recording.m_loadingTexts, std::vector<CString>{CString("validity.xlsx")});
        EXPECT_FALSE(recording.m_loadingShown);
        EXPECT_TRUE(recording.m_messages.empty());
    }
    EXPECT_TRUE(core.Excel().HasApplication());
    // Viewing results does not advance the step, so results stay lilac.
    ExpectLooks(kBlue, kBlue, kLilac, kLilac, kGrey, kGrey);

    // Saved and opened again, the document keeps the step it reached.
    m_save = QString::fromStdString(m_dir + "/car.trov");
    Command(ID_FILE_SAVE)->trigger();
    ASSERT_TRUE(fs::exists(m_dir + "/car.trov"));
    EXPECT_EQ(m_app->GetMainFrame()->windowTitle(), "car.trov - 構造入力準備チェッカー");
    // The state is reset in memory before reopening, so the looks below can only come from the
    // saved file.
    core.SetValidityState(kTrovStateNothing);
    ASSERT_TRUE(m_app->OpenDocumentFile(m_save));
    ExpectLooks(kBlue, kBlue, kLilac, kLilac, kGrey, kGrey);
}

TEST_F(TheWindow, LeavesAFailedRunAtItsStep) {
    ModalAnswerer answers;
    ASSERT_TRUE(m_app->OnFileNew());
    CTrovCheckerCore& core = m_app->GetCore();
    CTrovValidationSetting& setting = core.GetDocument().GetValidationSetting();
    // The output file lies in a folder that does not exist, and the band is not in the model.
    setting.m_strOutputFile = (m_dir + "/no-such-folder/validity.xlsx").c_str();
    setting.m_strLowerFreq = "12345"; // not a band of the model
    core.SetValidityState(kTrovStateConfirmed);
    m_app->GetView()->GetButton(IDC_VALIDITY_RUN)->click();
    // Refused before anything starts: one box lists both problems.
    ASSERT_FALSE(answers.texts.empty());
    // Both setting paths are named in one message, the output folder is never created, and the
    // step stays at run.
    EXPECT_TRUE(answers.texts.back().contains("/validation/lowerFreq"));
    EXPECT_TRUE(answers.texts.back().contains("/validation/outputFile"));
    EXPECT_FALSE(fs::exists(m_dir + "/no-such-folder"));
    ExpectLooks(kBlue, kLilac, kGrey, kLilac, kGrey, kGrey);
}

TEST_F(TheWindow, WarnsOfAnOldHostAtStartAndGoesOn) {
    ModalAnswerer answers;
    // The environment variable sets the host version the check sees. It is removed straight after,
    // so the second call below runs without it and passes without adding a message.
    setenv("VIBRIX_HOST_VERSION", "3.0.0 build(15000)", 1);
    const BOOL ok = CheckHostVersion(m_app->GetCore());
    unsetenv("VIBRIX_HOST_VERSION");
    EXPECT_FALSE(ok);
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_EQ(answers.texts[0].toStdString(),
              "古いVibrixのﾊﾞｰｼﾞｮﾝです：[3.0.0 build(15000)]\n\nこのDUNAを実行するためには、"
              "以下より新しいﾊﾞｰｼﾞｮﾝが必要です。\n[2.20.2 build(15440)]");
    EXPECT_TRUE(CheckHostVersion(m_app->GetCore()));
    EXPECT_EQ(answers.texts.size(), 1);
}

TEST_F(TheWindow, KeepsFiveRecentFilesAndDropsOneThatNoLongerOpens) {
    // Six files go in, f0 first. The list keeps five, newest first, so f0 falls off.
    for (int i = 0; i < 6; ++i)
        m_app->AddToRecentFiles(QString::fromStdString(m_dir + "/f" + std::to_string(i) + ".trov"));
    const QStringList recent = m_app->GetRecentFiles();
    ASSERT_EQ(recent.size(), 5);
    EXPECT_TRUE(recent.front().endsWith("f5.trov"));
    EXPECT_TRUE(recent.back().endsWith("f1.trov"));

    // A second app over the same QSettings reads the identical list, which shows the list is
    // stored in the profile.
    CTrovCheckerApp again(m_settings.get());
    EXPECT_EQ(again.GetRecentFiles(), recent);

    ModalAnswerer answers;
    CStartDlg start(*m_app);
    // The columns are the file name without its extension and the file's folder.
    ASSERT_EQ(start.GetList()->topLevelItemCount(), 5);
    EXPECT_EQ(start.GetList()->topLevelItem(0)->text(0), "f5");
    EXPECT_EQ(start.GetList()->topLevelItem(0)->text(1).toStdString(), m_dir);
    // The open-recent button waits for the list to have focus, so it stays disabled until the
    // shown dialog has processed the focus change.
    EXPECT_FALSE(start.GetRecentButton()->isEnabled());
    start.show();
    start.GetList()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(start.GetRecentButton()->isEnabled());

    // Item 1 is f4, which was never created.
    start.GetList()->setCurrentItem(start.GetList()->topLevelItem(1));
    // Opening it fails: one message, the entry removed from both the dialog and the app's list,
    // and no document.
    start.OnOpenRecent(); // the file does not exist
    EXPECT_EQ(start.GetList()->topLevelItemCount(), 4);
    EXPECT_EQ(m_app->GetRecentFiles().size(), 4);
    EXPECT_FALSE(m_app->GetRecentFiles().contains(recent[1]));
    EXPECT_FALSE(m_app->HasDocument());
    EXPECT_EQ(answers.texts.size(), 1); // the open failure was reported
}

TEST_F(TheWindow, EndsTheStartWhenTheHostFileChoiceIsCancelled) {
    // An empty answer from the host chooser acts as a cancel, so the start dialog is rejected.
    m_app->SetFileChoosers({[](QWidget*) { return QString(); }, {}, {}});
    CStartDlg start(*m_app);
    start.GetNewButton()->click();
    EXPECT_EQ(start.result(), QDialog::Rejected);

    ModalAnswerer answers;
    // Starting with a file that does not exist makes InitInstance fail with exactly one message.
    EXPECT_FALSE(m_app->InitInstance({QString::fromStdString(m_dir + "/missing.trov")}, false));
    EXPECT_EQ(answers.texts.size(), 1);
}

TEST_F(TheWindow, RestoresTheSensorSettingsWhenTheListDialogIsCancelled) {
    ASSERT_TRUE(m_app->OnFileNew());
    CTrovCheckerDoc& doc = m_app->GetCore().GetDocument();
    doc.AddSensorSetting();
    doc.GetSensorSettings().m_strOutputFile = "before.xlsx";
    doc.GetSensorSettings().GetSetting(0)->SetName("kept");

    int answer = IDCANCEL;
    // The runner edits the document and then returns the answer. On IDCANCEL the window must bring
    // back the settings it had before the dialog.
    SetSensorSettingListDialogRunner([&answer](CTrovCheckerDoc& d, CTrovCheckerCore&, QWidget*) {
        CTrovSensorSettingG& group = d.GetSensorSettings();
        group.DeleteChild(group.GetSetting(0), TRUE);
        d.AddSensorSetting();
        d.AddSensorSetting();
        group.m_strOutputFile = "edited.xlsx";
        group.m_nState = kTrovStateConfirmed;
        return answer;
    });
    m_app->GetView()->GetButton(IDC_SENSOR_INPUT)->click();
    {
        CTrovSensorSettingG& group = m_app->GetCore().GetDocument().GetSensorSettings();
        ASSERT_EQ(group.GetChildCount(), 1);
        EXPECT_EQ(group.GetSetting(0)->GetName(), "kept");
        EXPECT_EQ(group.m_strOutputFile, "before.xlsx");
        // The cancelled edit leaves every look as it was after New.
        ExpectLooks(kLilac, kGrey, kGrey, kLilac, kGrey, kGrey);
    }

    // With IDOK the same edits stay: two settings, the new output file, sensor input blue and its
    // run lilac.
    answer = IDOK;
    m_app->GetView()->GetButton(IDC_SENSOR_INPUT)->click();
    // Clears the runner so the hook does not stay in place after this test.
    SetSensorSettingListDialogRunner({});
    CTrovSensorSettingG& group = m_app->GetCore().GetDocument().GetSensorSettings();
    EXPECT_EQ(group.GetChildCount(), 2);
    EXPECT_EQ(group.m_strOutputFile, "edited.xlsx");
    ExpectLooks(kLilac, kGrey, kGrey, kBlue, kLilac, kGrey);
}

TEST_F(TheWindow, OpensTheSelectedRecentFileOnEnterFromAStartDialogInTheMiddle) {
    const std::string path = m_dir + "/kept.trov";
    {
        // A standalone document saves the file first, so the recent entry can open.
        CTrovCheckerDoc doc;
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    }
    m_app->AddToRecentFiles(QString::fromStdString(m_dir + "/other.trov"));
    // Added last, kept.trov becomes item 0.
    m_app->AddToRecentFiles(QString::fromStdString(path));
    CStartDlg start(*m_app, m_app->GetMainFrame());
    start.show();
    QApplication::processEvents();
    const QRect screen = start.screen()->availableGeometry();
    // The dialog opened over the main frame is centred on the screen to within 8 pixels.
    EXPECT_LE((start.frameGeometry().center() - screen.center()).manhattanLength(), 8)
        << start.frameGeometry().x() << "," << start.frameGeometry().y();

    QTreeWidget* list = start.GetList();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    // Return on the current item opens it and accepts the dialog.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(start.result(), QDialog::Accepted);
    ASSERT_TRUE(m_app->HasDocument());
    EXPECT_EQ(m_app->GetCore().GetDocument().GetPathName().str(), path);
}

TEST_F(TheWindow, TakesATypedHostProjectPathAndReportsAWrongOne) {
    // Empty choosers make the app show its own project file dialog, which is answered by typing
    // into its edit.
    m_app->SetFileChoosers({}); // the real dialog 131
    ModalAnswerer answers;
    QString typed = QString::fromStdString(s_project);
    WhenModalOpens([&typed](QWidget* dialog) {
        auto* project = qobject_cast<CProjectFileDlg*>(dialog);
        // Any other modal dialog is closed so the test does not hang.
        if (!project) {
            dialog->close();
            return;
        }
        EXPECT_EQ(project->windowTitle(), "Vibrixファイル選択");
        EXPECT_EQ(project->GetBrowseButton()->text(), "開く");
        project->GetEdit()->setText(typed);
        ClickButton(dialog, QStringLiteral("OK"));
    });
    ASSERT_TRUE(m_app->OnFileNew());
    EXPECT_EQ(m_app->GetView()->GetPathText().toStdString(), s_project);

    typed = QString::fromStdString(m_dir + "/wrong.rvp");
    WhenModalOpens([&typed](QWidget* dialog) {
        if (auto* project = qobject_cast<CProjectFileDlg*>(dialog)) {
            project->GetEdit()->setText(typed);
            ClickButton(dialog, QStringLiteral("OK"));
        }
    });
    // A wrong project path refuses New, reports the path and the host's reason, and keeps the
    // earlier project path in the view.
    EXPECT_FALSE(m_app->OnFileNew());
    ASSERT_FALSE(answers.texts.isEmpty());
    // The message, then the host's own reason on a line of its own.
    EXPECT_TRUE(answers.texts.back().startsWith(
        QStringLiteral("Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙが開けませんでした。\n[%1]\n").arg(typed)))
        << answers.texts.back().toStdString();
    EXPECT_EQ(m_app->GetView()->GetPathText().toStdString(), s_project);
}

TEST_F(TheWindow, HasTheEditPaneAndPrintCommandsAndSaysReadyWhenIdle) {
    const std::pair<UINT, QList<QKeySequence>> keys[] = {
        {ID_EDIT_UNDO, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {ID_EDIT_CUT, {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
        {ID_EDIT_COPY, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {ID_EDIT_PASTE, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
        {ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
        {ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
    };
    for (const auto& [id, sequence] : keys) {
        ASSERT_TRUE(Command(id)) << id;
        // Each edit and pane command carries all of its key sequences, in this order.
        EXPECT_EQ(Command(id)->shortcuts(), sequence) << id;
    }
    ASSERT_TRUE(Command(ID_FILE_PRINT_SETUP));
    ASSERT_TRUE(Command(ID_FILE_PRINT_DIRECT));

    // Copy acts on the field with the focus: the project path.
    CMainFrame* frame = m_app->GetMainFrame();
    ASSERT_TRUE(m_app->OnFileNew());
    frame->show();
    frame->activateWindow();
    // Copy and the pane moves act on the focused widget, so the frame must really be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    auto* path = frame->findChild<QLineEdit*>(QString::number(IDC_PROJECT_PATH));
    ASSERT_TRUE(path);
    path->setFocus();
    path->selectAll();
    // The clipboard is cleared first, so the text below can only come from the copy.
    QApplication::clipboard()->clear();
    Command(ID_EDIT_COPY)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), s_project);
    // F6 moves between the tool bar and the form.
    Command(ID_NEXT_PANE)->trigger();
    EXPECT_TRUE(frame->GetToolBar()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == frame->GetToolBar());
    Command(ID_PREV_PANE)->trigger();
    EXPECT_TRUE(m_app->GetView()->isAncestorOf(QApplication::focusWidget()));

    // A menu's status tip is cleared when the menu closes; the bar goes
    // back to its idle text.
    QStatusTipEvent tip(Command(ID_FILE_NEW)->statusTip());
    // A status tip event with the command's text shows that text; an empty one, like the one a
    // closing menu sends, brings back the idle text.
    QApplication::sendEvent(frame, &tip);
    EXPECT_EQ(frame->statusBar()->currentMessage(), "新規にﾌｧｲﾙを作成");
    QStatusTipEvent cleared{QString()};
    QApplication::sendEvent(frame, &cleared);
    EXPECT_EQ(frame->statusBar()->currentMessage(), "ﾚﾃﾞｨ");
    frame->hide();
}

TEST_F(TheWindow, EndsTheHostWhenTheSettingsListFails) {
    ASSERT_TRUE(m_app->OnFileNew());
    // The runner takes the host and then throws, as a failing host call would. The window must end
    // the host and show the exception's text as its only message.
    SetSensorSettingListDialogRunner([](CTrovCheckerDoc&, CTrovCheckerCore& core, QWidget*) -> int {
        core.AcquireHost(s_project.c_str(), nullptr, FALSE);
        throw COleDispatchException("RAVOSys_COM:GetTargetSubsystemList");
    });
    ModalAnswerer answers;
    m_app->GetView()->GetButton(IDC_SENSOR_INPUT)->click();
    SetSensorSettingListDialogRunner({});
    EXPECT_FALSE(m_app->GetCore().Host().HasApplication());
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_EQ(answers.texts[0], "RAVOSys_COM:GetTargetSubsystemList");
}

TEST_F(TheWindow, MarksTheDocumentModifiedWhenAFailedOkStoredSettings) {
    ASSERT_TRUE(m_app->OnFileNew());
    CTrovCheckerDoc& doc = m_app->GetCore().GetDocument();
    // Cleared first, so IsModified below shows the dialog's effect and not that of New.
    doc.SetModifiedFlag(FALSE);
    ModalAnswerer answers;
    WhenModalOpens([](QWidget* dialog) {
        // OK without a result file keeps the dialog open and shows one message; the handler
        // registered next presses Cancel on the still-open dialog.
        ClickButton(dialog, QStringLiteral("OK")); // no result file: stays open
        WhenModalOpens([](QWidget* still) { ClickButton(still, QStringLiteral("ｷｬﾝｾﾙ")); });
    });
    m_app->GetView()->GetButton(IDC_VALIDITY_INPUT)->click();
    EXPECT_EQ(answers.texts.size(), 1);
    // The refused OK had already stored settings, so the document counts as modified even though
    // the dialog was cancelled.
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(TheWindow, ShowsResultsOnlyWhenTheWorkbookExistsAndTheDesktopCanOpenIt) {
    ASSERT_TRUE(m_app->OnFileNew());
    CTrovCheckerCore& core = m_app->GetCore();
    const std::string workbook = m_dir + "/missing.xlsx";
    core.GetDocument().GetValidationSetting().m_strOutputFile = workbook.c_str();
    // The computed state lets the results button act even though no workbook exists on disk.
    core.SetValidityState(kTrovStateComputed);
    ModalAnswerer answers;
    m_app->GetView()->GetButton(IDC_VALIDITY_RESULTS)->click();
    ASSERT_EQ(answers.texts.size(), 1);
    // The message starts with the missing-file text and names the full path, and no spreadsheet
    // application is started.
    EXPECT_TRUE(answers.texts[0].startsWith("結果ﾌｧｲﾙがありません。"));
    EXPECT_TRUE(answers.texts[0].contains(QString::fromStdString(workbook)));
    EXPECT_FALSE(core.Excel().HasApplication());

    // A workbook that is there, on a desktop without xdg-open.
    { std::ofstream(workbook) << "x"; }
    // PATH points at the test folder, where there is no xdg-open, and is restored right after the
    // click.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", m_dir.c_str(), 1);
    m_app->GetView()->GetButton(IDC_VALIDITY_RESULTS)->click();
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(answers.texts.size(), 2);
    // The second message names the workbook, and still no spreadsheet application is started.
    EXPECT_TRUE(answers.texts[1].startsWith("結果ﾌｧｲﾙを開けませんでした。"));
    EXPECT_TRUE(answers.texts[1].contains(QString::fromStdString(workbook)));
    EXPECT_FALSE(core.Excel().HasApplication());
}
