#include "checker/shell/ColorButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    const QPalette& p = palette();
    m_text = p.color(QPalette::ButtonText);
    m_face = p.color(QPalette::Button);
    m_disabledFace = m_face;
    m_light = p.color(QPalette::Midlight);
    m_highlight = p.color(QPalette::Light);
    m_shadow = p.color(QPalette::Mid);
    m_darkShadow = p.color(QPalette::Shadow);
}

void CColorButton::SetColors(QColor text, QColor face) {
    m_text = text;
    m_face = face;
    update();
}

namespace {

void Frame3D(QPainter& p, QRect r, QColor topLeft, QColor bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

void CColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect().adjusted(0, 0, -1, -1);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    p.fillRect(rect(), enabled ? m_face : m_disabledFace);

    if ((hasFocus() || isDefault()) && !pressed) {
        p.setPen(Qt::black);
        p.drawRect(r);
        r.adjust(1, 1, -1, -1);
    }
    if (pressed) {
        Frame3D(p, r, m_darkShadow, m_darkShadow);
        Frame3D(p, r.adjusted(1, 1, -1, -1), m_shadow, m_shadow);
    } else {
        Frame3D(p, r, m_highlight, m_darkShadow);
        Frame3D(p, r.adjusted(1, 1, -1, -1), m_light, m_shadow);
    }

    const QRect textArea = rect().adjusted(4, 4, -4, -4);
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;
    if (!enabled) {
        p.setPen(Qt::white);
        p.drawText(textArea.translated(1, 1), flags, text());
        p.setPen(QColor(128, 128, 128));
        p.drawText(textArea, flags, text());
    } else {
        p.setPen(m_text);
        p.drawText(pressed ? textArea.translated(1, 1) : textArea, flags, text());
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
