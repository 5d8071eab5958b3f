#include "checker/dialogs/IconButtonFactory.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int kIconSize = 16;

// The style's pictures stand in for the program's icons until the icon
// button with its own resources is available here.
QStyle::StandardPixmap StandInFor(UINT iconId) {
    switch (iconId) {
    case IDI_SETTING_ADD:
        return QStyle::SP_FileDialogNewFolder;
    case IDI_SETTING_DELETE:
        return QStyle::SP_TrashIcon;
    case IDI_SETTING_EDIT:
        return QStyle::SP_FileDialogDetailedView;
    case IDI_BROWSE:
    default:
        return QStyle::SP_DirOpenIcon;
    }
}

} // namespace

QPushButton* CreateIconButton(UINT iconId, const char* toolTip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    QStyle* style = parent ? parent->style() : QApplication::style();
    button->setIcon(style->standardIcon(StandInFor(iconId)));
    button->setIconSize(QSize(kIconSize, kIconSize));
    if (toolTip)
        button->setToolTip(QString::fromUtf8(toolTip));
    return button;
}
