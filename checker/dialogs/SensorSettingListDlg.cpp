/*
 * Lists the document's sensor-placement settings and lets the user add, edit and delete them and
 * choose the result workbook, working on the document's group in place. A deep copy of the group
 * is taken at construction. Reject hands that copy back to the document. Accept drops it, but only
 * once the group has at least one setting and an output path. Single settings are edited through
 * the replaceable m_editor, by default CSensorInputDlg with host rim partners. Rows are kept in
 * name order, so a row index maps to a setting name by SensorSettingName(row + 1).
 */
#include "checker/dialogs/SensorSettingListDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "checker/dialogs/DialogWidgets.h"
#include "checker/dialogs/EntryGrid.h"
#include "checker/dialogs/IconButtonFactory.h"
#include "checker/dialogs/RimPartners.h"
#include "checker/dialogs/SensorInputDlg.h"
#include "checker/dialogs/SettingsRules.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/resources/CheckerStrings.h"
#include "platform/qt/Translations.h"
#include "platform/ui/UiServices.h"

CSensorSettingListDlg::CSensorSettingListDlg(CTrovCheckerDoc& doc, CTrovCheckerCore& core,
                                             QWidget* parent)
    : QDialog(parent), m_doc(doc), m_core(core) {
    setWindowTitle(AfxTr("構造入力センサー配置チェッカー設定一覧"));
    // Taken before any control can change the group, so that Cancel restores the state at opening.
    m_pBackup.reset(static_cast<CTrovSensorSettingG*>(Group().Duplicate(nullptr)));
    // A fresh CHostRimPartners is built for each edit and lives only for that modal run.
    m_editor = [this](CTrovSensorSetting& setting, QWidget* owner) {
        CHostRimPartners partners(m_core, m_doc);
        CSensorInputDlg dialog(m_doc, setting, &partners, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    BuildControls();
    RefreshSettingList();
}

CSensorSettingListDlg::~CSensorSettingListDlg() = default;

// Looked up on each call rather than held, because reject replaces the document's group with the
// backup and a stored reference could still point at the replaced group.
CTrovSensorSettingG& CSensorSettingListDlg::Group() const {
    return m_doc.GetSensorSettings();
}

void CSensorSettingListDlg::BuildControls() {
    QPushButton* add = CreateIconButton(IDI_SETTING_ADD, "追加", this);
    add->setObjectName(QStringLiteral("add"));
    QPushButton* edit = CreateIconButton(IDI_SETTING_EDIT, "編集", this);
    edit->setObjectName(QStringLiteral("edit"));
    QPushButton* remove = CreateIconButton(IDI_SETTING_DELETE, "削除", this);
    remove->setObjectName(QStringLiteral("delete"));
    QPushButton* browse = CreateIconButton(IDI_BROWSE, "参照", this);
    browse->setObjectName(QStringLiteral("browse"));
    // Without this, pressing Enter while a command button has focus would fire that button instead
    // of the dialog's default OK.
    for (QPushButton* button : {add, edit, remove, browse})
        button->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { AddSetting(); });
    connect(edit, &QPushButton::clicked, this, [this] { EditSetting(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSetting(); });
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });

    m_pProjectPath = new QLineEdit(ToQString(m_doc.m_strProjectPath), this);
    m_pProjectPath->setObjectName(QStringLiteral("projectPath"));
    m_pProjectPath->setReadOnly(true);

    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QStringLiteral("settings"));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setHeaderLabels({QStringLiteral("No"), AfxTr("評価対象1"), AfxTr("評価対象2")});
    m_pList->setColumnWidth(0, 30);
    m_pList->setColumnWidth(1, 100);
    m_pList->setColumnWidth(2, 100);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { EditSetting(); });

    m_pOutputFile = new QLineEdit(ToQString(Group().m_strOutputFile), this);
    m_pOutputFile->setObjectName(QStringLiteral("outputFile"));
    m_pOutputFile->setMinimumWidth(280);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addSpacing(12);
    buttons->addWidget(m_pProjectPath, 1);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(AfxTr("結果出力ファイル"), this));
    fileRow->addWidget(m_pOutputFile, 1);
    fileRow->addWidget(browse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_pList, 1);
    layout->addLayout(fileRow);
    layout->addWidget(CreateOkCancel(*this));
}

void CSensorSettingListDlg::RefreshSettingList() {
    CTrovSensorSettingG& group = Group();
    // Sorting first makes row i show child i, which SelectedSetting relies on.
    group.SortByName();
    m_pList->clear();
    for (int i = 0; i < group.GetChildCount(); ++i) {
        const CTrovSensorSetting* setting = group.GetSetting(i);
        auto* row = new QTreeWidgetItem(m_pList);
        row->setText(0, ToQString(setting->GetName()));
        row->setText(1, ToQString(setting->m_strEvalTarget1));
        row->setText(2, ToQString(setting->m_strEvalTarget2));
    }
}

bool CSensorSettingListDlg::Edit(CTrovSensorSetting& setting) {
    // False when no editor is set, so callers treat it as a cancel.
    return m_editor && m_editor(setting, this);
}

CTrovSensorSetting* CSensorSettingListDlg::SelectedSetting() const {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int row = m_pList->indexOfTopLevelItem(selected.front());
    // Goes by name, not index: row 0 asks for SensorSettingName(1). This matches only while names
    // are consecutive in list order, which DeleteSetting's renumbering keeps.
    return FindSensorSetting(Group(), SensorSettingName(row + 1));
}

void CSensorSettingListDlg::AddSetting() {
    CTrovSensorSetting* setting = m_doc.AddSensorSetting();
    // The new setting is already in the group. On cancel it is removed again, and the list needs
    // no update because it was never refreshed with it.
    if (Edit(*setting)) {
        RefreshSettingList();
        return;
    }
    Group().DeleteChild(setting, TRUE);
}

void CSensorSettingListDlg::EditSetting() {
    // With no row selected, Edit acts as Add.
    if (m_pList->selectedItems().isEmpty()) {
        AddSetting();
        return;
    }
    CTrovSensorSetting* setting = SelectedSetting();
    if (!setting)
        return;
    // The input dialog stores into the record as it goes, so this copy is the only way back after
    // a cancel.
    std::unique_ptr<CTrovSensorSetting> copy(
        static_cast<CTrovSensorSetting*>(setting->Duplicate(nullptr)));
    if (Edit(*setting)) {
        RefreshSettingList();
        return;
    }
    CTrovSensorSettingG& group = Group();
    // Swaps the edited record for the copy. Sorting then puts the copy back at its row, whose text
    // was never changed.
    group.DeleteChild(setting, TRUE);
    copy->SetParent(&group);
    group.AddChild(copy.release());
    group.SortByName();
}

void CSensorSettingListDlg::DeleteSetting() {
    if (CTrovSensorSetting* setting = SelectedSetting())
        Group().DeleteChild(setting, TRUE);
    // Runs even when nothing was deleted. Closing the gap after a delete (settings 1, 2, 3 minus 2
    // become 1, 2) keeps the row-to-name lookup valid.
    RenumberSensorSettings(Group());
    RefreshSettingList();
}

void CSensorSettingListDlg::Browse() {
    const CString chosen = ChooseResultWorkbook(this, FromQString(m_pOutputFile->text()));
    // An empty choice is taken as cancelled and keeps the current path.
    if (!chosen.IsEmpty())
        m_pOutputFile->setText(ToQString(chosen));
}

void CSensorSettingListDlg::accept() {
    CTrovSensorSettingG& group = Group();
    const CString path = FromQString(m_pOutputFile->text());
    // The path is stored even when OK then fails, though Cancel still restores it from the backup.
    if (!path.IsEmpty())
        group.m_strOutputFile = path;
    const bool noSettings = group.GetChildCount() == 0;
    // Both problems are reported, settings first, and the dialog then stays open.
    if (noSettings)
        AfxMessageBox(IDS_SENSOR_LIST_EMPTY);
    if (path.IsEmpty())
        AfxMessageBox(IDS_RESULT_FILE_MISSING);
    if (noSettings || path.IsEmpty())
        return;
    group.m_nState = kTrovStateConfirmed;
    // Dropping the copy means a later reject restores nothing.
    m_pBackup.reset();
    QDialog::accept();
}

void CSensorSettingListDlg::reject() {
    // The backup is moved into the document, so a second reject finds it null and restores
    // nothing.
    if (m_pBackup)
        m_doc.ReplaceSettings(std::move(m_pBackup), nullptr);
    QDialog::reject();
}
