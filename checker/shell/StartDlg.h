#pragma once
// The start dialog (130): new, open, open from the recent files, about.
#include <QDialog>

#include "checker/shell/Export.h"

class CIconButton;
class CTrovCheckerApp;
class QPushButton;
class QTreeWidget;

class CHECKER_SHELL_API CStartDlg : public QDialog {
    Q_OBJECT
public:
    CStartDlg(CTrovCheckerApp& app, QWidget* parent = nullptr);

    /// Refills the list from the application's recent files: name without
    /// folder and extension, then the folder.
    void FillList();

    CIconButton* GetNewButton() const { return m_new; }
    CIconButton* GetOpenButton() const { return m_open; }
    CIconButton* GetRecentButton() const { return m_recent; }
    QTreeWidget* GetList() const { return m_list; }

    void OnNew();
    void OnOpen();
    void OnOpenRecent();

protected:
    /// Enter on a selected recent file opens it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Opens centred on the screen: the main window it belongs to is not
    /// shown yet.
    void showEvent(QShowEvent* event) override;

private:
    CTrovCheckerApp& m_app;
    CIconButton* m_new;
    CIconButton* m_open;
    CIconButton* m_recent;
    QTreeWidget* m_list;
    QPushButton* m_about;
};
