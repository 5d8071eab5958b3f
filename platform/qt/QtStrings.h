#pragma once
// The one conversion between the system's strings and Qt's: a CString holds
// UTF-8 bytes, a QString UTF-16. Every byte of the CString counts (its
// length, not its first NUL); bytes that are no UTF-8 become U+FFFD.
#include <QString>

#include "platform/core/CString.h"

inline QString ToQString(const CString& text) {
    return QString::fromUtf8(text.GetString(), text.GetLength());
}

inline CString FromQString(const QString& text) {
    return CString(text.toUtf8().toStdString());
}
