// Pictures saved the way every file of the program is saved: complete or
// not at all.
#pragma once

#include <QPixmap>
#include <QString>

#include "platform/qt/QtExport.h"

/// Writes `picture` as PNG to `path` through AfxSaveBytesSafely, so that an
/// existing file is replaced only by a whole new one. False, with `path`
/// unchanged, when the picture cannot be encoded or the file not written.
PLATFORM_QT_API bool AfxSavePictureSafely(const QPixmap& picture, const QString& path);
