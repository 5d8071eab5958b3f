#pragma once
// The coloured step buttons of the workflow view.
#include <QColor>
#include <QPushButton>

#include "checker/shell/Export.h"

/// A push button drawn flat in its own face colour with a 3D frame; a
/// disabled one shows its text engraved (white shadow under grey).
class CHECKER_SHELL_API CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(const QString& text = QString(), QWidget* parent = nullptr);

    /// Stores both colours and repaints.
    void SetColors(QColor text, QColor face);
    QColor GetTextColor() const { return m_text; }
    QColor GetFaceColor() const { return m_face; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_text;
    QColor m_face;
    QColor m_disabledFace;
    QColor m_light;
    QColor m_highlight;
    QColor m_shadow;
    QColor m_darkShadow;
};
