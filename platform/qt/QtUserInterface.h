#pragma once
// The user-interface services with windows: message boxes, the wait cursor,
// the progress dialog, the loading notice and the warning box.
#include <functional>

#include <QWidget>

#include "platform/qt/QtExport.h"
#include "platform/ui/UiServices.h"

/// The window dialogs and notices are centred on when their caller names no
/// parent (null until the application sets it; not owned).
PLATFORM_QT_API QWidget* AfxGetMainWindow();
PLATFORM_QT_API void AfxSetMainWindow(QWidget* window);

/// Message box texts and results: the system's captions (the application's
/// name when empty), buttons in the order and with the default of `type`.
class PLATFORM_QT_API CQtUserInterface : public IUserInterface {
public:
    /// Receives what code without windows sends to the main window (the
    /// element tree's serialisation message, for example). Return true when
    /// handled.
    using MainWindowHandler = std::function<bool(UINT, WPARAM, LPARAM)>;

    int MessageBox(const CString& text, const CString& caption, UINT type) override;
    /// Nested calls stack; the normal cursor returns at depth 0.
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    /// False without a main window or handler.
    bool SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
    /// The progress dialog (CreateProgress): SetText is the message line,
    /// IsCancelled pumps events and reads the Cancel button (the run reports
    /// the cancellation itself). A nested call reuses the open dialog and
    /// leaves it open.
    std::unique_ptr<IProgress> BeginProgress(const CString& title) override;
    void ShowLoading(void* parent, const CString& text) override;
    void CloseLoading() override;
    /// The warning box (CWarningDlg) on the main window.
    int WarningBox(const CString& text, const CString& caption, BOOL cancel) override;

    void SetMainWindowHandler(MainWindowHandler handler) { m_handler = std::move(handler); }
    int GetWaitDepth() const { return m_waitDepth; }

private:
    MainWindowHandler m_handler;
    int m_waitDepth = 0;
};
