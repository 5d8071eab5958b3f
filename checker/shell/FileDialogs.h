#pragma once
// The file dialogs of the file commands.
#include <memory>

#include <QDialog>
#include <QString>
#include <QWidget>

#include "checker/shell/Export.h"

constexpr unsigned IDD_HOST_PROJECT_FILE = 131;

class QLineEdit;
class QPushButton;

/// Dialog 131 "Vibrixファイル選択", the host project of a new document: the
/// path is typed into edit 1011 or chosen with "開く" (1013). Any text is
/// accepted, an empty one too; whether it names a project the host can
/// open is found when the host opens it.
class CHECKER_SHELL_API CProjectFileDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProjectFileDlg(QWidget* parent = nullptr);
    QString GetPath() const;
    QLineEdit* GetEdit() const { return m_edit; }
    QPushButton* GetBrowseButton() const { return m_browse; }
    /// Browse (1013): an open-file dialog starting at the text; the chosen
    /// full path replaces it.
    void Browse();

protected:
    /// Centred on the screen while the main window is not shown yet (a new
    /// document from the start dialog).
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    QPushButton* m_browse;
};

/// Dialog 131 modal: the path entered (possibly empty), or a null QString
/// when cancelled.
CHECKER_SHELL_API QString ChooseHostProjectFile(QWidget* parent);
/// An existing ".trov" document; "" when cancelled.
CHECKER_SHELL_API QString ChooseDocumentToOpen(QWidget* parent);
/// Where to save the document (".trov" added when missing); "" when
/// cancelled.
CHECKER_SHELL_API QString ChooseDocumentToSave(QWidget* parent, const QString& suggestion);
