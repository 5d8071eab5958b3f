/*
 * Sizes and places windows against the screen they open on. CBodyScrollArea reports its body's
 * whole size plus a scroll bar, so AfxFitWindowTo starts from the full content and cuts it to the
 * screen's room only when it does not fit. ScreenOf chooses the screen for both fitting and
 * centring. AfxCentreWindow centres the window's current frame, so it belongs after any fitting.
 */
#include "platform/qt/ScreenFit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace {

/// Caption and frame a window manager adds around a window.
constexpr int kCaptionRoom = 40;
constexpr int kFrameRoom = 12;

/// Asks for the whole body, plus a scroll bar's width in case the height
/// does not fit, so that a vertical scroll never hides the right edge.
class CBodyScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize body = widget()->sizeHint();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // The frame width is counted once for each side.
        return {body.width() + bar + 2 * frameWidth(), body.height() + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override {
        // Lets the dialog shrink to at most 200 by 120 on a small screen; a smaller body keeps its
        // own size.
        return {std::min(sizeHint().width(), 200), std::min(sizeHint().height(), 120)};
    }
};

// Tries the parent's top-level window's screen first, then the window's own, then the primary
// screen.
QScreen* ScreenOf(const QWidget& window) {
    if (const QWidget* parent = window.parentWidget())
        if (QScreen* screen = parent->window()->screen())
            return screen;
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

QScrollArea* AfxCreateScrollingBody(QWidget* body, QWidget* parent) {
    auto* area = new CBodyScrollArea(parent);
    area->setObjectName(QStringLiteral("scrollingBody"));
    area->setFrameShape(QFrame::NoFrame);
    // Resizable, so the body stretches to fill the area when the window is larger than the hint.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(body);
    return area;
}

void AfxFitWindowTo(QWidget& window, const QRect& available) {
    // Example: a 1920 by 1080 available area leaves room for 1908 by 1028; each side keeps at
    // least 100, however small the area.
    const QSize room(std::max(available.width() - kFrameRoom, 100),
                     std::max(available.height() - kCaptionRoom - kFrameRoom, 100));
    // The hint is first raised to the minimum hint, then cut to the room.
    QSize size = window.sizeHint().expandedTo(window.minimumSizeHint()).boundedTo(room);
    // An explicit minimum size wins over the screen, so the window can end up larger than the
    // room.
    size = size.expandedTo(window.minimumSize());
    window.resize(size);
}

void AfxFitWindowToScreen(QWidget& window) {
    if (const QScreen* screen = ScreenOf(window))
        AfxFitWindowTo(window, screen->availableGeometry());
}

void AfxCentreWindow(QWidget& window) {
    QRect area;
    // Only a visible parent is centred on; with a hidden parent the screen's available area is
    // used.
    if (const QWidget* parent = window.parentWidget(); parent && parent->window()->isVisible())
        area = parent->window()->frameGeometry();
    else if (const QScreen* screen = ScreenOf(window))
        area = screen->availableGeometry();
    // With no visible parent and no screen the area is empty, and the window stays where it is.
    if (area.isEmpty())
        return;
    // frameGeometry includes the caption, so the whole window is centred, not just its contents.
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}
