#pragma once
// Windows that open on any screen: a dialog body that scrolls when the
// screen is smaller than the dialog, and a size bounded by the screen.
#include <QRect>

#include "platform/qt/QtExport.h"

class QScrollArea;
class QWidget;

/// Puts `body` into a frameless scroll area (returned, owned by `parent`)
/// whose size hint is the body's whole size, so the dialog opens as large as
/// its contents and scrolls only where the screen is smaller. Buttons that
/// must stay reachable (OK, Cancel) belong outside the body.
PLATFORM_QT_API QScrollArea* AfxCreateScrollingBody(QWidget* body, QWidget* parent);

/// Resizes `window` to its size hint, bounded by `available` less the room
/// the window manager takes for the caption and the frame.
PLATFORM_QT_API void AfxFitWindowTo(QWidget& window, const QRect& available);

/// AfxFitWindowTo with the available area of the screen the window opens on
/// (its parent's, else the primary screen).
PLATFORM_QT_API void AfxFitWindowToScreen(QWidget& window);

/// Centres `window` on its parent window, or on the screen without one.
PLATFORM_QT_API void AfxCentreWindow(QWidget& window);
