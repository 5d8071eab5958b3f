// The English interface: every window, menu and message of the program and
// every message of the command line, with no Japanese text left.
#include <filesystem>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "checker/core/TrovCheckerCore.h"
#include "checker/dialogs/SensorInputDlg.h"
#include "checker/dialogs/SensorSettingListDlg.h"
#include "checker/dialogs/ValidityInputDlg.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/shell/AboutDlg.h"
#include "checker/shell/FileDialogs.h"
#include "checker/shell/MainFrame.h"
#include "checker/shell/StartDlg.h"
#include "checker/shell/TrovCheckerApp.h"
#include "checker/testsupport/DemoProject.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/core/Resources.h"
#include "platform/core/Translation.h"
#include "platform/qt/LoadDlg.h"
#include "platform/qt/ProgressDlg.h"
#include "platform/qt/Translations.h"
#include "platform/qt/WarningDlg.h"
#include "platform/qt/tests/ModalHelpers.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

namespace {

bool IsJapanese(QChar c) {
    // Covers the CJK symbols and punctuation, hiragana and katakana blocks, the common CJK
    // ideographs, and the fullwidth and halfwidth forms, where leftover Japanese text would show.
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30ff) || (u >= 0x4e00 && u <= 0x9fff) ||
           (u >= 0xff01 && u <= 0xffef);
}

bool HasJapanese(const QString& text) {
    // One such character anywhere makes the text count as untranslated; an empty text never
    // counts.
    return std::any_of(text.begin(), text.end(), IsJapanese);
}

/// Every text a user can read in `root` and its children: captions, labels,
/// buttons, group titles, fields, list and table entries with their
/// headers, menus and actions with their status and tool tips.
QStringList JapaneseTexts(QWidget& root) {
    QStringList found;
    // Each hit is listed with the widget's class name, its object name and the property, so a
    // failing expectation shows where the text sits.
    auto check = [&found](const QString& where, const QString& text) {
        if (HasJapanese(text))
            found << where + ": " + text;
    };
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // The root itself is checked too, for instance for its window title.
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        const QString name =
            QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
        // Titles and tips are checked on every widget, whatever its class.
        check(name + " title", w->windowTitle());
        check(name + " tip", w->toolTip());
        check(name + " status", w->statusTip());
        if (auto* label = qobject_cast<QLabel*>(w))
            check(name, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            check(name, button->text());
        if (auto* box = qobject_cast<QGroupBox*>(w))
            check(name, box->title());
        if (auto* field = qobject_cast<QLineEdit*>(w)) {
            check(name, field->text());
            check(name, field->placeholderText());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                check(name, combo->itemText(i));
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                check(name, list->item(i)->text());
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int r = 0; r < table->rowCount(); ++r)
                if (QTableWidgetItem* header = table->verticalHeaderItem(r))
                    check(name + " row", header->text());
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem* header = table->horizontalHeaderItem(c))
                    check(name + " column", header->text());
        }
        // A tree's column captions are read from its header item.
        if (auto* tree = qobject_cast<QTreeWidget*>(w))
            for (int c = 0; c < tree->columnCount(); ++c)
                check(name + " column", tree->headerItem()->text(c));
        if (auto* menu = qobject_cast<QMenu*>(w))
            check(name, menu->title());
        // Actions are not widgets, so menus and toolbars are reached through each widget's action
        // list, one submenu level deep.
        for (QAction* action : w->actions()) {
            check(name + " action", action->text());
            check(name + " action status", action->statusTip());
            check(name + " action tip", action->toolTip());
            if (QMenu* menu = action->menu())
                for (QAction* item : menu->actions())
                    check(name + " menu item", item->text() + " / " + item->statusTip());
        }
    }
    return found;
}

class InEnglish : public testing::Test {
protected:
    // One temporary folder and one demo project serve every test of the suite; an empty project
    // path stops the suite at once.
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
        // English is installed for each test, and Japanese is put back in TearDown.
        ASSERT_TRUE(AfxInstallTranslations(TrovLanguage::kEnglish, kTrovTranslations));
        // A settings file in the temporary folder keeps the recent list out of the user's profile.
        m_settings = std::make_unique<QSettings>(
            QString::fromStdString(s_folder->Path() + "/english.ini"), QSettings::IniFormat);
        m_app = std::make_unique<CTrovCheckerApp>(m_settings.get());
        // Only the host-project chooser is answered, with the demo project, so OnFileNew needs no
        // dialog; the other two choosers stay empty.
        m_app->SetFileChoosers(
            {[](QWidget*) { return QString::fromStdString(s_project); }, {}, {}});
    }
    void TearDown() override {
        // The core's servers are shut down before the app is destroyed.
        m_app->GetCore().ShutdownServers();
        m_app.reset();
        AfxInstallTranslations(TrovLanguage::kJapanese, kTrovTranslations);
    }

    static testsupport::TempFolder* s_folder;
    static std::string s_project;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<CTrovCheckerApp> m_app;
};

testsupport::TempFolder* InEnglish::s_folder = nullptr;
std::string InEnglish::s_project;

TEST_F(InEnglish, EveryWindowMenuAndDialogSpeaksEnglish) {
    // A new document from the demo project fills the frame before its texts are read.
    ASSERT_TRUE(m_app->OnFileNew());
    CMainFrame& frame = *m_app->GetMainFrame();
    // No document path is set yet, so the title is the untitled text in front of the translated
    // program title.
    EXPECT_EQ(frame.windowTitle(), "Untitled - Structural Input Preparation Checker");
    EXPECT_EQ(JapaneseTexts(frame), QStringList());

    CStartDlg start(*m_app, &frame);
    EXPECT_EQ(JapaneseTexts(start), QStringList());
    CAboutDlg about(&frame);
    EXPECT_EQ(JapaneseTexts(about), QStringList());
    CProjectFileDlg project(&frame);
    EXPECT_EQ(JapaneseTexts(project), QStringList());

    CTrovCheckerCore& core = m_app->GetCore();
    CTrovCheckerDoc& doc = core.GetDocument();
    CValidityInputDlg validity(doc, &frame);
    EXPECT_EQ(JapaneseTexts(validity), QStringList());
    CSensorSettingListDlg list(doc, core, &frame);
    EXPECT_EQ(JapaneseTexts(list), QStringList());
    // A sensor setting is added to the document so the sensor dialog has one to edit.
    CSensorInputDlg sensor(doc, *doc.AddSensorSetting(), nullptr, &frame);
    EXPECT_EQ(JapaneseTexts(sensor), QStringList());
    // Both layouts of the local-point grids.
    for (QButtonGroup* group : sensor.findChildren<QButtonGroup*>())
        for (QAbstractButton* button : group->buttons())
            button->click();
    // Checked again after the clicks, since the other layout of the grids shows other texts.
    EXPECT_EQ(JapaneseTexts(sensor), QStringList());

    CProgressDlg* progress = CreateProgress(&frame);
    ASSERT_TRUE(progress);
    EXPECT_EQ(JapaneseTexts(*progress), QStringList());
    // Closed right after the check, so no dialog stays open into the next step.
    CloseProgress();
    CLoadDlg* loading = ShowLoading(&frame);
    EXPECT_EQ(JapaneseTexts(*loading), QStringList());
    CloseLoading();
    CWarningDlg warning(QStringLiteral("text"), QStringLiteral("caption"), true, &frame);
    EXPECT_EQ(JapaneseTexts(warning), QStringList());
}

TEST_F(InEnglish, MessageBoxesAndEveryMessageOfTheStringTablesSpeakEnglish) {
    QStringList boxes;
    // Each modal box is checked, then answered by clicking a button found by its text; that only
    // works if the Cancel caption is itself in English.
    WhenModalOpens([&boxes](QWidget* box) {
        boxes << JapaneseTexts(*box);
        ClickButton(box, QStringLiteral("Cancel"));
    });
    EXPECT_EQ(AfxMessageBox(IDS_UNTITLED, MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(boxes, QStringList());
    WhenModalOpens([&boxes](QWidget* box) {
        boxes << JapaneseTexts(*box);
        // The ampersand marks the mnemonic and is part of the button's text.
        ClickButton(box, QStringLiteral("&Ignore"));
    });
    EXPECT_EQ(AfxMessageBox(IDS_UNTITLED, MB_ABORTRETRYIGNORE), IDIGNORE);
    EXPECT_EQ(boxes, QStringList());

    // Every entry of every library's table: a text written in Japanese has
    // an English translation without Japanese in it.
    QStringList untranslated;
    int entries = 0;
    // Walks every string table of every library, translating each entry in kStringTableContext.
    AfxForEachString([&](const char* module, UINT id, const char* text) {
        ++entries;
        const QString shown =
            QString::fromUtf8(AfxTranslateText(kStringTableContext, text).GetString());
        if (HasJapanese(shown))
            untranslated << QStringLiteral("%1 %2: %3").arg(module).arg(id).arg(shown);
    });
    // Guards against an enumeration that visits nothing, which would make the check below pass
    // trivially.
    EXPECT_GT(entries, 50);
    EXPECT_EQ(untranslated, QStringList());
}

TEST(TheCommandLine, SpeaksTheLanguageOfTheDesktopOrOfTrovLang) {
    testsupport::TempFolder folder;
    struct Case {
        std::vector<std::pair<const char*, const char*>> environment;
        bool japanese;
    };
    // A set TROV_LANG wins over LANG. When it is empty LANGUAGE is consulted, and in the third
    // case "ja" there beats LANG=C.UTF-8, while the second case falls back to an English LANG.
    const Case cases[] = {
        {{{"TROV_LANG", "en"}, {"LANG", "ja_JP.UTF-8"}}, false},
        {{{"TROV_LANG", ""}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "en_GB.UTF-8"}}, false},
        {{{"TROV_LANG", ""}, {"LANGUAGE", "ja"}, {"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true},
        {{{"TROV_LANG", "ja"}, {"LANG", "C.UTF-8"}}, true},
    };
    for (const Case& c : cases) {
        // The program under `env`, without a display: the command line.
        std::vector<std::string> env{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
        for (const auto& [name, value] : c.environment)
            env.push_back(std::string(name) + "=" + value);
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), TROVCHECKER);
            // /usr/bin/env takes the NAME=value pairs first, then the program and its arguments,
            // so each case runs in its own environment.
            args.insert(args.begin(), env.begin(), env.end());
            return testsupport::RunProgram("/usr/bin/env", args, folder.Path());
        };
        const auto help = run({"--help"});
        // A host project that does not exist must end with status 1 and an error message in the
        // case's language.
        const auto wrong = run({"new", "--host", folder.Path() + "/none.rvp", "-o", "x.trov"});
        const QString help8 = QString::fromStdString(help.out + help.err);
        const QString wrong8 = QString::fromStdString(wrong.out + wrong.err);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(wrong.status, 1);
        // Both output streams are searched together, whichever one the text went to.
        EXPECT_EQ(HasJapanese(help8), c.japanese) << help8.toStdString();
        EXPECT_EQ(HasJapanese(wrong8), c.japanese) << wrong8.toStdString();
    }
}

} // namespace
