#pragma once
// The one place where the dialogs make their icon push buttons (the
// program's CIconButton with its pictures).
#include "checker/dialogs/Export.h"
#include "platform/core/Types.h"

class QPushButton;
class QWidget;

/// Icon resources the dialogs show on their buttons.
inline constexpr UINT IDI_SETTING_ADD = 134;
inline constexpr UINT IDI_BROWSE = 135;
inline constexpr UINT IDI_SETTING_DELETE = 140;
inline constexpr UINT IDI_SETTING_EDIT = 141;

/// A push button showing icon `iconId` at 16 × 16 pixels, owned by
/// `parent`, with `toolTip` (UTF-8) as its tool tip.
CHECKER_DIALOGS_API QPushButton* CreateIconButton(UINT iconId, const char* toolTip,
                                                  QWidget* parent);
