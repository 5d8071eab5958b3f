#pragma once
// The settings dialogs the workflow view opens, behind one function each so
// that the view does not depend on how the dialogs are built.
#include <functional>

#include <QWidget>

#include "checker/shell/Export.h"

class CTrovCheckerDoc;
class CTrovCheckerCore;

/// The validity check's input settings (dialog 142) for the document's
/// validity setting; returns IDOK or IDCANCEL. `stored` (may be null) is
/// set when the record was written, which a failed OK followed by Cancel
/// does too.
int RunValidityInputDialog(CTrovCheckerDoc& doc, QWidget* parent, bool* stored = nullptr);
/// The sensor settings list (dialog 138); returns IDOK or IDCANCEL. The
/// caller restores the settings on anything but IDOK.
int RunSensorSettingListDialog(CTrovCheckerDoc& doc, CTrovCheckerCore& core, QWidget* parent);

/// Replaces what RunSensorSettingListDialog shows (a test's stand-in for
/// the user's edits); an empty function restores the dialog.
using SensorDialogRunner = std::function<int(CTrovCheckerDoc&, CTrovCheckerCore&, QWidget*)>;
CHECKER_SHELL_API void SetSensorSettingListDialogRunner(SensorDialogRunner runner);
