#pragma once
// The main window: fixed to the workflow form's size, with menus, tool bar
// and status bar.
#include <map>
#include <vector>

#include <QMainWindow>

#include "checker/shell/Export.h"
#include "platform/core/Types.h"

class CTrovCheckerApp;
class CTrovCheckerView;
class QAction;
class QLabel;
class QMenu;
class QToolBar;

class CHECKER_SHELL_API CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CTrovCheckerApp& app);
    ~CMainFrame() override;

    CTrovCheckerView* GetView() const { return m_view; }
    /// The action of command `id` (menus, tool bar, accelerators), or null.
    QAction* GetAction(UINT id) const;
    QToolBar* GetToolBar() const { return m_toolBar; }
    /// Fits the window to the form; the user cannot resize it.
    void RecalcLayout();
    /// Rebuilds the recent-file entries of the file menu.
    void UpdateRecentFiles();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, UINT id, const char* text);
    void AddEditCommands();
    /// F6 and Shift+F6: the focus to the next (+1) or previous (-1) pane.
    void SwitchPane(int step);
    /// Shows serialisation progress (child i of n) in the status bar.
    bool OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

    CTrovCheckerApp& m_app;
    CTrovCheckerView* m_view;
    QToolBar* m_toolBar;
    QMenu* m_fileMenu;
    QAction* m_recentPlaceholder = nullptr;
    QAction* m_recentEnd = nullptr;
    std::vector<QAction*> m_recentActions;
    std::map<UINT, QAction*> m_actions;
};
