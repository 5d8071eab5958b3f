#pragma once
// The workflow view (form 101): the host project's path and, per check, the
// three step buttons input settings → run → show results.
#include <functional>
#include <map>
#include <memory>

#include <QColor>
#include <QWidget>

#include "checker/shell/Export.h"
#include "platform/core/Types.h"

class CColorButton;
class CTrovCheckerApp;
class QLineEdit;
class QPrinter;

/// Form controls and their commands.
constexpr UINT IDC_VALIDITY_INPUT = 1000;
constexpr UINT IDC_SENSOR_INPUT = 1001;
constexpr UINT IDC_VALIDITY_RESULTS = 1014;
constexpr UINT IDC_SENSOR_RESULTS = 1015;
constexpr UINT IDC_PROJECT_PATH = 1016;
constexpr UINT IDC_VALIDITY_RUN = 1020;
constexpr UINT IDC_SENSOR_RUN = 1023;

/// How a step button looks for its check's step `state`: enabled from
/// `low` on; lilac while the step is still to do (state below `high`), blue
/// once done, grey when disabled.
struct CStepLook {
    bool enabled;
    QColor face;
};
CHECKER_SHELL_API CStepLook StepLook(int state, int low, int high);

inline const QColor kStepDisabled{200, 200, 200};
inline const QColor kStepToDo{204, 153, 255};
inline const QColor kStepDone{158, 160, 238};

/// Whether the desktop can open `path`: xdg-open is on the PATH and, when
/// xdg-mime answers, names a program for the file's type.
CHECKER_SHELL_API bool HasDesktopOpener(const QString& path);

class CHECKER_SHELL_API CTrovCheckerView : public QWidget {
    Q_OBJECT
public:
    CTrovCheckerView(CTrovCheckerApp& app, QWidget* parent = nullptr);
    ~CTrovCheckerView() override;

    /// Shows the document's project path and refreshes every step button.
    void OnUpdate();
    CColorButton* GetButton(UINT id) const;
    QString GetPathText() const;

    // Commands of the step buttons.
    void OnValidityInput();
    void OnSensorInput();
    void OnValidityRun();
    void OnSensorRun();
    void OnValidityResults();
    void OnSensorResults();

    /// Draws the form on `printer`'s page, scaled to fit.
    void PrintForm(QPrinter& printer);
    void OnFilePrint();
    void OnFilePrintPreview();
    /// The page setup of the printer every print command uses.
    void OnFilePrintSetup();
    /// Prints with the current setup, without asking.
    void OnFilePrintDirect();
    QPrinter& GetPrinter();

private:
    /// Runs a command; automation failures end it with their text shown,
    /// a failure the user was told about ends it silently.
    void RunCommand(const std::function<void()>& command);
    void ShowResults(bool validity);

    CTrovCheckerApp& m_app;
    QLineEdit* m_path;
    std::unique_ptr<QPrinter> m_printer;
    std::map<UINT, CColorButton*> m_buttons;
};
