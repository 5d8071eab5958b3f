#pragma once
// The loading notice (dialog 137) shown while the host opens a project. One
// exists at most, reached through the functions below.
#include <QDialog>

#include "platform/qt/QtExport.h"

class QLabel;

class PLATFORM_QT_API CLoadDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoadDlg(QWidget* parent = nullptr);
    ~CLoadDlg() override;

    void SetText(const QString& text);
    QString GetText() const;

protected:
    /// Escape would close a dialog; the notice stays until the load ends.
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    QLabel* m_file;
};

/// Creates the notice modeless on `parent` (null: the main window), shows
/// and returns it; an existing notice is returned unchanged.
PLATFORM_QT_API CLoadDlg* ShowLoading(QWidget* parent = nullptr);
/// Sets the file line of `notice` (null: nothing).
PLATFORM_QT_API void SetLoadingText(CLoadDlg* notice, const QString& text);
/// Destroys the notice; nothing when none is shown.
PLATFORM_QT_API void CloseLoading();
/// The notice shown now, or null.
PLATFORM_QT_API CLoadDlg* GetLoading();
