#include "checker/shell/ViewDialogs.h"

#include "checker/core/TrovCheckerCore.h"
#include "checker/shell/ShellStrings.h"
#include "platform/ui/UiServices.h"

namespace {
SensorDialogRunner g_sensorRunner;
}

void SetSensorSettingListDialogRunner(SensorDialogRunner runner) {
    g_sensorRunner = std::move(runner);
}

#if __has_include("checker/dialogs/ValidityInputDlg.h") &&                                         \
                  __has_include("checker/dialogs/SensorSettingListDlg.h") &&                       \
                                defined(TROV_HAVE_DIALOGS)
#include "checker/dialogs/SensorSettingListDlg.h"
#include "checker/dialogs/ValidityInputDlg.h"

int RunValidityInputDialog(CTrovCheckerDoc& doc, QWidget* parent) {
    CValidityInputDlg dlg(doc, parent);
    return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int RunSensorSettingListDialog(CTrovCheckerDoc& doc, CTrovCheckerCore& core, QWidget* parent) {
    if (g_sensorRunner)
        return g_sensorRunner(doc, core, parent);
    CSensorSettingListDlg dlg(doc, core, parent);
    return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

#else
// Built without the settings dialogs: say so instead of pretending that the
// settings were confirmed.

int RunValidityInputDialog(CTrovCheckerDoc&, QWidget*) {
    AfxMessageBox(IDS_NOT_INTEGRATED, MB_OK | MB_ICONINFORMATION);
    return IDCANCEL;
}

int RunSensorSettingListDialog(CTrovCheckerDoc& doc, CTrovCheckerCore& core, QWidget* parent) {
    if (g_sensorRunner)
        return g_sensorRunner(doc, core, parent);
    AfxMessageBox(IDS_NOT_INTEGRATED, MB_OK | MB_ICONINFORMATION);
    return IDCANCEL;
}
#endif
