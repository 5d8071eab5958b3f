#pragma once
// The view's two input-settings commands, whole: what the application
// window's buttons call, and what a tool that shows the dialogs can call.
#include "checker/dialogs/Export.h"

class CTrovCheckerCore;
class CTrovSensorSetting;
class QWidget;

/// The validity check's input settings: runs CValidityInputDlg over the
/// core's document with `parent` as owner, then tells the core's listener
/// to refresh the step buttons, whatever the dialog returned. Returns the
/// dialog's result (QDialog::Accepted or Rejected).
CHECKER_DIALOGS_API int RunValidityInputSettings(CTrovCheckerCore& core, QWidget* parent);

/// The sensor-placement check's input settings: runs CSensorSettingListDlg
/// (which restores the settings group when it is not confirmed), refreshes
/// the step buttons, then ends the host the rim-excitation lookups may have
/// started. Returns the dialog's result.
CHECKER_DIALOGS_API int RunSensorSettingList(CTrovCheckerCore& core, QWidget* parent);

/// One sensor setting of the core's document in CSensorInputDlg, with the
/// host (started hidden when needed) naming the structures of a chosen rim
/// subsystem. Edits are stored in `setting` as the dialog goes; undoing them
/// after a Cancel is the caller's business. True when the user confirmed.
CHECKER_DIALOGS_API bool EditSensorSetting(CTrovCheckerCore& core, CTrovSensorSetting& setting,
                                           QWidget* parent);
