/*
 * A single loading notice kept in g_loading. ShowLoading creates and shows it, SetLoadingText
 * changes its file line and paints it at once, and CloseLoading deletes it. The destructor clears
 * the pointer, so GetLoading returns null after any deletion. Escape and reject do nothing, so the
 * user cannot dismiss the notice.
 */
#include "platform/qt/LoadDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/QtUserInterface.h"
#include "platform/qt/Translations.h"

namespace {
// Set only by ShowLoading and cleared by the destructor, which also runs when Qt deletes the
// notice along with its parent.
CLoadDlg* g_loading = nullptr;
}

CLoadDlg::CLoadDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("load137");
    setWindowTitle(AfxTr("ﾛｰﾄﾞ"));
    // Only the title hint is requested, so no close button is asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(AfxTr("読み込み中..."), this));
    m_file = new QLabel(this);
    m_file->setObjectName("1039");
    m_file->setMinimumWidth(320);
    layout->addWidget(m_file);
}

CLoadDlg::~CLoadDlg() {
    if (g_loading == this)
        g_loading = nullptr;
}

void CLoadDlg::SetText(const QString& text) {
    m_file->setText(text);
}

QString CLoadDlg::GetText() const {
    return m_file->text();
}

void CLoadDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// An existing notice is returned as it is, even when another parent is passed.
CLoadDlg* ShowLoading(QWidget* parent) {
    if (g_loading)
        return g_loading;
    g_loading = new CLoadDlg(parent ? parent : AfxGetMainWindow());
    g_loading->show();
    return g_loading;
}

// adjustSize lets the notice grow for a longer file name. Excluding user input means pending
// paints are drawn while clicks and keys wait.
void SetLoadingText(CLoadDlg* notice, const QString& text) {
    if (!notice)
        return;
    notice->SetText(text);
    notice->adjustSize();
    // The host's load blocks this thread next: paint the notice now.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CloseLoading() {
    // Deleting a null pointer does nothing, which covers the case of no notice.
    delete g_loading; // clears the pointer
}

CLoadDlg* GetLoading() {
    return g_loading;
}
