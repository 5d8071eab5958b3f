/*
 * Builds the workflow form: a read-only project path above a grid of step buttons laid out from
 * the kButtons table, one row per check. OnUpdate enables and colours each button from its check's
 * state in the core through StepLook. Every button command goes through RunCommand, which catches
 * failures and refreshes afterwards. The sensor input command keeps a duplicate of the settings
 * group to put back when the dialog does not end with OK or when it throws. The results commands
 * check the output file and the desktop opener before handing the workbook to the spreadsheet. One
 * printer, made on first use, serves printing, setup, direct printing and preview, which all draw
 * the form scaled to the page.
 */
#include "checker/shell/TrovCheckerView.h"

#include <memory>

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "checker/checks/RunCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/shell/ColorButton.h"
#include "checker/shell/TrovCheckerApp.h"
#include "checker/shell/ViewDialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/qt/Translations.h"
#include "platform/ui/UiServices.h"

bool HasDesktopOpener(const QString& path) {
    // Without xdg-open the file cannot be opened at all. Otherwise xdg-mime is asked for the
    // default program of the file's type, and it has up to five seconds to answer.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mime});
    // Without an answer the opener may still know better; only a clear
    // "none" stops the command.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit)
        return true;
    // A nonzero exit code counts as no answer and allows the command; a clean exit with empty
    // output is the clear "none". Example: exit 0 with a program name printed gives true, and exit
    // 0 with nothing printed gives false.
    return query.exitCode() != 0 ? true : !query.readAllStandardOutput().trimmed().isEmpty();
}

// Example with the run step, low 1 and high 2: state 0 gives a disabled grey button, state 1 an
// enabled button still to do, and state 2 or more an enabled button that is done.
CStepLook StepLook(int state, int low, int high) {
    if (state < low)
        return {false, kStepDisabled};
    return {true, state < high ? kStepToDo : kStepDone};
}

namespace {

// One step button: its control id, its caption before translation, the step range passed to
// StepLook, and whether it belongs to the validity check (grid row 0) or the sensor check (row 1).
struct ButtonSpec {
    UINT id;
    const char* text;
    int low;
    int high;
    bool validity;
};

// low also serves as the grid column: 0 is input settings, 1 is run and 2 is results, so each
// check's three steps line up from left to right.
constexpr ButtonSpec kButtons[] = {
    {IDC_VALIDITY_INPUT, "構造入力妥当性チェッカー", 0, 1, true},
    {IDC_VALIDITY_RUN, "計算実施", 1, 2, true},
    {IDC_VALIDITY_RESULTS, "結果表示", 2, 3, true},
    {IDC_SENSOR_INPUT, "構造入力センサー配置チェッカー", 0, 1, false},
    {IDC_SENSOR_RUN, "計算実施", 1, 2, false},
    {IDC_SENSOR_RESULTS, "結果表示", 2, 3, false},
};

} // namespace

CTrovCheckerView::CTrovCheckerView(CTrovCheckerApp& app, QWidget* parent)
    : QWidget(parent), m_app(app) {
    // The form and control ids are used as object names, so the widgets can be told apart by name.
    setObjectName("form101");
    m_path = new QLineEdit(this);
    m_path->setObjectName(QString::number(IDC_PROJECT_PATH));
    m_path->setReadOnly(true);
    m_path->setMinimumWidth(520);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new CColorButton(AfxTr(spec.text), this);
        button->setObjectName(QString::number(spec.id));
        // Input-settings buttons (low 0) get the wide minimum size and sit in the stretch-2
        // column; the run and results buttons are narrower.
        const bool settings = spec.low == 0;
        button->setMinimumSize(settings ? 260 : 110, 48);
        // m_buttons gives OnUpdate and GetButton access by id; the buttons themselves are Qt
        // children of this widget.
        m_buttons[spec.id] = button;
        const int row = spec.validity ? 0 : 1;
        const int column = spec.low; // settings, run, results
        grid->addWidget(button, row, column);
    }
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->addWidget(m_path);
    layout->addSpacing(8);
    layout->addLayout(grid);

    connect(m_buttons[IDC_VALIDITY_INPUT], &QPushButton::clicked, this,
            &CTrovCheckerView::OnValidityInput);
    connect(m_buttons[IDC_SENSOR_INPUT], &QPushButton::clicked, this,
            &CTrovCheckerView::OnSensorInput);
    connect(m_buttons[IDC_VALIDITY_RUN], &QPushButton::clicked, this,
            &CTrovCheckerView::OnValidityRun);
    connect(m_buttons[IDC_SENSOR_RUN], &QPushButton::clicked, this, &CTrovCheckerView::OnSensorRun);
    connect(m_buttons[IDC_VALIDITY_RESULTS], &QPushButton::clicked, this,
            &CTrovCheckerView::OnValidityResults);
    connect(m_buttons[IDC_SENSOR_RESULTS], &QPushButton::clicked, this,
            &CTrovCheckerView::OnSensorResults);
    // Colours the buttons from the current document at once, before any refresh arrives from the
    // core.
    OnUpdate();
}

CTrovCheckerView::~CTrovCheckerView() = default;

CColorButton* CTrovCheckerView::GetButton(UINT id) const {
    // An unknown id gives null instead of inserting an entry, which operator[] would do.
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QString CTrovCheckerView::GetPathText() const {
    return m_path->text();
}

void CTrovCheckerView::OnUpdate() {
    CTrovCheckerCore& core = m_app.GetCore();
    m_path->setText(QString::fromUtf8(core.GetDocument().m_strProjectPath.GetString()));
    for (const ButtonSpec& spec : kButtons) {
        // Each row reads its own check's state, so the two checks progress independently.
        const int state = spec.validity ? core.GetValidityState() : core.GetSensorState();
        const CStepLook look = StepLook(state, spec.low, spec.high);
        CColorButton* button = m_buttons[spec.id];
        button->setEnabled(look.enabled);
        button->SetColors(Qt::black, look.face);
    }
}

// OnUpdate runs after success and after either caught failure, so the buttons follow whatever
// state the command left. Exceptions that are not CException still propagate, without the refresh.
void CTrovCheckerView::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const CUserException&) {
        // the user was told already
    } catch (const CException& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONERROR);
    }
    OnUpdate();
}

void CTrovCheckerView::OnValidityInput() {
    RunCommand([this] {
        CTrovCheckerDoc& doc = m_app.GetCore().GetDocument();
        bool stored = false;
        RunValidityInputDialog(doc, AfxGetMainWindow(), &stored);
        // The document is marked modified whenever the record was written, even when the dialog
        // then ended with Cancel.
        if (stored)
            doc.SetModifiedFlag();
    });
}

void CTrovCheckerView::OnSensorInput() {
    RunCommand([this] {
        CTrovCheckerCore& core = m_app.GetCore();
        CTrovCheckerDoc& doc = core.GetDocument();
        // The dialog edits the group in place; a copy taken before is the
        // way back when it is cancelled.
        std::unique_ptr<CMElement> copy(doc.GetSensorSettings().Duplicate(nullptr));
        // If the duplicate is not a CTrovSensorSettingG, group is null and nothing can be restored
        // below.
        auto* group = dynamic_cast<CTrovSensorSettingG*>(copy.get());
        int result = IDCANCEL;
        try {
            result = RunSensorSettingListDialog(doc, core, AfxGetMainWindow());
        } catch (...) {
            // Any exception, CUserException included, restores the copy and stops the host before
            // it is rethrown to RunCommand.
            if (group) {
                doc.ReplaceSettings(std::unique_ptr<CTrovSensorSettingG>(
                                        static_cast<CTrovSensorSettingG*>(copy.release())),
                                    nullptr);
            }
            // The dialogs may have started the host; a failure must not
            // leave it running.
            core.QuitHost();
            throw;
        }
        // A result other than OK restores the copy and OK marks the document modified; release
        // hands the copy to the document, so it is used at most once.
        if (result != IDOK && group) {
            doc.ReplaceSettings(std::unique_ptr<CTrovSensorSettingG>(
                                    static_cast<CTrovSensorSettingG*>(copy.release())),
                                nullptr);
        } else if (result == IDOK) {
            doc.SetModifiedFlag();
        }
        // Refreshed before QuitHost, so the form shows the edited settings even if quitting
        // throws; RunCommand refreshes once more afterwards.
        OnUpdate();
        // The dialogs may have started the host to read its lists.
        core.QuitHost();
    });
}

void CTrovCheckerView::OnValidityRun() {
    RunCommand([this] {
        // Problems the check finds are reviewed in message boxes; failures reach RunCommand.
        RunTrovCheck(m_app.GetCore(), TrovCheck::kValidity, ReviewProblemsInMessageBox);
    });
}

void CTrovCheckerView::OnSensorRun() {
    RunCommand(
        [this] { RunTrovCheck(m_app.GetCore(), TrovCheck::kSensor, ReviewProblemsInMessageBox); });
}

void CTrovCheckerView::ShowResults(bool validity) {
    RunCommand([this, validity] {
        CTrovCheckerCore& core = m_app.GetCore();
        CTrovCheckerDoc& doc = core.GetDocument();
        // Each check keeps its own output workbook path in its settings.
        const CString path = validity ? doc.GetValidationSetting().m_strOutputFile
                                      : doc.GetSensorSettings().m_strOutputFile;
        // The spreadsheet shows the workbook through the desktop's opener;
        // what it cannot do is told here, in the window, with the file.
        const UINT problem =
            !QFileInfo::exists(QString::fromUtf8(path.GetString()))  ? IDS_RESULT_MISSING
            : !HasDesktopOpener(QString::fromUtf8(path.GetString())) ? IDS_RESULT_NO_OPENER
                                                                     : 0;
        // Zero means the file exists and an opener is known. Otherwise the string-table message is
        // formatted with the path, and the command stops before any spreadsheet is started.
        if (problem) {
            CString text;
            text.Format(TrovLoadString(problem).GetString(), path.GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // The running driver is quit first, then acquired again for this workbook and made visible
        // to the user.
        core.Excel().QuitAndTerminate();
        CExcelDriver& excel = core.AcquireExcel(path.GetString());
        excel.SetVisible(TRUE);
    });
}

void CTrovCheckerView::OnValidityResults() {
    ShowResults(true);
}

void CTrovCheckerView::OnSensorResults() {
    ShowResults(false);
}

void CTrovCheckerView::PrintForm(QPrinter& printer) {
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    // A uniform scale fits the widget on the page. For a 600 by 300 widget on a 4800 by 6600
    // viewport it is min(8, 22) = 8, so the width decides.
    const double scale = std::min(static_cast<double>(page.width()) / width(),
                                  static_cast<double>(page.height()) / height());
    painter.scale(scale, scale);
    // Only the form and its child widgets are drawn, from the top-left corner of the scaled page.
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

QPrinter& CTrovCheckerView::GetPrinter() {
    // Made on first use at high resolution; the one printer keeps the choices made in the print
    // and setup dialogs for later commands.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CTrovCheckerView::OnFilePrint() {
    QPrintDialog dialog(&GetPrinter(), window());
    if (dialog.exec() == QDialog::Accepted)
        PrintForm(GetPrinter());
}

void CTrovCheckerView::OnFilePrintSetup() {
    QPageSetupDialog dialog(&GetPrinter(), window());
    dialog.exec();
}

void CTrovCheckerView::OnFilePrintDirect() {
    QPrinter& printer = GetPrinter();
    // The command is refused when the printer is unusable or has neither an output file nor a
    // printer name.
    if (!printer.isValid() ||
        (printer.outputFileName().isEmpty() && printer.printerName().isEmpty())) {
        AfxMessageBox(IDS_NO_PRINTER, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    PrintForm(printer);
}

void CTrovCheckerView::OnFilePrintPreview() {
    QPrinter& printer = GetPrinter();
    QPrintPreviewDialog preview(&printer, window());
    // The preview asks for pages through paintRequested, and each request draws the form onto the
    // printer it passes.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintForm(*p); });
    preview.exec();
}
