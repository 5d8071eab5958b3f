/*
 * Drives the sensor input dialog through its named widgets, against a small model to which two
 * subsystems, Panel1 and Panel10, are added that differ only by a suffix. Each test builds a
 * dialog over a fresh sensor setting and acts as a user would: selecting, moving names between
 * lists, typing into grids, clicking option groups and calling accept. It then checks what the
 * widgets show, what was stored in the setting, and which message ids appeared in what order.
 * FakeRimPartners answers partner queries from a fixed table and can be made to throw.
 */
#include "checker/dialogs/SensorInputDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>

#include "checker/dialogs/RimPartners.h"
#include "checker/dialogs/tests/DialogFixture.h"
#include "platform/core/Exceptions.h"

namespace {

/// Experiment data as a table: rim subsystem -> structures measured with it.
class FakeRimPartners : public IRimPartners {
public:
    CStringList GetStructuralPartners(const CString& rim) override {
        // Each query is recorded before the failure check, so a call that throws still appears in
        // asked.
        asked.push_back(rim);
        if (fail)
            throw COleDispatchException("RAVOSys_COM:DAQData");
        // Only Floor has partners; any other rim gets an empty list.
        return rim == "Floor" ? testsupport::ListOf({"Door", "Panel1"}) : CStringList();
    }
    std::vector<CString> asked;
    bool fail = false;
};

class SensorInputDlgTest : public DialogTest {
protected:
    SensorInputDlgTest() {
        FillDocument(m_doc);
        // The two names differing only by a suffix catch any matching that is not by whole name.
        m_doc.m_inputSubsystems.AddTail("Panel1");
        m_doc.m_inputSubsystems.AddTail("Panel10");
        // The setting belongs to m_doc; the tests keep only the pointer.
        m_setting = m_doc.AddSensorSetting();
    }

    /// Everything but the subsystems filled in so that OK can succeed.
    static void FillValidHead(QDialog& dialog) {
        // A sheet name, the default rim Roof with a first cell of 4, and one local point: the
        // fields OK checks besides the subsystems.
        Find<QLineEdit>(dialog, "sheetName").setText(QStringLiteral("LP1"));
        Choose(Find<QComboBox>(dialog, "defaultRim"), "Roof");
        Type(Find<QTableWidget>(dialog, "defaultRimGrid"), 0, 0, "4");
        Type(Find<QTableWidget>(dialog, "localPointGrid"), 0, 0, "1");
    }

    /// Moves `names` to the processing list and flags each as evaluation
    /// target through the lower controls.
    static void MakeEvalTargets(QDialog& dialog, std::initializer_list<const char*> names) {
        auto& unused = Find<QListWidget>(dialog, "unused");
        auto& processing = Find<QListWidget>(dialog, "processing");
        for (const char* name : names) {
            // Each name is moved into processing and then selected there, so the evalTarget box
            // applies to that name's entry.
            Select(unused, name);
            Find<QPushButton>(dialog, "toProcessing").click();
            Select(processing, name);
            Find<QCheckBox>(dialog, "evalTarget").setChecked(true);
        }
    }

    CTrovCheckerDoc m_doc;
    CTrovSensorSetting* m_setting = nullptr;
};

TEST_F(SensorInputDlgTest, FreshSettingListsEverySubsystemAsNotTakingPart) {
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);

    // The unused list is sorted, whatever order the document holds: Door, Floor, Roof, Dash,
    // Panel1, Panel10 show as Dash through Roof.
    EXPECT_EQ(Items(Find<QListWidget>(dialog, "unused")),
              V({"Dash", "Door", "Floor", "Panel1", "Panel10", "Roof"}));
    EXPECT_EQ(Find<QListWidget>(dialog, "processing").count(), 0);
    EXPECT_EQ(Find<QComboBox>(dialog, "target").currentText(), QStringLiteral("Cabin"));
    auto& points = Find<QTableWidget>(dialog, "localPointGrid");
    // The local-point grid has two rows, the shape LocalPointRowCount gives for any mode but 0,
    // and thirty columns; the use grid has three rows.
    EXPECT_EQ(points.rowCount(), 2);
    EXPECT_EQ(points.columnCount(), 30);
    EXPECT_EQ(points.verticalHeaderItem(0)->text(), QStringLiteral("LP"));
    EXPECT_EQ(Find<QTableWidget>(dialog, "useGrid").rowCount(), 3);
    EXPECT_EQ(Find<QComboBox>(dialog, "expNo").currentText(), QStringLiteral("1"));
}

TEST_F(SensorInputDlgTest, SwitchingTheLocalPointModeEmptiesTheGridUntilAPointIsEntered) {
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);
    FillValidHead(dialog);
    MakeEvalTargets(dialog, {"Door"});
    auto& mode = Find<QButtonGroup>(dialog, "localPointMode");
    auto& points = Find<QTableWidget>(dialog, "localPointGrid");

    // Choosing mode 0 reshapes the grid to three rows and empties it, so the accept below finds no
    // local points.
    Click(mode, 0);
    EXPECT_EQ(points.rowCount(), 3);
    EXPECT_EQ(points.verticalHeaderItem(2)->text(), QStringLiteral("使用"));
    EXPECT_TRUE(GetEntryText(points, 0, 0).IsEmpty());
    dialog.show();
    dialog.accept();
    // The refused accept leaves the shown dialog visible, and its only message is the one about
    // missing local points.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(MessagesShown(), std::vector<UINT>{IDS_SENSOR_NO_LOCAL_POINTS});

    Type(points, 0, 0, "2");
    Type(points, 1, 0, "3");
    Type(points, 2, 0, "o");
    // Column 29 is the last of the thirty.
    Type(points, 0, 29, "9");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The successful accept adds no message, so the count stays at the one from the refused
    // attempt.
    EXPECT_EQ(m_ui.m_messages.size(), 1u);
    EXPECT_EQ(m_setting->m_nLocalPointMode, 0);
    EXPECT_EQ(m_setting->m_localPoints[0][0], CString("2"));
    EXPECT_EQ(m_setting->m_localPoints[1][0], CString("3"));
    EXPECT_EQ(m_setting->m_localPoints[2][0], CString("o"));
    EXPECT_EQ(m_setting->m_localPoints[0][29], CString("9"));
    EXPECT_EQ(m_setting->m_strSheetName, CString("LP1"));
    EXPECT_EQ(m_setting->m_strDefaultRimSubsystem, CString("Roof"));
    EXPECT_EQ(m_setting->m_defaultRimTable[0], CString("4"));
}

TEST_F(SensorInputDlgTest, EvaluationTargetCountMustMatchTheMode) {
    struct Case {
        int mode;
        std::initializer_list<const char*> targets;
        bool accepted;
    };
    // Modes 0 and 2 need exactly one target and mode 1 needs two, so two targets fail in mode 0
    // and one target fails in mode 1.
    const Case cases[] = {
        {0, {"Roof", "Door"}, false}, {0, {"Door"}, true}, {1, {"Door"}, false},
        {1, {"Roof", "Door"}, true},  {2, {"Door"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh document and an empty message log for each case, so nothing from an earlier case
        // carries over.
        CTrovCheckerDoc doc;
        FillDocument(doc);
        CTrovSensorSetting* setting = doc.AddSensorSetting();
        setting->m_nLocalPointMode = c.mode;
        m_ui.m_messages.clear();
        CSensorInputDlg dialog(doc, *setting, nullptr, nullptr);
        FillValidHead(dialog);
        MakeEvalTargets(dialog, c.targets);
        dialog.show();
        dialog.accept();

        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(MessagesShown(), std::vector<UINT>{IDS_SENSOR_EVAL_TARGET_COUNT});
            continue;
        }
        // Targets follow the order of the setting's subsystems, not of the clicks.
        EXPECT_EQ(setting->m_strEvalTarget1, CString("Door"));
        // In mode 1, clicking Roof and then Door gives Target1 Door and Target2 Roof. In modes 0
        // and 2 Target2 is empty because AssignEvalTargets clears it first.
        EXPECT_EQ(setting->m_strEvalTarget2, CString(c.mode == 1 ? "Roof" : ""));
        EXPECT_TRUE(setting->FindSubsystem("Door")->m_bProcessing);
        // Floor was never moved into processing, so its flag stays false.
        EXPECT_FALSE(setting->FindSubsystem("Floor")->m_bProcessing);
    }
}

TEST_F(SensorInputDlgTest, EachFailureIsToldInItsOwnBoxInOrder) {
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);
    // The sheet name and local points are left out on purpose; a rim cell of 1 passes the rim
    // check.
    MakeEvalTargets(dialog, {"Door", "Roof"});
    Choose(Find<QComboBox>(dialog, "defaultRim"), "Roof");
    Type(Find<QTableWidget>(dialog, "defaultRimGrid"), 0, 0, "1");
    Find<QLineEdit>(dialog, "threshold").setText(QStringLiteral("0.5"));
    dialog.show();
    dialog.accept();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(MessagesShown(),
              (std::vector<UINT>{IDS_SENSOR_NO_SHEET_NAME, IDS_SENSOR_NO_LOCAL_POINTS}));
    // What passed is stored all the same.
    EXPECT_EQ(m_setting->m_dThreshold, 0.5);
    EXPECT_EQ(m_setting->m_strDefaultRimSubsystem, CString("Roof"));

    m_ui.m_messages.clear();
    // With a rim cell of 0 the rim check fails as well, and its message falls between the other
    // two.
    Type(Find<QTableWidget>(dialog, "defaultRimGrid"), 0, 0, "0");
    dialog.accept();
    EXPECT_EQ(MessagesShown(), (std::vector<UINT>{IDS_SENSOR_NO_SHEET_NAME, IDS_SENSOR_BAD_RIM,
                                                  IDS_SENSOR_NO_LOCAL_POINTS}));
}

TEST_F(SensorInputDlgTest, ASettingWithoutSubsystemsCannotBeConfirmed) {
    // A bare document: with nothing filled in, the rim and subsystem messages are the ones shown.
    CTrovCheckerDoc doc;
    CTrovSensorSetting* setting = doc.AddSensorSetting();
    CSensorInputDlg dialog(doc, *setting, nullptr, nullptr);
    Find<QLineEdit>(dialog, "sheetName").setText(QStringLiteral("LP1"));
    Type(Find<QTableWidget>(dialog, "localPointGrid"), 0, 0, "1");
    dialog.show();
    dialog.accept();
    EXPECT_EQ(MessagesShown(), (std::vector<UINT>{IDS_SENSOR_BAD_RIM, IDS_SENSOR_NO_SUBSYSTEMS}));
}

TEST_F(SensorInputDlgTest, LowerControlsBelongToTheSelectedProcessingSubsystem) {
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);
    auto& unused = Find<QListWidget>(dialog, "unused");
    auto& processing = Find<QListWidget>(dialog, "processing");
    for (const char* name : {"Door", "Floor"}) {
        Select(unused, name);
        Find<QPushButton>(dialog, "toProcessing").click();
    }
    auto& expNo = Find<QComboBox>(dialog, "expNo");
    auto& symmetry = Find<QButtonGroup>(dialog, "symmetry");
    auto& useGrid = Find<QTableWidget>(dialog, "useGrid");
    auto& rimGrid = Find<QTableWidget>(dialog, "rimGrid");

    // Door's values are read from the setting only after Floor has been selected, so they must
    // have reached Door's entry by the time the selection changes.
    Select(processing, "Door");
    Choose(expNo, "5");
    Click(Find<QButtonGroup>(dialog, "useMode"), 1);
    Click(symmetry, 1);
    // Symmetry 1 gives the use grid two rows.
    EXPECT_EQ(useGrid.rowCount(), 2);
    Type(useGrid, 0, 0, "7");
    Type(useGrid, 1, 0, "x");
    Click(Find<QButtonGroup>(dialog, "rimMode"), 1);
    Choose(Find<QComboBox>(dialog, "rimSubsystem"), "Roof");
    Type(rimGrid, 0, 2, "12");

    Select(processing, "Floor");
    const CSSSetting& door = *m_setting->FindSubsystem("Door");
    EXPECT_EQ(door.m_strExpNo, CString("5"));
    EXPECT_EQ(door.m_nUseMode, 1);
    EXPECT_EQ(door.m_nSymmetry, 1);
    EXPECT_EQ(door.m_lpTable[0][0], CString("7"));
    EXPECT_EQ(door.m_lpTable[1][0], CString("x"));
    EXPECT_EQ(door.m_nRimMode, 1);
    EXPECT_EQ(door.m_strRimSubsystem, CString("Roof"));
    EXPECT_EQ(door.m_rimTable[2], CString("12"));
    // Floor's own, untouched entry is shown now.
    EXPECT_EQ(expNo.currentText(), QStringLiteral("1"));
    EXPECT_EQ(symmetry.checkedId(), 1);
    EXPECT_TRUE(GetEntryText(useGrid, 0, 0).IsEmpty());
    EXPECT_TRUE(GetEntryText(rimGrid, 0, 2).IsEmpty());

    Select(processing, "Door");
    EXPECT_EQ(expNo.currentText(), QStringLiteral("5"));
    EXPECT_EQ(GetEntryText(useGrid, 1, 0), CString("x"));
    EXPECT_EQ(GetEntryText(rimGrid, 0, 2), CString("12"));

    // Moving the shown entry out keeps what was set for it.
    Choose(expNo, "9");
    Find<QPushButton>(dialog, "fromProcessing").click();
    dialog.reject();
    EXPECT_EQ(door.m_strExpNo, CString("9"));
}

TEST_F(SensorInputDlgTest, AfterMovingOutTheLowerControlsShowTheHighlightedSubsystem) {
    // The user's path: edit FloorFront's neighbours, remove FloorFront with
    // "←", set an experiment number, then look at another and come back.
    m_doc.m_inputSubsystems = testsupport::ListOf({"Dash", "FloorFront", "FloorRear"});
    m_setting = m_doc.AddSensorSetting();
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);
    auto& unused = Find<QListWidget>(dialog, "unused");
    auto& processing = Find<QListWidget>(dialog, "processing");
    for (const char* name : {"Dash", "FloorFront", "FloorRear"}) {
        Select(unused, name);
        Find<QPushButton>(dialog, "toProcessing").click();
    }
    auto& expNo = Find<QComboBox>(dialog, "expNo");
    Select(processing, "FloorFront");
    Find<QPushButton>(dialog, "fromProcessing").click();

    // Which row stays highlighted after the removal is not fixed by the test; it reads the
    // highlighted row and follows it.
    ASSERT_EQ(processing.selectedItems().size(), 1);
    const QString highlighted = processing.selectedItems().front()->text();
    Choose(expNo, "3");
    Select(processing, "Dash");
    Select(processing, highlighted.toUtf8().constData());

    EXPECT_EQ(expNo.currentText(), QStringLiteral("3")) << highlighted.toStdString();
    EXPECT_EQ(m_setting->FindSubsystem(FromQString(highlighted))->m_strExpNo, CString("3"));
    // FloorFront, already out when 3 was chosen, keeps the default of 1.
    EXPECT_EQ(m_setting->FindSubsystem("FloorFront")->m_strExpNo, CString("1"));
}

TEST_F(SensorInputDlgTest, ClickingTheSymmetryAlreadyChosenKeepsTheGrids) {
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);
    auto& unused = Find<QListWidget>(dialog, "unused");
    Select(unused, "Door");
    Find<QPushButton>(dialog, "toProcessing").click();
    Select(Find<QListWidget>(dialog, "processing"), "Door");
    auto& points = Find<QTableWidget>(dialog, "localPointGrid");
    auto& useGrid = Find<QTableWidget>(dialog, "useGrid");
    Type(points, 0, 0, "4");
    Type(useGrid, 0, 0, "5");

    auto& mode = Find<QButtonGroup>(dialog, "localPointMode");
    auto& symmetry = Find<QButtonGroup>(dialog, "symmetry");
    Click(mode, mode.checkedId()); // the option already chosen
    Click(symmetry, symmetry.checkedId());
    EXPECT_EQ(GetEntryText(points, 0, 0), CString("4"));
    EXPECT_EQ(GetEntryText(useGrid, 0, 0), CString("5"));

    // Taking 1 minus the checked id switches between options 0 and 1.
    Click(mode, 1 - mode.checkedId()); // a change empties
    EXPECT_TRUE(GetEntryText(points, 0, 0).IsEmpty());
    Click(symmetry, 1 - symmetry.checkedId());
    EXPECT_TRUE(GetEntryText(useGrid, 0, 0).IsEmpty());
}

TEST_F(SensorInputDlgTest, ChoosingADefaultRimMovesItAndItsStructuresByWholeName) {
    FakeRimPartners partners;
    CSensorInputDlg dialog(m_doc, *m_setting, &partners, nullptr);
    auto& unused = Find<QListWidget>(dialog, "unused");
    auto& processing = Find<QListWidget>(dialog, "processing");
    Select(unused, "Panel1");
    Find<QPushButton>(dialog, "toProcessing").click();

    auto& rim = Find<QComboBox>(dialog, "defaultRim");
    Choose(rim, "Floor");
    // setCurrentIndex does not emit activated, so the test emits it itself, as a user's pick
    // would.
    emit rim.activated(rim.currentIndex());

    EXPECT_EQ(partners.asked, V({"Floor"}));
    // Floor and its partners Door and Panel1 end in processing, and Panel1, already there, is not
    // listed twice.
    EXPECT_EQ(Items(processing), V({"Door", "Floor", "Panel1"}));
    // "Panel1" was there already; its longer namesake must stay out.
    EXPECT_EQ(Items(unused), V({"Dash", "Panel10", "Roof"}));

    // When the lookup throws, the rim itself still moves, and the exception's text is the single
    // message shown.
    partners.fail = true;
    Choose(rim, "Roof");
    emit rim.activated(rim.currentIndex());
    EXPECT_EQ(Items(processing), V({"Door", "Floor", "Panel1", "Roof"}));
    ASSERT_EQ(m_ui.m_messages.size(), 1u);
    EXPECT_EQ(m_ui.m_messages[0].text, CString("RAVOSys_COM:DAQData"));
}

} // namespace

namespace {

TEST_F(SensorInputDlgTest, EveryGridShowsTwoDigitEntriesWhole) {
    CSensorInputDlg dialog(m_doc, *m_setting, nullptr, nullptr);
    dialog.show();
    for (const char* name : {"defaultRimGrid", "localPointGrid", "useGrid", "rimGrid"}) {
        auto& grid = Find<QTableWidget>(dialog, name);
        // Writing 30 into the last column tests both the cell width and the right edge of every
        // grid.
        Type(grid, 0, 29, "30");
        const QRect cell = grid.visualItemRect(grid.item(0, 29));
        // The item view's text rectangle: the cell less the focus margins.
        const int margin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        EXPECT_GE(cell.width() - 2 * margin, grid.fontMetrics().horizontalAdvance("30")) << name;
        // The whole grid is on show: its last column is not scrolled away.
        EXPECT_LE(cell.right(), grid.viewport()->width()) << name;
    }
}

} // namespace
