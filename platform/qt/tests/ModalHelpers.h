#pragma once
// Answers the next modal dialog of a test from inside its event loop.
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

/// Runs `act` on the modal widget as soon as one is open (polled from the
/// event loop, so the call that opens it may block meanwhile).
inline void WhenModalOpens(const std::function<void(QWidget*)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

/// Clicks the button of `dialog` whose text is `text`.
inline bool ClickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible()) {
            b->click();
            return true;
        }
    return false;
}

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "platform/qt/WarningDlg.h"

/// For its lifetime, answers every message box and warning box that opens
/// with its default button (OK) and records their texts in order; other
/// modal dialogs are left alone.
class ModalAnswerer {
public:
    ModalAnswerer() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    QStringList texts;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts << box->text();
            if (QAbstractButton* b = box->defaultButton())
                b->click();
            else
                box->accept();
        } else if (auto* warning = qobject_cast<CWarningDlg*>(modal)) {
            texts << warning->GetMessage();
            warning->GetOkButton()->click();
        }
    }
    QTimer m_timer;
};
