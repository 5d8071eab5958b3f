/*
 * Builds and runs the validity check's input dialog over the document's validation record, which
 * it edits in place through a reference. The constructor builds the widgets first and then loads
 * the record into them. accept stores them back and closes only once a result file is named. The
 * Front, Rear and Center lists share one pool of names. The arrow buttons move selected names
 * between Front and each of the other two, and loading removes from Front whatever Rear or Center
 * already hold.
 */
#include "checker/dialogs/ValidityInputDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "checker/dialogs/DialogWidgets.h"
#include "checker/dialogs/EntryGrid.h"
#include "checker/dialogs/IconButtonFactory.h"
#include "checker/dialogs/SettingsRules.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/resources/CheckerStrings.h"
#include "platform/qt/Translations.h"
#include "platform/ui/UiServices.h"

namespace {

// Not auto-default, so giving an arrow focus does not make it the button that Enter presses.
QPushButton* MoveButton(const char* arrow, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(arrow), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    button->setFixedWidth(32);
    return button;
}

QListWidget* GroupList(const char* name, QWidget* parent) {
    // The object name is what findChild looks the list up by.
    QListWidget* list = CreateSortedList(parent);
    list->setObjectName(QString::fromUtf8(name));
    return list;
}

} // namespace

CValidityInputDlg::CValidityInputDlg(CTrovCheckerDoc& doc, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_setting(doc.GetValidationSetting()) {
    setWindowTitle(AfxTr("構造入力妥当性チェッカー入力設定"));
    // BuildControls must come first: LoadRecord writes into widgets that are still null until it
    // has run.
    BuildControls();
    LoadRecord();
}

CValidityInputDlg::~CValidityInputDlg() = default;

void CValidityInputDlg::BuildControls() {
    m_pOutputFile = new QLineEdit(this);
    m_pOutputFile->setObjectName(QStringLiteral("outputFile"));
    m_pOutputFile->setMinimumWidth(320);
    m_pBrowse = CreateIconButton(IDI_BROWSE, "参照", this);
    m_pBrowse->setObjectName(QStringLiteral("browse"));
    m_pBrowse->setAutoDefault(false);
    m_pLowerFreq = CreateDropDown(this);
    m_pLowerFreq->setObjectName(QStringLiteral("lowerFreq"));
    m_pUpperFreq = CreateDropDown(this);
    m_pUpperFreq->setObjectName(QStringLiteral("upperFreq"));
    m_pDiffThreshold = new QLineEdit(this);
    m_pDiffThreshold->setObjectName(QStringLiteral("diffThreshold"));
    m_pExpERThreshold = new QLineEdit(this);
    m_pExpERThreshold->setObjectName(QStringLiteral("expERThreshold"));
    m_pFront = GroupList("front", this);
    m_pRear = GroupList("rear", this);
    m_pCenter = GroupList("center", this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(AfxTr("結果出力ファイル"), this));
    fileRow->addWidget(m_pOutputFile, 1);
    fileRow->addWidget(m_pBrowse);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(AfxTr("周波数範囲"), this));
    rangeRow->addWidget(m_pLowerFreq);
    rangeRow->addWidget(new QLabel(AfxTr("～"), this));
    rangeRow->addWidget(m_pUpperFreq);
    rangeRow->addSpacing(16);
    rangeRow->addWidget(new QLabel(AfxTr("差分[dB] < "), this));
    rangeRow->addWidget(m_pDiffThreshold);
    rangeRow->addWidget(new QLabel(AfxTr("実験ER[dB] > "), this));
    rangeRow->addWidget(m_pExpERThreshold);
    rangeRow->addStretch(1);

    QPushButton* toRear = MoveButton("→", "frontToRear", this);
    QPushButton* fromRear = MoveButton("←", "rearToFront", this);
    QPushButton* toCenter = MoveButton("→", "frontToCenter", this);
    QPushButton* fromCenter = MoveButton("←", "centerToFront", this);
    // Each lambda passes the source list first and the destination second. Rear and Center only
    // trade with Front, never with each other.
    connect(toRear, &QPushButton::clicked, this, [this] { MoveSelected(*m_pFront, *m_pRear); });
    connect(fromRear, &QPushButton::clicked, this, [this] { MoveSelected(*m_pRear, *m_pFront); });
    connect(toCenter, &QPushButton::clicked, this, [this] { MoveSelected(*m_pFront, *m_pCenter); });
    connect(fromCenter, &QPushButton::clicked, this,
            [this] { MoveSelected(*m_pCenter, *m_pFront); });
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { Browse(); });

    auto* groups = new QGridLayout;
    groups->addWidget(new QLabel(QStringLiteral("Front"), this), 0, 0);
    // Front spans grid rows 1 to 3 of column 0. Rear sits in row 1 and Center in row 3 of column
    // 2, each with its pair of arrows in column 1 of the same row.
    groups->addWidget(m_pFront, 1, 0, 3, 1);
    auto* rearButtons = new QVBoxLayout;
    rearButtons->addStretch(1);
    rearButtons->addWidget(toRear);
    rearButtons->addWidget(fromRear);
    rearButtons->addStretch(1);
    groups->addLayout(rearButtons, 1, 1);
    auto* centerButtons = new QVBoxLayout;
    centerButtons->addStretch(1);
    centerButtons->addWidget(toCenter);
    centerButtons->addWidget(fromCenter);
    centerButtons->addStretch(1);
    groups->addLayout(centerButtons, 3, 1);
    groups->addWidget(new QLabel(QStringLiteral("Rear"), this), 0, 2);
    groups->addWidget(m_pRear, 1, 2);
    groups->addWidget(new QLabel(QStringLiteral("Center"), this), 2, 2);
    groups->addWidget(m_pCenter, 3, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(rangeRow);
    layout->addLayout(groups, 1);
    layout->addWidget(CreateOkCancel(*this));
}

void CValidityInputDlg::LoadRecord() {
    // Front starts as every input subsystem of the document; the record's saved Front list is
    // never read here.
    AddTexts(*m_pFront, m_doc.m_inputSubsystems);
    const auto takeFromFront = [this](QListWidget& list, const CStringList& names) {
        AddTexts(list, names);
        // For each name in Rear or Center, the exactly matching row in Front is removed. A name
        // the document no longer lists has no row (row is below 0) and remains only in its own
        // list.
        for (POSITION pos = names.GetHeadPosition(); pos;) {
            const int row = FindExactRow(*m_pFront, names.GetNext(pos));
            if (row >= 0)
                delete m_pFront->takeItem(row);
        }
    };
    takeFromFront(*m_pRear, m_setting.m_rearList);
    takeFromFront(*m_pCenter, m_setting.m_centerList);

    m_pOutputFile->setText(ToQString(m_setting.m_strOutputFile));

    FillDropDown(*m_pLowerFreq, m_doc.m_freqList);
    FillDropDown(*m_pUpperFreq, m_doc.m_freqList);
    // Both combos hold the same band list; each index is looked up from the stored label within
    // the document's band list.
    m_pUpperFreq->setCurrentIndex(FindBandLabel(m_doc.m_freqList, m_setting.m_strUpperFreq));
    m_pLowerFreq->setCurrentIndex(FindBandLabel(m_doc.m_freqList, m_setting.m_strLowerFreq));

    m_pDiffThreshold->setText(FormatThreshold(m_setting.m_dDiffThreshold));
    m_pExpERThreshold->setText(FormatThreshold(m_setting.m_dExpERThreshold));
}

void CValidityInputDlg::StoreRecord() {
    // Front is written back from the widget, so the record's Front list ends up as the dialog
    // showed it.
    m_setting.m_frontList = ListTexts(*m_pFront);
    m_setting.m_rearList = ListTexts(*m_pRear);
    m_setting.m_centerList = ListTexts(*m_pCenter);
    m_setting.m_strUpperFreq = StripBandLabel(CurrentText(*m_pUpperFreq));
    m_setting.m_strLowerFreq = StripBandLabel(CurrentText(*m_pLowerFreq));
    m_setting.m_dDiffThreshold = ParseSettingDouble(FromQString(m_pDiffThreshold->text()));
    m_setting.m_dExpERThreshold = ParseSettingDouble(FromQString(m_pExpERThreshold->text()));
}

void CValidityInputDlg::accept() {
    const CString path = FromQString(m_pOutputFile->text());
    // The path is written only when given, so an empty field leaves the record's earlier path in
    // place.
    if (!path.IsEmpty())
        m_setting.m_strOutputFile = path;
    // StoreRecord runs before the path check, so a refused OK has already written the lists, bands
    // and thresholds.
    StoreRecord();
    m_bStored = true;
    if (path.IsEmpty()) {
        // Without a result file the run has nowhere to write; say so rather
        // than leave the OK button looking broken.
        AfxMessageBox(IDS_RESULT_FILE_MISSING);
        m_pOutputFile->setFocus();
        return;
    }
    // The record is marked confirmed only on the path that closes the dialog.
    m_setting.m_nState = kTrovStateConfirmed;
    QDialog::accept();
}

void CValidityInputDlg::Browse() {
    // The field's current text is passed as the starting point. An empty result leaves the field
    // as it was.
    const CString chosen = ChooseResultWorkbook(this, FromQString(m_pOutputFile->text()));
    if (!chosen.IsEmpty())
        m_pOutputFile->setText(ToQString(chosen));
}
