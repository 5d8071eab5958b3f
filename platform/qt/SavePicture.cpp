/*
 * Encodes the picture to PNG in memory, then hands the bytes to AfxSaveBytesSafely and turns its
 * CException into false.
 */
#include "platform/qt/SavePicture.h"

#include <QBuffer>
#include <QByteArray>

#include "platform/core/Exceptions.h"
#include "platform/core/SafeSave.h"

bool AfxSavePictureSafely(const QPixmap& picture, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding into memory first means a picture that cannot be encoded never touches the file.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return false;
    try {
        AfxSaveBytesSafely(CString(path.toUtf8().constData()), bytes.constData(),
                           size_t(bytes.size()));
    } catch (const CException&) {
        return false;
    }
    return true;
}
