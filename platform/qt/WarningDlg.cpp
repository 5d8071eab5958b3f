/*
 * Builds the warning box: a picture beside a fixed-width, read-only field that wraps the message,
 * plus OK and a Cancel that is shown only when asked for. FitText measures the wrapped message
 * with the field's font and sets the field's height. It runs once in the constructor and again
 * when the dialog is shown, after which adjustSize fits the dialog around the new height. OK
 * accepts and Cancel rejects.
 */
#include "platform/qt/WarningDlg.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/qt/QtResources.h"
#include "platform/qt/Translations.h"
#include "platform/ui/UiServices.h"

CWarningDlg::CWarningDlg(const QString& message, const QString& caption, bool cancel,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName("warning12103");
    setWindowTitle(AfxTr("警告"));
    setWindowTitle(caption.isEmpty() ? QString::fromUtf8(AfxGetAppName().GetString()) : caption);
    auto* picture = new QLabel(this);
    picture->setObjectName("12004");
    picture->setPixmap(AfxLoadBitmap(IDB_WARNING));
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("12003");
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setStyleSheet("QPlainTextEdit { background: transparent; }");
    QString plain = message;
    // Removing every carriage return turns "\r\n" line ends into "\n", so GetMessage returns the
    // text without them.
    plain.remove(QLatin1Char('\r'));
    m_text->setPlainText(plain);
    // The fixed width, with the horizontal bar off, makes long lines wrap; only the height follows
    // the message.
    m_text->setFixedWidth(400);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName("1");
    // Being the default button, OK answers Enter.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(AfxTr("ｷｬﾝｾﾙ"), this);
    m_cancel->setObjectName("2");
    // Hidden rather than left out, so GetCancelButton always has a button to return.
    m_cancel->setVisible(cancel);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    FitText();
}

QString CWarningDlg::GetMessage() const {
    return m_text->toPlainText();
}

void CWarningDlg::FitText() {
    // The field keeps its width; its height follows the wrapped message.
    const int frame = m_text->frameWidth();
    const int margin = static_cast<int>(m_text->document()->documentMargin());
    // The width inside the frame and the document margins, less 4 more pixels; with a frame of 0
    // and margins of 4, a 400-pixel field wraps at 400 - 8 - 4 = 388.
    const int wrapWidth = m_text->width() - 2 * frame - 2 * margin - 4;
    const QRect bounds =
        QFontMetrics(m_text->font())
            .boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap, m_text->toPlainText());
    const int height = bounds.height() + 2 * frame + 2 * margin + 6;
    // Beyond 480 pixels the field stops growing, and its vertical scroll bar takes over.
    m_text->setFixedHeight(std::min(height, 480));
}

void CWarningDlg::showEvent(QShowEvent* event) {
    // The base handles the show first; the refit and adjustSize then use the field as it is shown.
    QDialog::showEvent(event);
    FitText();
    adjustSize();
}
