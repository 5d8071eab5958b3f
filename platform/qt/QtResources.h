#pragma once
// Pictures of the program looked up by resource number, as the dialogs and
// the tool bar name them (icon 134, bitmap 12004, ...).
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "platform/core/Types.h"
#include "platform/qt/QtExport.h"

/// Resource numbers of the pictures this library carries.
constexpr UINT IDR_MAINFRAME = 128;   ///< the application's icon
constexpr UINT IDR_TROVTYPE = 129;    ///< the ".trov" document's icon
constexpr UINT IDI_NEW_FILE = 134;    ///< new file
constexpr UINT IDI_OPEN_FILE = 135;   ///< open file (folder)
constexpr UINT IDI_DELETE = 140;      ///< delete the selected entry
constexpr UINT IDI_EDIT = 141;        ///< edit the selected entry
constexpr UINT IDB_WARNING = 12004;   ///< picture of the warning box
constexpr UINT IDI_SAVE_FILE = 57603; ///< tool bar: save

/// The icon resource `id` with every size it is drawn in; a null icon when
/// the program has no such picture.
PLATFORM_QT_API QIcon AfxLoadIcon(UINT id);
/// The bitmap resource `id` at its own size; a null pixmap when missing.
PLATFORM_QT_API QPixmap AfxLoadBitmap(UINT id);
/// The resource path of picture `id` (":/trov/res/<id>.png"), for style
/// sheets and the desktop files; empty when missing.
PLATFORM_QT_API QString AfxResourcePath(UINT id);
