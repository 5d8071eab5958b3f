/*
 * Edits one sensor-placement record. The head fields, the default rim excitation and the
 * evaluation local points are filled from the record once, while the lower box shows the settings
 * of one processing subsystem at a time. m_strCurrentEntry names the subsystem whose record that
 * box shows; before it changes, the controls are written into that record (StoreEntry) and the
 * next record is shown (LoadEntry). Moves between the unused and processing lists run with the
 * processing list's signals blocked, and FollowProcessingHighlight then brings the entry box in
 * line. OK validates everything, writing each passing part into the record, and closes only when
 * no check failed.
 */
#include "checker/dialogs/SensorInputDlg.h"

#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "checker/dialogs/DialogWidgets.h"
#include "checker/dialogs/EntryGrid.h"
#include "checker/dialogs/RimPartners.h"
#include "checker/dialogs/SettingsRules.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/resources/CheckerStrings.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/ScreenFit.h"
#include "platform/qt/Translations.h"
#include "platform/ui/UiServices.h"

namespace {

// The single row header of the rim grids, whose cells hold one rim table column.
QStringList NumberRow() {
    return {AfxTr("番号")};
}
/// The symmetry choices of the local-point tables; the third, mode 2, is
/// kept hidden, so a setting stored with it still finds its button.
const std::vector<const char*> kSymmetryLabels{"左右対称", "対称なし", "-対称なし"};

/// A radio group of `labels` (ids 0, 1, ...) laid out in a row; a label
/// starting with '-' names a button that exists but is never shown.
QButtonGroup* RadioGroup(QWidget* owner, QBoxLayout& layout, const std::vector<const char*>& labels,
                         const char* name) {
    // Button ids follow the order of `labels`, so id 0 is the first label and checkedId later
    // reads these ids back as stored mode values; in kSymmetryLabels the hidden third button gets
    // id 2.
    auto* group = new QButtonGroup(owner);
    group->setObjectName(QString::fromUtf8(name));
    int id = 0;
    for (const char* text : labels) {
        const bool hidden = text[0] == '-';
        // The leading '-' is dropped from the shown text, so "-対称なし" is translated as "対称なし".
        auto* button = new QRadioButton(AfxTr(hidden ? text + 1 : text), owner);
        group->addButton(button, id++);
        layout.addWidget(button);
        if (hidden)
            button->hide();
    }
    return group;
}

/// Checks button `id`; with no such button, none.
void SetRadio(QButtonGroup& group, int id) {
    // With a known id, checking that button unchecks the others through the group's exclusivity.
    if (QAbstractButton* button = group.button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while clearing and restored afterwards; checkedId then reports -1 until a button is picked.
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(false);
    group.setExclusive(true);
}

QLabel* Label(const char* text, QWidget* parent) {
    return new QLabel(AfxTr(text), parent);
}

// Shows `message` only when `failures` has the bit `failure` set, so each failed check gets its
// own box.
void ShowFailure(unsigned failures, SensorInputFailure failure, UINT message) {
    if (failures & failure)
        AfxMessageBox(message);
}

} // namespace

CSensorInputDlg::CSensorInputDlg(CTrovCheckerDoc& doc, CTrovSensorSetting& setting,
                                 IRimPartners* partners, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_setting(setting), m_pPartners(partners) {
    setWindowTitle(AfxTr("構造入力センサー配置チェッカー入力設定"));
    // The controls must exist before LoadRecord fills them; the toggle handlers connected while
    // building already run during loading.
    BuildControls();
    LoadRecord();
}

CSensorInputDlg::~CSensorInputDlg() = default;

void CSensorInputDlg::BuildControls() {
    m_pSheetName = new QLineEdit(this);
    m_pSheetName->setObjectName(QStringLiteral("sheetName"));
    m_pTarget = CreateDropDown(this);
    m_pTarget->setObjectName(QStringLiteral("target"));
    m_pLowerFreq = CreateDropDown(this);
    m_pLowerFreq->setObjectName(QStringLiteral("lowerFreq"));
    m_pUpperFreq = CreateDropDown(this);
    m_pUpperFreq->setObjectName(QStringLiteral("upperFreq"));
    m_pThreshold = new QLineEdit(this);
    m_pThreshold->setObjectName(QStringLiteral("threshold"));

    auto* head = new QGridLayout;
    head->addWidget(Label("出力シート名", this), 0, 0);
    head->addWidget(m_pSheetName, 0, 1, 1, 3);
    head->addWidget(Label("ターゲット", this), 0, 4);
    head->addWidget(m_pTarget, 0, 5);
    head->addWidget(Label("周波数範囲", this), 1, 0);
    head->addWidget(m_pLowerFreq, 1, 1);
    head->addWidget(Label("～", this), 1, 2);
    head->addWidget(m_pUpperFreq, 1, 3);
    head->addWidget(Label("閾値", this), 1, 4);
    head->addWidget(m_pThreshold, 1, 5);
    // The empty stretching column 6 keeps the head fields at their natural width on the left.
    head->setColumnStretch(6, 1);

    // Default rim excitation.
    auto* rimBox = new QGroupBox(AfxTr("デフォルトのリム加振サブシステム"), this);
    m_pDefaultRim = CreateDropDown(rimBox);
    m_pDefaultRim->setObjectName(QStringLiteral("defaultRim"));
    m_pDefaultRimGrid = CreateEntryGrid(NumberRow(), rimBox);
    m_pDefaultRimGrid->setObjectName(QStringLiteral("defaultRimGrid"));
    auto* rimLayout = new QVBoxLayout(rimBox);
    rimLayout->addWidget(m_pDefaultRim, 0, Qt::AlignLeft);
    rimLayout->addWidget(m_pDefaultRimGrid);

    // Evaluation local points.
    auto* pointBox = new QGroupBox(AfxTr("評価対象のローカルポイント"), this);
    auto* pointLayout = new QVBoxLayout(pointBox);
    auto* pointModes = new QHBoxLayout;
    m_pLocalPointMode = RadioGroup(pointBox, *pointModes, kSymmetryLabels, "localPointMode");
    pointModes->addStretch(1);
    // Built with the two-row layout of mode 1; LoadRecord gives it the stored mode's rows.
    m_pLocalPointGrid = CreateEntryGrid(LocalPointRowHeaders(1), pointBox);
    m_pLocalPointGrid->setObjectName(QStringLiteral("localPointGrid"));
    pointLayout->addLayout(pointModes);
    pointLayout->addWidget(m_pLocalPointGrid);
    // A change of layout empties the grid; clicking the option already
    // chosen is no change.
    connect(m_pLocalPointMode, &QButtonGroup::idToggled, this, [this](int mode, bool checked) {
        // idToggled also fires for the button that loses its check; only the newly checked one
        // resets the grid, so each switch empties it once.
        if (checked)
            ResetEntryGrid(*m_pLocalPointGrid, LocalPointRowHeaders(mode));
    });

    // Which subsystems take part.
    m_pUnused = CreateSortedList(this);
    m_pUnused->setObjectName(QStringLiteral("unused"));
    m_pProcessing = CreateSortedList(this);
    m_pProcessing->setObjectName(QStringLiteral("processing"));
    for (QListWidget* list : {m_pUnused, m_pProcessing})
        list->setMinimumHeight(list->fontMetrics().height() * 8 + 2 * list->frameWidth());
    auto* toProcessing = new QPushButton(QStringLiteral("→"), this);
    toProcessing->setObjectName(QStringLiteral("toProcessing"));
    auto* fromProcessing = new QPushButton(QStringLiteral("←"), this);
    fromProcessing->setObjectName(QStringLiteral("fromProcessing"));
    for (QPushButton* button : {toProcessing, fromProcessing}) {
        // Not auto-default, so Enter keeps going to the default OK button even while a move button
        // has focus.
        button->setAutoDefault(false);
        button->setFixedWidth(32);
    }
    // A move changes the processing list's highlight by code: the entry
    // shown is stored first, and then the lower controls follow whatever the
    // list highlights, so they never show one subsystem and save into another.
    connect(toProcessing, &QPushButton::clicked, this, [this] {
        {
            // Blocked so that OnProcessingSelectionChanged does not run in the middle of the move;
            // FollowProcessingHighlight then settles the entry box once.
            const QSignalBlocker quiet(m_pProcessing);
            MoveSelected(*m_pUnused, *m_pProcessing);
        }
        FollowProcessingHighlight();
    });
    connect(fromProcessing, &QPushButton::clicked, this, [this] {
        // The shown entry is saved before its item leaves the list, since no later selection
        // change would store it.
        if (CSSSetting* shown = CurrentEntry())
            StoreEntry(*shown);
        {
            const QSignalBlocker quiet(m_pProcessing);
            MoveSelected(*m_pProcessing, *m_pUnused);
        }
        m_strCurrentEntry.Empty(); // stored; it has left the list
        // With the name cleared, nothing is stored. If the list now highlights another subsystem,
        // its record is loaded; otherwise the entry box keeps the old values but is tied to no
        // record.
        FollowProcessingHighlight();
    });
    connect(m_pProcessing, &QListWidget::itemSelectionChanged, this,
            [this] { OnProcessingSelectionChanged(); });
    // activated fires only for the user's choice, not for SelectExact in LoadRecord, so loading
    // moves no subsystems.
    connect(m_pDefaultRim, &QComboBox::activated, this, [this] { OnDefaultRimChosen(); });

    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch(1);
    moveButtons->addWidget(toProcessing);
    moveButtons->addWidget(fromProcessing);
    moveButtons->addStretch(1);
    auto* lists = new QGridLayout;
    lists->addWidget(m_pUnused, 1, 0);
    lists->addLayout(moveButtons, 1, 1);
    lists->addWidget(Label("処理サブシステム", this), 0, 2);
    lists->addWidget(m_pProcessing, 1, 2);

    // The selected processing subsystem's own settings.
    auto* entryBox = new QGroupBox(this);
    auto* entryLayout = new QVBoxLayout(entryBox);
    auto* entryHead = new QHBoxLayout;
    m_pEvalTarget = new QCheckBox(AfxTr("評価対象"), entryBox);
    m_pEvalTarget->setObjectName(QStringLiteral("evalTarget"));
    m_pExpNo = CreateDropDown(entryBox);
    m_pExpNo->setObjectName(QStringLiteral("expNo"));
    entryHead->addWidget(m_pEvalTarget);
    entryHead->addSpacing(16);
    entryHead->addWidget(Label("実験番号", entryBox));
    entryHead->addWidget(m_pExpNo);
    entryHead->addStretch(1);
    entryLayout->addLayout(entryHead);

    auto* useBox = new QGroupBox(AfxTr("ローカルポイント使用設定"), entryBox);
    auto* useLayout = new QVBoxLayout(useBox);
    auto* useModes = new QHBoxLayout;
    m_pUseMode = RadioGroup(useBox, *useModes, {"全て使用", "個別設定"}, "useMode");
    useModes->addSpacing(24);
    m_pSymmetry = RadioGroup(useBox, *useModes, kSymmetryLabels, "symmetry");
    useModes->addStretch(1);
    m_pUseGrid = CreateEntryGrid(LocalPointRowHeaders(0), useBox);
    m_pUseGrid->setObjectName(QStringLiteral("useGrid"));
    useLayout->addLayout(useModes);
    useLayout->addWidget(m_pUseGrid);
    connect(m_pSymmetry, &QButtonGroup::idToggled, this, [this](int symmetry, bool checked) {
        // m_bLoadingEntry keeps LoadEntry's SetRadio from resetting the grid, because LoadEntry
        // sets the layout itself; a symmetry switch by the user empties the use grid.
        if (checked && !m_bLoadingEntry)
            SetUseTableLayout(symmetry);
    });
    entryLayout->addWidget(useBox);

    auto* entryRimBox = new QGroupBox(AfxTr("リム加振サブシステム"), entryBox);
    auto* entryRimLayout = new QVBoxLayout(entryRimBox);
    auto* rimModes = new QHBoxLayout;
    m_pRimMode = RadioGroup(entryRimBox, *rimModes, {"デフォルト", "個別設定"}, "rimMode");
    m_pRimSubsystem = CreateDropDown(entryRimBox);
    m_pRimSubsystem->setObjectName(QStringLiteral("rimSubsystem"));
    rimModes->addWidget(m_pRimSubsystem);
    rimModes->addStretch(1);
    m_pRimGrid = CreateEntryGrid(NumberRow(), entryRimBox);
    m_pRimGrid->setObjectName(QStringLiteral("rimGrid"));
    entryRimLayout->addLayout(rimModes);
    entryRimLayout->addWidget(m_pRimGrid);
    entryLayout->addWidget(entryRimBox);

    // Everything but OK and Cancel scrolls, so that both stay on a screen
    // smaller than the dialog.
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(head);
    layout->addWidget(rimBox);
    layout->addWidget(pointBox);
    layout->addLayout(lists, 1);
    layout->addWidget(entryBox);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(AfxCreateScrollingBody(body, this), 1);
    outer->addWidget(CreateOkCancel(*this));
    AfxFitWindowToScreen(*this);
}

void CSensorInputDlg::LoadRecord() {
    m_pSheetName->setText(ToQString(m_setting.m_strSheetName));
    // Shown through FormatThreshold, not the locale's number format.
    m_pThreshold->setText(FormatThreshold(m_setting.m_dThreshold));

    FillDropDown(*m_pTarget, m_doc.m_targetSubsystems);
    SelectExact(*m_pTarget, m_setting.m_strTarget);

    FillDropDown(*m_pDefaultRim, m_doc.m_inputSubsystems);
    FillDropDown(*m_pRimSubsystem, m_doc.m_inputSubsystems);
    // The per-entry rim drop-down shows nothing until an entry is loaded.
    m_pRimSubsystem->setCurrentIndex(-1);
    {
        // Blocked so that filling the lists never reaches OnProcessingSelectionChanged.
        const QSignalBlocker quiet(m_pProcessing);
        for (POSITION pos = m_doc.m_inputSubsystems.GetHeadPosition(); pos;) {
            const CString& name = m_doc.m_inputSubsystems.GetNext(pos);
            const CSSSetting* entry = m_setting.FindSubsystem(name);
            // A subsystem goes to the processing list only when it has a record flagged as
            // processing; a record for "A" with m_bProcessing false, or no record at all, puts "A"
            // in the unused list.
            QListWidget& list = entry && entry->m_bProcessing ? *m_pProcessing : *m_pUnused;
            list.addItem(ToQString(name));
        }
    }
    SelectExact(*m_pDefaultRim, m_setting.m_strDefaultRimSubsystem);

    FillDropDown(*m_pLowerFreq, m_doc.m_freqList);
    FillDropDown(*m_pUpperFreq, m_doc.m_freqList);
    // FindBandLabel's result is used directly as the index, so -1 leaves the drop-down showing
    // nothing.
    m_pUpperFreq->setCurrentIndex(FindBandLabel(m_doc.m_freqList, m_setting.m_strUpperFreq));
    m_pLowerFreq->setCurrentIndex(FindBandLabel(m_doc.m_freqList, m_setting.m_strLowerFreq));

    // Experiment numbers 1 to kTrovTableRows as text; LoadEntry and StoreEntry match them by exact
    // text.
    for (int n = 1; n <= kTrovTableRows; ++n)
        m_pExpNo->addItem(QString::number(n));
    m_pExpNo->setCurrentIndex(0);

    // Checking the stored mode already fires the grid's reset handler. The explicit reset below
    // still sets the rows when the stored mode has no button, for example 5, since then nothing
    // gets checked and no toggle fires.
    SetRadio(*m_pLocalPointMode, m_setting.m_nLocalPointMode);
    ResetEntryGrid(*m_pLocalPointGrid, LocalPointRowHeaders(m_setting.m_nLocalPointMode));
    WriteLocalPointGrid(*m_pLocalPointGrid, m_setting.m_localPoints);

    // The entry box starts in the symmetric three-row use layout, unchecked and on the first
    // option of each radio group, until a processing subsystem is selected.
    SetUseTableLayout(0);
    WriteEntryRow(*m_pDefaultRimGrid, 0, m_setting.m_defaultRimTable);

    m_pEvalTarget->setChecked(false);
    SetRadio(*m_pSymmetry, 0);
    SetRadio(*m_pUseMode, 0);
    SetRadio(*m_pRimMode, 0);
}

void CSensorInputDlg::SetUseTableLayout(int symmetry) {
    ResetEntryGrid(*m_pUseGrid, LocalPointRowHeaders(symmetry));
}

// Null when no entry is shown or when m_setting has no record under the shown name; callers then
// store nothing.
CSSSetting* CSensorInputDlg::CurrentEntry() const {
    if (m_strCurrentEntry.IsEmpty())
        return nullptr;
    return m_setting.FindSubsystem(m_strCurrentEntry);
}

// checkedId gives -1 when no button of a group is checked, as after loading a mode that has no
// button. Reading a two-row use layout empties the third table column.
void CSensorInputDlg::StoreEntry(CSSSetting& entry) const {
    entry.m_bEvalTarget = m_pEvalTarget->isChecked();
    entry.m_strExpNo = CurrentText(*m_pExpNo);
    entry.m_nUseMode = m_pUseMode->checkedId();
    entry.m_nSymmetry = m_pSymmetry->checkedId();
    ReadLocalPointGrid(*m_pUseGrid, entry.m_lpTable);
    entry.m_nRimMode = m_pRimMode->checkedId();
    entry.m_strRimSubsystem = CurrentText(*m_pRimSubsystem);
    ReadEntryRow(*m_pRimGrid, 0, entry.m_rimTable);
}

void CSensorInputDlg::LoadEntry(const CSSSetting& entry) {
    // Set for the whole load, so the symmetry handler does not reset the use grid between steps.
    m_bLoadingEntry = true;
    m_pEvalTarget->setChecked(entry.m_bEvalTarget);
    const int expRow = m_pExpNo->findText(ToQString(entry.m_strExpNo), Qt::MatchExactly);
    // An experiment number missing from the list falls back to the first item, "1".
    m_pExpNo->setCurrentIndex(expRow >= 0 ? expRow : 0);
    SetRadio(*m_pUseMode, entry.m_nUseMode);
    SetRadio(*m_pSymmetry, entry.m_nSymmetry);
    // Called directly so the grid gets the entry's rows even when no toggle fires, because the
    // entry's button may already be checked or its mode may have no button.
    SetUseTableLayout(entry.m_nSymmetry);
    WriteLocalPointGrid(*m_pUseGrid, entry.m_lpTable);
    SetRadio(*m_pRimMode, entry.m_nRimMode);
    SelectExact(*m_pRimSubsystem, entry.m_strRimSubsystem);
    ResetEntryGrid(*m_pRimGrid, NumberRow());
    WriteEntryRow(*m_pRimGrid, 0, entry.m_rimTable);
    m_bLoadingEntry = false;
}

void CSensorInputDlg::OnProcessingSelectionChanged() {
    const QList<QListWidgetItem*> selected = m_pProcessing->selectedItems();
    // With no selection, nothing is stored or loaded; the remembered name just follows the list's
    // current item, or becomes empty when there is none.
    if (selected.isEmpty()) {
        const QListWidgetItem* current = m_pProcessing->currentItem();
        m_strCurrentEntry = current ? FromQString(current->text()) : CString();
        return;
    }
    // The outgoing entry is stored before the name changes, so edits in the entry box land in the
    // subsystem they were made for.
    if (CSSSetting* previous = CurrentEntry())
        StoreEntry(*previous);
    m_strCurrentEntry = FromQString(selected.front()->text());
    // A name with no record in m_setting loads nothing, and the entry box keeps the previous
    // values.
    if (const CSSSetting* entry = CurrentEntry())
        LoadEntry(*entry);
}

void CSensorInputDlg::FollowProcessingHighlight() {
    // Used after moves made with signals blocked; it brings the entry box to the highlighted
    // subsystem.
    const QList<QListWidgetItem*> selected = m_pProcessing->selectedItems();
    if (selected.isEmpty())
        return;
    const CString highlighted = FromQString(selected.front()->text());
    // Already shown, so storing and reloading the same record is skipped.
    if (highlighted == m_strCurrentEntry)
        return;
    if (CSSSetting* shown = CurrentEntry())
        StoreEntry(*shown);
    m_strCurrentEntry = highlighted;
    if (const CSSSetting* entry = CurrentEntry())
        LoadEntry(*entry);
}

void CSensorInputDlg::OnDefaultRimChosen() {
    const CString rim = CurrentText(*m_pDefaultRim);
    if (rim.IsEmpty())
        return;
    // The blocker lasts until the method returns, including the host query, so no selection
    // handler runs for any of the moves.
    const QSignalBlocker quiet(m_pProcessing);
    // Whole names: a prefix would pick "Panel10" for "Panel1" once
    // "Panel1" itself is already processing.
    MoveByName(*m_pUnused, *m_pProcessing, rim);
    // The rim moves even without a partner source. If it is already processing or missing from the
    // unused list, MoveByName does nothing and the partners are still looked up.
    if (!m_pPartners)
        return;
    CStringList partners;
    try {
        partners = m_pPartners->GetStructuralPartners(rim);
    } catch (const CUserException&) {
        return; // the host client has told the user
    } catch (const CException& e) {
        CString message;
        e.GetErrorMessage(message);
        // Any other client exception is shown with its own message and no partners move; the rim
        // moved above stays in the processing list.
        AfxMessageBox(message, MB_ICONEXCLAMATION);
        return;
    }
    // Partners already processing, or not in the unused list, are skipped by MoveByName; the order
    // of the moves does not matter because the list sorts.
    for (POSITION pos = partners.GetHeadPosition(); pos;)
        MoveByName(*m_pUnused, *m_pProcessing, partners.GetNext(pos));
}

void CSensorInputDlg::accept() {
    unsigned failures = 0;
    // The threshold is written before any check, so it is kept even when OK fails.
    m_setting.m_dThreshold = ParseSettingDouble(FromQString(m_pThreshold->text()));
    // The shown entry is stored first, so the checks and the record include edits that no
    // selection change has saved yet.
    if (CSSSetting* entry = CurrentEntry())
        StoreEntry(*entry);

    const CString sheet = FromQString(m_pSheetName->text());
    // An empty name keeps the record's old sheet name and marks the failure.
    if (!sheet.IsEmpty())
        m_setting.m_strSheetName = sheet;
    else
        failures |= kSensorNoSheetName;

    const CString rim = CurrentText(*m_pDefaultRim);
    // The first rim cell must parse to a positive number: 3 passes, 0 or less fails. Either
    // failing part leaves the record's default rim unchanged.
    if (!rim.IsEmpty() && ParseSettingInt(GetEntryText(*m_pDefaultRimGrid, 0, 0)) > 0) {
        m_setting.m_strDefaultRimSubsystem = rim;
        ReadEntryRow(*m_pDefaultRimGrid, 0, m_setting.m_defaultRimTable);
    } else {
        failures |= kSensorBadRim;
    }

    // The mode is read even when the point check fails, because the evaluation-target count below
    // depends on it; with no button checked it is -1.
    const int mode = m_pLocalPointMode->checkedId();
    // The same rule applies to the first local-point cell: a parsed value of 0 or less keeps the
    // record's points and mode unchanged.
    if (ParseSettingInt(GetEntryText(*m_pLocalPointGrid, 0, 0)) > 0) {
        m_setting.m_nLocalPointMode = mode;
        ReadLocalPointGrid(*m_pLocalPointGrid, m_setting.m_localPoints);
    } else {
        failures |= kSensorNoLocalPoints;
    }

    m_setting.m_strUpperFreq = StripBandLabel(CurrentText(*m_pUpperFreq));
    m_setting.m_strLowerFreq = StripBandLabel(CurrentText(*m_pLowerFreq));
    // The check reads its target from the record, so the user's choice of
    // target has to land there.
    const CString target = CurrentText(*m_pTarget);
    // An empty choice keeps the record's previous target.
    if (!target.IsEmpty())
        m_setting.m_strTarget = target;

    // Having no records at all is its own failure. Otherwise AssignEvalTargets gets a test of
    // whether a name is in the processing list, and the count it returns must equal the mode's
    // required count; the message tells the user two for a symmetric pair and one otherwise.
    if (m_setting.GetSubsystemCount() == 0) {
        failures |= kSensorNoSubsystems;
    } else {
        const int count = AssignEvalTargets(m_setting, [this](const CString& name) {
            return FindExactRow(*m_pProcessing, name) >= 0;
        });
        if (count != RequiredEvalTargetCount(mode))
            failures |= kSensorEvalTargetCount;
    }

    // The mask is kept whether or not the dialog closes, and the parts that passed are already
    // written into m_setting.
    m_nLastFailures = failures;
    if (failures == 0) {
        // Only a run with no failure closes the dialog; otherwise it stays open for corrections.
        QDialog::accept();
        return;
    }
    // One message box per failure, in this fixed order, which differs from the order of the
    // checks.
    ShowFailure(failures, kSensorNoSheetName, IDS_SENSOR_NO_SHEET_NAME);
    ShowFailure(failures, kSensorBadRim, IDS_SENSOR_BAD_RIM);
    ShowFailure(failures, kSensorNoLocalPoints, IDS_SENSOR_NO_LOCAL_POINTS);
    ShowFailure(failures, kSensorEvalTargetCount, IDS_SENSOR_EVAL_TARGET_COUNT);
    ShowFailure(failures, kSensorNoSubsystems, IDS_SENSOR_NO_SUBSYSTEMS);
}
