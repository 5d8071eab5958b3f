/*
 * A push button that paints all of itself. paintEvent draws, in order, an optional black frame,
 * the style's bevel with text and icon removed, an optional drop-down triangle, the image from
 * CurrentImage at ImageRect, the text in TextRect, and a focus rectangle. Layout is automatic,
 * built from left margin, gap and centring, until SetPositions fixes both corners; SetIconTextGap
 * switches it back on. Setters store state and then call update, and also updateGeometry when the
 * size hint can change.
 */
#include "platform/qt/IconButton.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "platform/qt/QtResources.h"

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {}

CIconButton::CIconButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

CIconButton::~CIconButton() = default;

// A null icon or a size of zero or less returns FALSE before any member changes, so the earlier
// icon and size stay. While set, an icon takes precedence over any bitmap in CurrentImage.
BOOL CIconButton::SetIcon(UINT id, int width, int height) {
    QIcon icon = AfxLoadIcon(id);
    if (icon.isNull() || width <= 0 || height <= 0)
        return FALSE;
    m_icon = icon;
    m_imageSize = QSize(width, height);
    updateGeometry();
    update();
    return TRUE;
}

// Turning automatic layout back on here undoes an earlier SetPositions.
int CIconButton::SetIconTextGap(int gap) {
    const int old = m_nGap;
    m_nGap = gap;
    m_bAutoLayout = true;
    updateGeometry();
    update();
    return old;
}

void CIconButton::SetBitmap(const QPixmap& bitmap, const QPixmap& disabled) {
    m_bitmap = bitmap;
    m_disabledBitmap = disabled;
    // Only a size not yet set is taken from the bitmap, so a size given to SetIcon earlier wins;
    // drawPixmap then scales the bitmap into ImageRect.
    if (m_imageSize.isEmpty())
        m_imageSize = bitmap.size();
    updateGeometry();
    update();
}

void CIconButton::SetPositions(QPoint image, QPoint text) {
    m_imagePos = image;
    m_textPos = text;
    // sizeHint ignores fixed positions, so only a repaint is needed; the pressed offset still
    // applies to them.
    m_bAutoLayout = false;
    update();
}

void CIconButton::SetLeftMargin(int margin) {
    m_nLeftMargin = margin;
    update();
}

void CIconButton::SetDropDownMark(bool on, QColor colour) {
    m_bDropDown = on;
    m_dropDownColour = colour;
    update();
}

void CIconButton::SetDefaultFrame(bool on) {
    m_bDefaultFrame = on;
    update();
}

bool CIconButton::HasImage() const {
    return !m_icon.isNull() || !m_bitmap.isNull();
}

// With the default frame on, everything else stays one pixel inside the black rectangle paintEvent
// draws at the edge.
QRect CIconButton::ContentRect() const {
    QRect r = rect();
    if (m_bDefaultFrame)
        r.adjust(1, 1, -1, -1);
    return r;
}

// The icon is rendered at m_imageSize for the screen's pixel ratio, in Disabled mode when the
// button is disabled. A bitmap uses the separate disabled picture if one was given, and otherwise
// Qt's greyed rendering of the bitmap.
QPixmap CIconButton::CurrentImage() const {
    const bool enabled = isEnabled();
    if (!m_icon.isNull())
        return m_icon.pixmap(m_imageSize, devicePixelRatioF(),
                             enabled ? QIcon::Normal : QIcon::Disabled);
    if (m_bitmap.isNull())
        return {};
    if (enabled)
        return m_bitmap;
    if (!m_disabledBitmap.isNull())
        return m_disabledBitmap;
    return QIcon(m_bitmap).pixmap(m_bitmap.size(), devicePixelRatioF(), QIcon::Disabled);
}

// Example: content 100×30 with a 16×16 image and margin 4 puts the image at (4, 7) beside text, at
// (42, 7) without text, and at (5, 8) when pressed.
QRect CIconButton::ImageRect() const {
    if (!HasImage())
        return {};
    const QRect area = ContentRect();
    const int shift = isDown() ? 1 : 0;
    QPoint topLeft;
    if (!m_bAutoLayout) {
        topLeft = m_imagePos;
    } else if (text().isEmpty()) {
        topLeft = QPoint(area.left() + (area.width() - m_imageSize.width()) / 2,
                         area.top() + (area.height() - m_imageSize.height()) / 2);
    } else {
        topLeft = QPoint(area.left() + m_nLeftMargin,
                         area.top() + (area.height() - m_imageSize.height()) / 2);
    }
    return QRect(topLeft + QPoint(shift, shift), m_imageSize);
}

// With margin 4, a 16-pixel image and gap 8, the text area starts at x = 28 and reaches the
// content's right edge. paintEvent centres the text inside it.
QRect CIconButton::TextRect() const {
    const QRect area = ContentRect();
    const int shift = isDown() ? 1 : 0;
    QRect r;
    if (!m_bAutoLayout) {
        r = QRect(m_textPos, QPoint(area.right(), area.bottom()));
    } else if (HasImage()) {
        const int left = area.left() + m_nLeftMargin + m_imageSize.width() + m_nGap;
        r = QRect(QPoint(left, area.top()), area.bottomRight());
    } else {
        r = area;
    }
    return r.translated(shift, shift);
}

// Example: margin 4, 16×16 image, gap 8, text advance 50 gives 4 + 16 + 8 + 58 + 4 = 90 wide and
// at least 24 high. The hint is never smaller than the plain button's.
QSize CIconButton::sizeHint() const {
    const QSize base = QPushButton::sizeHint();
    if (!HasImage())
        return base;
    // The 8 pixels are padding around the text's advance; an empty text adds neither text width
    // nor gap.
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 8;
    const int width = m_nLeftMargin + m_imageSize.width() + (text().isEmpty() ? 0 : m_nGap) +
                      textWidth + m_nLeftMargin;
    const int height = std::max(base.height(), m_imageSize.height() + 8);
    return {std::max(base.width(), width), height};
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_bDefaultFrame) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    // The frame only: image and text follow our own layout.
    QStyleOptionButton frame;
    // The style fills state from the button. Text and icon are cleared so it paints only the
    // bevel, and the focus bit is dropped because the focus rectangle is drawn separately below.
    initStyleOption(&frame);
    frame.rect = ContentRect();
    frame.text.clear();
    frame.icon = QIcon();
    frame.state &= ~QStyle::State_HasFocus;
    if (isDown())
        frame.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_PushButtonBevel, &frame, &p, this);

    if (m_bDropDown) {
        // Eight shrinking lines make a small triangle pointing down.
        p.setPen(m_dropDownColour);
        const QPoint origin = ContentRect().topLeft() + QPoint(3, 3);
        // Line i runs from x = i to x = 14 − i in row i, so the widths shrink from 15 pixels to a
        // single pixel at i = 7.
        for (int i = 0; i < 8; ++i)
            p.drawLine(origin + QPoint(i, i), origin + QPoint(14 - i, i));
    }

    const QPixmap image = CurrentImage();
    if (!image.isNull())
        p.drawPixmap(ImageRect(), image);

    if (!text().isEmpty()) {
        // TextShowMnemonic underlines the letter after an ampersand instead of drawing the
        // ampersand.
        const int align = Qt::AlignCenter | Qt::TextShowMnemonic;
        style()->drawItemText(&p, TextRect(), align, palette(), isEnabled(), text(),
                              QPalette::ButtonText);
    }

    // The inset is a quarter of the shorter side up to 15 pixels (8 gives 2) and 3 above that, so
    // small buttons keep a visible focus rectangle.
    if (hasFocus() && isEnabled()) {
        const QRect area = ContentRect();
        const int smaller = std::min(area.width(), area.height());
        const int inset = smaller <= 15 ? smaller / 4 : 3;
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(inset, inset, -inset, -inset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
