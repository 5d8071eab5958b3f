/*
 * Opens the view's settings dialogs modally and turns their outcome into IDOK or IDCANCEL; a
 * non-empty runner set through SetSensorSettingListDialogRunner takes the sensor dialog's place.
 */
#include "checker/shell/ViewDialogs.h"

#include "checker/core/TrovCheckerCore.h"
#include "checker/dialogs/SensorSettingListDlg.h"
#include "checker/dialogs/ValidityInputDlg.h"
#include "platform/ui/UiServices.h"

namespace {
// Empty until set, so the real dialog runs.
SensorDialogRunner g_sensorRunner;
}

void SetSensorSettingListDialogRunner(SensorDialogRunner runner) {
    g_sensorRunner = std::move(runner);
}

int RunValidityInputDialog(CTrovCheckerDoc& doc, QWidget* parent, bool* stored) {
    CValidityInputDlg dlg(doc, parent);
    const int result = dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    if (stored)
        *stored = dlg.HasStored();
    return result;
}

int RunSensorSettingListDialog(CTrovCheckerDoc& doc, CTrovCheckerCore& core, QWidget* parent) {
    if (g_sensorRunner)
        return g_sensorRunner(doc, core, parent);
    CSensorSettingListDlg dlg(doc, core, parent);
    return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
