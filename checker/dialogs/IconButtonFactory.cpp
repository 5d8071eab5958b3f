/*
 * Makes the dialogs' icon buttons: a CIconButton with a 16-pixel square icon and, when `toolTip`
 * is not null, its translated tool tip.
 */
#include "checker/dialogs/IconButtonFactory.h"

#include "platform/qt/IconButton.h"
#include "platform/qt/Translations.h"

namespace {

constexpr int kIconSize = 16;

} // namespace

QPushButton* CreateIconButton(UINT iconId, const char* toolTip, QWidget* parent) {
    auto* button = new CIconButton(parent);
    button->SetIcon(iconId, kIconSize, kIconSize);
    if (toolTip)
        button->setToolTip(AfxTr(toolTip));
    return button;
}
