#pragma once
// One sensor-placement run's input settings: sheet name, target, band range,
// threshold, default rim excitation, evaluation local points, and per
// subsystem whether it takes part and how.
#include <QDialog>

#include "checker/dialogs/Export.h"
#include "platform/core/CString.h"

class CSSSetting;
class CTrovCheckerDoc;
class CTrovSensorSetting;
class IRimPartners;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;

/// Failures of the OK button, each told in its own message box in this order.
enum SensorInputFailure : unsigned {
    kSensorNoSheetName = 1,     ///< 61452
    kSensorBadRim = 2,          ///< 61453
    kSensorNoLocalPoints = 4,   ///< 61454
    kSensorEvalTargetCount = 8, ///< 61455
    kSensorNoSubsystems = 16,   ///< 61456
};

/// Modal dialog 136, "構造入力センサー配置チェッカー入力設定", for one
/// `CTrovSensorSetting` of the document's group. Edits the record and its
/// subsystem entries in place: the lower controls (evaluation target,
/// experiment number, point use, rim excitation) show the entry of the
/// processing subsystem last selected and are stored into it when another
/// is selected and on OK. A failed OK tells the user, keeps the dialog open
/// and leaves what it stored in the record; Cancel stores nothing more, so
/// the caller undoes earlier stores from its own copy.
class CHECKER_DIALOGS_API CSensorInputDlg : public QDialog {
public:
    /// `doc` and `setting` must outlive the dialog. `partners` (not owned,
    /// may be null) names the structures measured with a chosen default rim
    /// subsystem; without it only the subsystem itself moves to the
    /// processing list.
    CSensorInputDlg(CTrovCheckerDoc& doc, CTrovSensorSetting& setting, IRimPartners* partners,
                    QWidget* parent);
    ~CSensorInputDlg() override;

    /// The OK button: stores the controls, closes without failures.
    void accept() override;

    /// The failures of the last OK (SensorInputFailure bits), 0 before.
    unsigned GetLastFailures() const { return m_nLastFailures; }

private:
    void BuildControls();
    void LoadRecord();
    void OnProcessingSelectionChanged();
    void OnDefaultRimChosen();
    /// After a move: stores the entry shown and shows the highlighted one.
    void FollowProcessingHighlight();
    void StoreEntry(CSSSetting& entry) const;
    void LoadEntry(const CSSSetting& entry);
    void SetUseTableLayout(int symmetry);
    CSSSetting* CurrentEntry() const;

    CTrovCheckerDoc& m_doc;
    CTrovSensorSetting& m_setting;
    IRimPartners* m_pPartners;
    /// The processing subsystem whose entry the lower controls show.
    CString m_strCurrentEntry;
    unsigned m_nLastFailures = 0;
    /// Set while an entry's values are put into the controls.
    bool m_bLoadingEntry = false;

    QLineEdit* m_pSheetName = nullptr;
    QComboBox* m_pTarget = nullptr;
    QComboBox* m_pLowerFreq = nullptr;
    QComboBox* m_pUpperFreq = nullptr;
    QLineEdit* m_pThreshold = nullptr;
    QComboBox* m_pDefaultRim = nullptr;
    QTableWidget* m_pDefaultRimGrid = nullptr;
    QButtonGroup* m_pLocalPointMode = nullptr;
    QTableWidget* m_pLocalPointGrid = nullptr;
    QListWidget* m_pUnused = nullptr;
    QListWidget* m_pProcessing = nullptr;
    QCheckBox* m_pEvalTarget = nullptr;
    QComboBox* m_pExpNo = nullptr;
    QButtonGroup* m_pUseMode = nullptr;
    QButtonGroup* m_pSymmetry = nullptr;
    QTableWidget* m_pUseGrid = nullptr;
    QButtonGroup* m_pRimMode = nullptr;
    QComboBox* m_pRimSubsystem = nullptr;
    QTableWidget* m_pRimGrid = nullptr;
};
