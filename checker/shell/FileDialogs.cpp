#include "checker/shell/FileDialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/ScreenFit.h"
#include "platform/qt/Translations.h"

namespace {
const char* const kDocumentFilter = "TrovCh ﾌｧｲﾙ (*.trov)";
}

CProjectFileDlg::CProjectFileDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString("hostfile%1").arg(IDD_HOST_PROJECT_FILE));
    setWindowTitle(AfxTr("Vibrixファイル選択"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1011"));
    m_edit->setMinimumWidth(360);
    m_browse = new QPushButton(AfxTr("開く"), this);
    m_browse->setObjectName(QStringLiteral("1013"));
    m_browse->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(AfxTr("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(m_edit, 1);
    row->addWidget(m_browse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    connect(m_browse, &QPushButton::clicked, this, &CProjectFileDlg::Browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CProjectFileDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!parentWidget() || !parentWidget()->isVisible())
        AfxCentreWindow(*this);
}

QString CProjectFileDlg::GetPath() const {
    return m_edit->text().trimmed();
}

void CProjectFileDlg::Browse() {
    QFileDialog dialog(this, AfxTr("Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙを開く"), QString(),
                       AfxTr("Vibrix ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ (*.rvp)"));
    dialog.setObjectName(QStringLiteral("browse1013"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!GetPath().isEmpty())
        dialog.selectFile(GetPath());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_edit->setText(dialog.selectedFiles().front());
}

QString ChooseHostProjectFile(QWidget* parent) {
    CProjectFileDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Not null even when empty: OK with an empty text is an answer.
    return dialog.GetPath().isNull() ? QStringLiteral("") : dialog.GetPath();
}

QString ChooseDocumentToOpen(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, AfxTr("開く"), QString(), AfxTr(kDocumentFilter));
}

QString ChooseDocumentToSave(QWidget* parent, const QString& suggestion) {
    QString path = QFileDialog::getSaveFileName(parent, AfxTr("名前を付けて保存"), suggestion,
                                                AfxTr(kDocumentFilter));
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".trov"), Qt::CaseInsensitive))
        path += QStringLiteral(".trov");
    return path;
}
