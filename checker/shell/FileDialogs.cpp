#include "checker/shell/FileDialogs.h"

#include <QFileDialog>

namespace {
const char* const kDocumentFilter = "TrovCh ﾌｧｲﾙ (*.trov)";
}

std::unique_ptr<QFileDialog> MakeHostProjectFileDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Vibrixファイル選択"),
                                                QString(), QStringLiteral("Vibrix ﾌｧｲﾙ (*.rvp)"));
    dialog->setObjectName(QString("hostfile%1").arg(IDD_HOST_PROJECT_FILE));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

QString ChooseHostProjectFile(QWidget* parent) {
    std::unique_ptr<QFileDialog> dialog = MakeHostProjectFileDialog(parent);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().front();
}

QString ChooseDocumentToOpen(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("開く"), QString(),
                                        QString::fromUtf8(kDocumentFilter));
}

QString ChooseDocumentToSave(QWidget* parent, const QString& suggestion) {
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("名前を付けて保存"),
                                                suggestion, QString::fromUtf8(kDocumentFilter));
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".trov"), Qt::CaseInsensitive))
        path += QStringLiteral(".trov");
    return path;
}
