#pragma once
// A push button that draws an icon beside its text, laid out by a few
// simple rules (used by the start dialog and the settings dialogs).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QSize>

#include "platform/core/Types.h"
#include "platform/qt/QtExport.h"

/// The image sits at the left margin, vertically centred, and the text is
/// centred in the space right of the image and the gap; without text the
/// image is centred, without an image the text. A pressed button moves both
/// one pixel right and down. Disabled buttons draw image and text greyed and
/// never a focus rectangle.
class PLATFORM_QT_API CIconButton : public QPushButton {
    Q_OBJECT
public:
    explicit CIconButton(QWidget* parent = nullptr);
    explicit CIconButton(const QString& text, QWidget* parent = nullptr);
    ~CIconButton() override;

    /// Loads icon resource `id` (see QtResources.h) drawn at `width` ×
    /// `height` pixels and repaints. FALSE, and the previous icon kept, when
    /// the program has no such icon.
    BOOL SetIcon(UINT id, int width, int height);
    /// Sets the gap between image and text (may be negative: the text then
    /// moves over the image's right edge), switches automatic layout on,
    /// repaints, and returns the previous gap.
    int SetIconTextGap(int gap);

    /// A bitmap drawn when no icon is set, with an optional picture for the
    /// disabled state (null: the bitmap greyed).
    void SetBitmap(const QPixmap& bitmap, const QPixmap& disabled = QPixmap());
    /// Places image and text at fixed positions (client coordinates of
    /// their top left corners) and switches automatic layout off.
    void SetPositions(QPoint image, QPoint text);
    /// Left margin of the image in automatic layout (initially 4).
    void SetLeftMargin(int margin);
    /// A small triangle at the top left, in `colour`.
    void SetDropDownMark(bool on, QColor colour = Qt::black);
    /// A one-pixel black frame around everything else.
    void SetDefaultFrame(bool on);

    int GetIconTextGap() const { return m_nGap; }
    QSize GetImageSize() const { return m_imageSize; }
    bool HasImage() const;

    /// Where the image and the text are drawn in the current state
    /// (pressed offset included); for tests and for screen readers' hints.
    QRect ImageRect() const;
    QRect TextRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect ContentRect() const;
    QPixmap CurrentImage() const;

    QIcon m_icon;
    QPixmap m_bitmap;
    QPixmap m_disabledBitmap;
    QSize m_imageSize;
    int m_nLeftMargin = 4;
    int m_nGap = 8;
    bool m_bAutoLayout = true;
    QPoint m_imagePos;
    QPoint m_textPos;
    bool m_bDropDown = false;
    QColor m_dropDownColour = Qt::black;
    bool m_bDefaultFrame = false;
};
