#pragma once
// The validity check's input settings: result workbook, band range, the two
// thresholds and the split of the model's subsystems into Front, Rear and
// Center.
#include <QDialog>

#include "checker/dialogs/Export.h"

class CTrovCheckerDoc;
class CTrovValidationSetting;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

/// Modal dialog 142, "構造入力妥当性チェッカー入力設定". Edits the document's
/// `CTrovValidationSetting` in place: OK stores every field; with an empty
/// result path it keeps the dialog open (telling the user) and the other
/// fields stay stored. Cancel stores nothing more.
///
/// Front shows the document's input subsystems minus those in Rear or
/// Center, whatever the record's Front list held; Rear and Center show the
/// record's lists, also names the host no longer lists.
class CHECKER_DIALOGS_API CValidityInputDlg : public QDialog {
public:
    /// `doc` must outlive the dialog.
    CValidityInputDlg(CTrovCheckerDoc& doc, QWidget* parent);
    ~CValidityInputDlg() override;

    /// The OK button: stores the controls and closes when a result path is
    /// given.
    void accept() override;

    /// True once an OK stored the controls into the record, also an OK that
    /// failed and stayed open: Cancel does not take those stores back.
    bool HasStored() const { return m_bStored; }

private:
    bool m_bStored = false;
    void BuildControls();
    void LoadRecord();
    void StoreRecord();
    void Browse();

    CTrovCheckerDoc& m_doc;
    CTrovValidationSetting& m_setting;

    QLineEdit* m_pOutputFile = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QComboBox* m_pLowerFreq = nullptr;
    QComboBox* m_pUpperFreq = nullptr;
    QLineEdit* m_pDiffThreshold = nullptr;
    QLineEdit* m_pExpERThreshold = nullptr;
    QListWidget* m_pFront = nullptr;
    QListWidget* m_pRear = nullptr;
    QListWidget* m_pCenter = nullptr;
};
