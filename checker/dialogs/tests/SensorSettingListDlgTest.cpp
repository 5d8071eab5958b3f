/*
 * Drives CSensorSettingListDlg on a core's document through its buttons and its "settings" tree.
 * The per-setting editor is replaced by a lambda that counts its calls, writes a mark and then
 * confirms or cancels. The tests check that rows are numbered and renumbered after a delete, and
 * that a cancelled add or edit leaves the group as it was. They also check that OK needs at least
 * one setting and a result path, and that Cancel restores the exact settings, compared as JSON,
 * even after a failed OK.
 */
#include "checker/dialogs/SensorSettingListDlg.h"

#include <QPushButton>
#include <QTreeWidget>

#include "checker/core/TrovCheckerCore.h"
#include "checker/dialogs/tests/DialogFixture.h"
#include "checker/document/TrovSettingsJson.h"

namespace {

class SensorSettingListDlgTest : public DialogTest {
protected:
    // The body runs after m_core and the m_doc reference are initialized, so it fills the core's
    // own document.
    SensorSettingListDlgTest() { FillDocument(m_doc); }

    /// Dialog 136 stood in for: confirms or cancels as told, after marking
    /// the setting so that the list shows which one it was.
    void Answer(CSensorSettingListDlg& dialog, bool confirm, const char* mark) {
        // Each call replaces the editor, so the latest Answer governs the next add or edit; `mark`
        // must outlive the dialog's use of it, as string literals do.
        dialog.SetSettingEditor([this, confirm, mark](CTrovSensorSetting& setting, QWidget*) {
            ++m_edits;
            setting.m_strEvalTarget1 = mark;
            setting.m_strSheetName = mark;
            // Changing a subsystem as well means a cancel must undo more than the setting's own
            // fields; this assumes the setting has at least one subsystem.
            setting.GetSubsystem(0)->m_strExpNo = "30";
            return confirm;
        });
    }

    static std::vector<CString> Rows(QDialog& dialog, int column) {
        auto& list = Find<QTreeWidget>(dialog, "settings");
        std::vector<CString> rows;
        rows.reserve(std::size_t(list.topLevelItemCount()));
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            rows.push_back(FromQString(list.topLevelItem(i)->text(column)));
        return rows;
    }

    static void SelectRow(QDialog& dialog, int row) {
        auto& list = Find<QTreeWidget>(dialog, "settings");
        list.setCurrentItem(list.topLevelItem(row));
    }

    CTrovSensorSettingG& Group() { return m_doc.GetSensorSettings(); }

    CTrovCheckerCore m_core;
    // Declared after m_core, so the core exists when the reference is bound.
    CTrovCheckerDoc& m_doc = m_core.GetDocument();
    // Counts editor calls whether they confirmed or cancelled.
    int m_edits = 0;
};

TEST_F(SensorSettingListDlgTest, AddsNumberedSettingsAndRenumbersAfterADelete) {
    CSensorSettingListDlg dialog(m_doc, m_core, nullptr);
    for (const char* mark : {"A", "B", "C"}) {
        Answer(dialog, true, mark);
        Find<QPushButton>(dialog, "add").click();
    }
    EXPECT_EQ(Rows(dialog, 0), V({" 1", " 2", " 3"}));
    EXPECT_EQ(Rows(dialog, 1), V({"A", "B", "C"}));
    // The test expects four subsystems in a new setting, one per candidate of the fixture's
    // document.
    EXPECT_EQ(Group().GetSetting(0)->GetSubsystemCount(), 4);

    SelectRow(dialog, 1);
    Find<QPushButton>(dialog, "delete").click();
    EXPECT_EQ(Rows(dialog, 0), V({" 1", " 2"}));
    EXPECT_EQ(Rows(dialog, 1), V({"A", "C"}));
    // The former third setting keeps its mark C but now carries the name " 2".
    EXPECT_EQ(Group().GetSetting(1)->GetName(), CString(" 2"));

    // Delete without a selection deletes nothing.
    Find<QTreeWidget>(dialog, "settings").clearSelection();
    // clearSelection leaves the current item in place, so this shows that Delete goes by the
    // selection.
    Find<QPushButton>(dialog, "delete").click();
    EXPECT_EQ(Group().GetChildCount(), 2);
}

TEST_F(SensorSettingListDlgTest, CancelledAddLeavesTheListAsItWas) {
    CSensorSettingListDlg dialog(m_doc, m_core, nullptr);
    Answer(dialog, true, "A");
    Find<QPushButton>(dialog, "add").click();
    Answer(dialog, false, "B");
    Find<QPushButton>(dialog, "add").click();

    // Both adds reached the editor, but only the confirmed one stays in the group.
    EXPECT_EQ(m_edits, 2);
    ASSERT_EQ(Group().GetChildCount(), 1);
    EXPECT_EQ(Rows(dialog, 1), V({"A"}));
}

TEST_F(SensorSettingListDlgTest, CancelledEditRestoresTheSettingInNameOrder) {
    m_doc.AddSensorSetting()->m_strEvalTarget1 = "A";
    m_doc.AddSensorSetting()->m_strEvalTarget1 = "B";
    const std::string before = TrovSettingsToJson(m_doc);
    CSensorSettingListDlg dialog(m_doc, m_core, nullptr);

    Answer(dialog, false, "X");
    SelectRow(dialog, 0);
    Find<QPushButton>(dialog, "edit").click();
    EXPECT_EQ(m_edits, 1);
    // The snapshot matches, and the restored setting is again the group's first child, named " 1".
    EXPECT_EQ(TrovSettingsToJson(m_doc), before);
    EXPECT_EQ(Group().GetSetting(0)->GetName(), CString(" 1"));
    EXPECT_EQ(Group().GetSetting(0)->GetParent(), &Group());

    dialog.RefreshSettingList();
    SelectRow(dialog, 0);
    Find<QPushButton>(dialog, "delete").click();
    // After the first setting is deleted, B moves up and is renumbered " 1".
    EXPECT_EQ(Rows(dialog, 0), V({" 1"}));
    EXPECT_EQ(Rows(dialog, 1), V({"B"}));

    Answer(dialog, true, "Y");
    SelectRow(dialog, 0);
    Find<QPushButton>(dialog, "edit").click();
    EXPECT_EQ(Rows(dialog, 1), V({"Y"}));
}

TEST_F(SensorSettingListDlgTest, EditWithoutASelectionAddsASetting) {
    m_doc.AddSensorSetting();
    CSensorSettingListDlg dialog(m_doc, m_core, nullptr);
    Answer(dialog, true, "New");
    Find<QPushButton>(dialog, "edit").click();
    EXPECT_EQ(Rows(dialog, 0), V({" 1", " 2"}));
    // The existing setting shows an empty column 1 because it was never edited.
    EXPECT_EQ(Rows(dialog, 1), V({"", "New"}));
}

TEST_F(SensorSettingListDlgTest, OkNeedsASettingAndAResultPath) {
    CSensorSettingListDlg dialog(m_doc, m_core, nullptr);
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    // Both problems are reported in this order in one attempt, and the dialog stays open.
    EXPECT_EQ(MessagesShown(), (std::vector<UINT>{IDS_SENSOR_LIST_EMPTY, IDS_RESULT_FILE_MISSING}));
    EXPECT_EQ(Group().m_nState, kTrovStateNothing);

    Answer(dialog, true, "A");
    Find<QPushButton>(dialog, "add").click();
    Find<QLineEdit>(dialog, "outputFile").setText(QStringLiteral("/out/sensor.xlsx"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Group().m_strOutputFile, CString("/out/sensor.xlsx"));
    EXPECT_EQ(Group().m_nState, kTrovStateConfirmed);
    EXPECT_EQ(Group().GetChildCount(), 1);
}

TEST_F(SensorSettingListDlgTest, CancelRestoresTheSettingsExactly) {
    Group().m_strOutputFile = "/out/before.xlsx";
    Group().m_nState = kTrovStateComputed;
    m_doc.AddSensorSetting()->m_strSheetName = "one";
    // Setting a cell deep in a subsystem's table makes the JSON comparison cover table contents.
    m_doc.AddSensorSetting()->GetSubsystem(2)->m_lpTable[2][29] = "used";
    const std::string before = TrovSettingsToJson(m_doc);

    CSensorSettingListDlg dialog(m_doc, m_core, nullptr);
    EXPECT_EQ(Find<QLineEdit>(dialog, "projectPath").text(), QStringLiteral("/models/car.rvp"));
    Answer(dialog, true, "edited");
    SelectRow(dialog, 1);
    Find<QPushButton>(dialog, "edit").click();
    Find<QPushButton>(dialog, "add").click();
    SelectRow(dialog, 0);
    Find<QPushButton>(dialog, "delete").click();
    // A failed OK stores the path and keeps the dialog open...
    Find<QLineEdit>(dialog, "outputFile").setText(QStringLiteral("/out/typed.xlsx"));
    // Emptying the group directly makes the next OK fail on the empty list, while the typed path
    // is valid.
    Group().RemoveAll(TRUE);
    dialog.show();
    dialog.accept();
    EXPECT_EQ(Group().m_strOutputFile, CString("/out/typed.xlsx"));
    // ...and Cancel takes all of it back.
    dialog.reject();

    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(TrovSettingsToJson(m_doc), before);
    EXPECT_EQ(Group().GetChildCount(), 2);
    // The restored setting is linked to the group again.
    EXPECT_EQ(Group().GetSetting(1)->GetParent(), &Group());
}

} // namespace
