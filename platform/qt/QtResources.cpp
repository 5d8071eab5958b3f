#include "platform/qt/QtResources.h"

#include <QFile>

// The pictures are compiled into this library; a program that links it has
// them without installing files.
static void RegisterIcons() {
    Q_INIT_RESOURCE(icons);
}

static void InitIcons() {
    static const bool registered = (RegisterIcons(), true);
    (void)registered;
}

QString AfxResourcePath(UINT id) {
    InitIcons();
    const QString path = QStringLiteral(":/trov/res/%1.png").arg(id);
    return QFile::exists(path) ? path : QString();
}

QIcon AfxLoadIcon(UINT id) {
    const QString path = AfxResourcePath(id);
    if (path.isEmpty())
        return {};
    QIcon icon(path);
    // Large variants keep the desktop's big icons sharp.
    const QString large = QStringLiteral(":/trov/res/%1-large.png").arg(id);
    if (QFile::exists(large))
        icon.addFile(large);
    return icon;
}

QPixmap AfxLoadBitmap(UINT id) {
    const QString path = AfxResourcePath(id);
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}
