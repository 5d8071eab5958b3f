#pragma once
// The list of sensor-placement runs: add, edit and delete settings, and the
// result workbook of the sensor-placement check.
#include <functional>
#include <memory>

#include <QDialog>

#include "checker/dialogs/Export.h"

class CTrovCheckerCore;
class CTrovCheckerDoc;
class CTrovSensorSetting;
class CTrovSensorSettingG;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// Modal dialog 138, "構造入力センサー配置チェッカー設定一覧", over the
/// document's `CTrovSensorSettingG`. Each setting is edited in dialog 136
/// (CSensorInputDlg); settings are numbered " 1", " 2", ... and renumbered
/// in list order after a delete.
///
/// The dialog works on the document's group directly and keeps a deep copy
/// taken when it opened: Cancel (or closing the window) puts the copy back
/// into the document, so everything changed in the dialog, settings added,
/// edited or deleted included, is undone; the group object is then a new
/// one. OK needs at least one setting and a result path, sets the group's
/// step to 1 and drops the copy.
class CHECKER_DIALOGS_API CSensorSettingListDlg : public QDialog {
public:
    /// Edits one setting modally with `parent` as the owner; true when the
    /// user confirmed it.
    using SettingEditor = std::function<bool(CTrovSensorSetting& setting, QWidget* parent)>;

    /// `doc` and `core` must outlive the dialog; `core` reaches the host for
    /// the rim-excitation lookups of dialog 136.
    CSensorSettingListDlg(CTrovCheckerDoc& doc, CTrovCheckerCore& core, QWidget* parent);
    ~CSensorSettingListDlg() override;

    /// Replaces dialog 136 as the editor of single settings (tests, tools).
    void SetSettingEditor(SettingEditor editor) { m_editor = std::move(editor); }

    /// Sorts the group's settings by name and shows one row per setting:
    /// number, first and second evaluation target.
    void RefreshSettingList();

    /// The commands of the buttons.
    void AddSetting();
    void EditSetting();
    void DeleteSetting();

    void accept() override;
    void reject() override;

private:
    void BuildControls();
    void Browse();
    bool Edit(CTrovSensorSetting& setting);
    CTrovSensorSettingG& Group() const;
    CTrovSensorSetting* SelectedSetting() const;

    CTrovCheckerDoc& m_doc;
    CTrovCheckerCore& m_core;
    SettingEditor m_editor;
    /// The group as it was when the dialog opened; null once confirmed.
    std::unique_ptr<CTrovSensorSettingG> m_pBackup;

    QLineEdit* m_pProjectPath = nullptr;
    QTreeWidget* m_pList = nullptr;
    QLineEdit* m_pOutputFile = nullptr;
};
