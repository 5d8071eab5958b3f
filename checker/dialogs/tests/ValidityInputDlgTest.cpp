/*
 * Tests CValidityInputDlg on a document whose stored Rear, Center and Front lists differ from what
 * the fixture's host provides. The dialog shows as Front the subsystems that are in neither Rear
 * nor Center, and its arrow buttons move names between the three lists. On OK it stores the lists,
 * the band range and the thresholds. A missing result path keeps the dialog open but still stores
 * the rest.
 */
#include "checker/dialogs/ValidityInputDlg.h"

#include <QPushButton>

#include "checker/dialogs/tests/DialogFixture.h"

namespace {

class ValidityInputDlgTest : public DialogTest {
protected:
    // The dialog drops the stored Front entry "Stale", and "Gone" is a Rear name the host no
    // longer lists.
    ValidityInputDlgTest() {
        FillDocument(m_doc);
        m_setting.m_rearList = testsupport::ListOf({"Roof", "Gone"});
        m_setting.m_centerList = testsupport::ListOf({"Dash"});
        m_setting.m_frontList = testsupport::ListOf({"Stale"});
    }

    CTrovCheckerDoc m_doc;
    // Bound once m_doc is constructed, by declaration order.
    CTrovValidationSetting& m_setting = m_doc.GetValidationSetting();
};

TEST_F(ValidityInputDlgTest, ShowsFrontAsTheSubsystemsNotInRearOrCenter) {
    CValidityInputDlg dialog(m_doc, nullptr);

    EXPECT_EQ(Items(Find<QListWidget>(dialog, "front")), V({"Door", "Floor"}));
    // A name the host no longer lists stays where the user put it.
    EXPECT_EQ(Items(Find<QListWidget>(dialog, "rear")), V({"Gone", "Roof"}));
    EXPECT_EQ(Items(Find<QListWidget>(dialog, "center")), V({"Dash"}));
    // The combos show band labels with their leading blanks.
    EXPECT_EQ(Find<QComboBox>(dialog, "upperFreq").currentText(), QStringLiteral(" 1000"));
    EXPECT_EQ(Find<QComboBox>(dialog, "lowerFreq").currentText(), QStringLiteral("  100"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "diffThreshold").text(), QStringLiteral("-3"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "expERThreshold").text(), QStringLiteral("-5"));
}

TEST_F(ValidityInputDlgTest, OkStoresTheGroupsRangeAndThresholdsAndConfirmsTheStep) {
    {
        // The dialog lives in a block, so the checks below read the document after the dialog is
        // destroyed.
        CValidityInputDlg dialog(m_doc, nullptr);
        auto& front = Find<QListWidget>(dialog, "front");
        auto& center = Find<QListWidget>(dialog, "center");
        // Without a selection the arrows do nothing.
        Find<QPushButton>(dialog, "frontToRear").click();
        Find<QPushButton>(dialog, "centerToFront").click();
        EXPECT_EQ(front.count(), 2);
        EXPECT_EQ(center.count(), 1);

        Select(front, "Door");
        Find<QPushButton>(dialog, "frontToRear").click();
        Select(center, "Dash");
        Find<QPushButton>(dialog, "centerToFront").click();
        Select(front, "Floor");
        Find<QPushButton>(dialog, "frontToCenter").click();
        Find<QLineEdit>(dialog, "outputFile").setText(QStringLiteral("/out/結果.xlsx"));
        Choose(Find<QComboBox>(dialog, "lowerFreq"), "  125");
        // Lower and upper may name the same band.
        Choose(Find<QComboBox>(dialog, "upperFreq"), "  125");
        // Text that does not parse is stored as 0.
        Find<QLineEdit>(dialog, "diffThreshold").setText(QStringLiteral("abc"));
        Find<QLineEdit>(dialog, "expERThreshold").setText(QStringLiteral("-7.5"));
        dialog.show();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Items(m_setting.m_frontList), V({"Dash"}));
    // Door joins Rear in name order, not at the end.
    EXPECT_EQ(Items(m_setting.m_rearList), V({"Door", "Gone", "Roof"}));
    EXPECT_EQ(Items(m_setting.m_centerList), V({"Floor"}));
    // Band labels are stored without their leading blanks.
    EXPECT_EQ(m_setting.m_strLowerFreq, CString("125"));
    EXPECT_EQ(m_setting.m_strUpperFreq, CString("125"));
    EXPECT_EQ(m_setting.m_dDiffThreshold, 0.0);
    EXPECT_EQ(m_setting.m_dExpERThreshold, -7.5);
    EXPECT_EQ(m_setting.m_strOutputFile, CString("/out/結果.xlsx"));
    EXPECT_EQ(m_setting.m_nState, kTrovStateConfirmed);
    EXPECT_TRUE(m_ui.m_messages.empty());

    CValidityInputDlg reopened(m_doc, nullptr);
    EXPECT_EQ(Items(Find<QListWidget>(reopened, "front")), V({"Dash"}));
    EXPECT_EQ(Items(Find<QListWidget>(reopened, "rear")), V({"Door", "Gone", "Roof"}));
    EXPECT_EQ(Items(Find<QListWidget>(reopened, "center")), V({"Floor"}));
    EXPECT_EQ(Find<QComboBox>(reopened, "lowerFreq").currentText(), QStringLiteral("  125"));
    // The stored 0 is shown as "0", not as the "abc" typed before.
    EXPECT_EQ(Find<QLineEdit>(reopened, "diffThreshold").text(), QStringLiteral("0"));
}

TEST_F(ValidityInputDlgTest, EmptyResultPathKeepsTheDialogOpenButStoresTheRest) {
    m_setting.m_strOutputFile = "/out/old.xlsx";
    CValidityInputDlg dialog(m_doc, nullptr);
    Find<QLineEdit>(dialog, "outputFile").clear();
    Find<QLineEdit>(dialog, "expERThreshold").setText(QStringLiteral("2"));
    dialog.show();
    dialog.accept();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(MessagesShown(), std::vector<UINT>{IDS_RESULT_FILE_MISSING});
    // The step is not confirmed, and the old path stays because the new one was empty.
    EXPECT_EQ(m_setting.m_nState, kTrovStateNothing);
    EXPECT_EQ(m_setting.m_strOutputFile, CString("/out/old.xlsx"));
    // The threshold and the lists were stored despite the failed OK.
    EXPECT_EQ(m_setting.m_dExpERThreshold, 2.0);
    EXPECT_EQ(Items(m_setting.m_frontList), V({"Door", "Floor"}));

    dialog.reject();
    // Cancel does not take back what the failed OK stored.
    EXPECT_EQ(m_setting.m_dExpERThreshold, 2.0);
}

} // namespace
