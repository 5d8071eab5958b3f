#pragma once
// The file dialogs of the file commands.
#include <memory>

#include <QFileDialog>
#include <QString>
#include <QWidget>

#include "checker/shell/Export.h"

constexpr unsigned IDD_HOST_PROJECT_FILE = 131;

/// Dialog 131 itself, not shown yet.
CHECKER_SHELL_API std::unique_ptr<QFileDialog> MakeHostProjectFileDialog(QWidget* parent);
/// Dialog 131 "Vibrixファイル選択": an existing host project (".rvp"); ""
/// when cancelled.
CHECKER_SHELL_API QString ChooseHostProjectFile(QWidget* parent);
/// An existing ".trov" document; "" when cancelled.
CHECKER_SHELL_API QString ChooseDocumentToOpen(QWidget* parent);
/// Where to save the document (".trov" added when missing); "" when
/// cancelled.
CHECKER_SHELL_API QString ChooseDocumentToSave(QWidget* parent, const QString& suggestion);
