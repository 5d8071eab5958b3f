#pragma once
// The warning box (dialog 12103): a picture, the message in a read-only text
// field sized to it, OK and optionally Cancel.
#include <QDialog>

#include "platform/qt/QtExport.h"

class QPlainTextEdit;
class QPushButton;

class PLATFORM_QT_API CWarningDlg : public QDialog {
    Q_OBJECT
public:
    /// `caption` empty: the application's name. Line ends may be "\r\n".
    CWarningDlg(const QString& message, const QString& caption, bool cancel,
                QWidget* parent = nullptr);

    QString GetMessage() const;
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetCancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Grows or shrinks the text field to the wrapped message's height.
    void FitText();

    QPlainTextEdit* m_text;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
