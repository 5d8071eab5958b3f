/*
 * Entry points that run the settings dialogs modally over a core's document and then tell the core
 * to refresh. The sensor-list command also asks the core's host to quit afterwards.
 */
#include "checker/dialogs/SettingsCommands.h"

#include "checker/core/TrovCheckerCore.h"
#include "checker/dialogs/RimPartners.h"
#include "checker/dialogs/SensorInputDlg.h"
#include "checker/dialogs/SensorSettingListDlg.h"
#include "checker/dialogs/ValidityInputDlg.h"
#include "platform/core/Exceptions.h"

int RunValidityInputSettings(CTrovCheckerCore& core, QWidget* parent) {
    CValidityInputDlg dialog(core.GetDocument(), parent);
    const int result = dialog.exec();
    core.NotifyRefresh();
    return result;
}

int RunSensorSettingList(CTrovCheckerCore& core, QWidget* parent) {
    int result = QDialog::Rejected;
    {
        CSensorSettingListDlg dialog(core.GetDocument(), core, parent);
        result = dialog.exec();
    }
    core.NotifyRefresh();
    // A failing quit is swallowed so the dialog's result still reaches the caller.
    try {
        core.m_host.Quit();
    } catch (const CException&) {
        // A host that went away on its own needs no ending; the settings
        // are safe either way.
    }
    return result;
}

bool EditSensorSetting(CTrovCheckerCore& core, CTrovSensorSetting& setting, QWidget* parent) {
    // Declared before the dialog so that it outlives it.
    CHostRimPartners partners(core, core.GetDocument());
    CSensorInputDlg dialog(core.GetDocument(), setting, &partners, parent);
    return dialog.exec() == QDialog::Accepted;
}
