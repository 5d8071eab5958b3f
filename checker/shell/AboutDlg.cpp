#include "checker/shell/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/QtResources.h"
#include "platform/qt/Translations.h"

#ifndef TROV_VERSION_MAJOR
#define TROV_VERSION_MAJOR 0
#define TROV_VERSION_MINOR 0
#define TROV_VERSION_PATCH 0
#endif
#ifndef TROV_BUILD_NUMBER
#define TROV_BUILD_NUMBER 0
#endif

CVersionInfo ProgramVersionInfo() {
    CVersionInfo info;
    info.description = AfxTr("構造入力準備チェッカー TrovChecker");
    info.major = TROV_VERSION_MAJOR;
    info.minor = TROV_VERSION_MINOR;
    info.patch = TROV_VERSION_PATCH;
    info.build = TROV_BUILD_NUMBER;
    info.copyright = QStringLiteral("Copyright (C) Talvane and Associates");
    return info;
}

QString AboutFirstLine(const CVersionInfo& info) {
    const QString version =
        QString::asprintf("%d.%d.%d build(%d)", info.major, info.minor, info.patch, info.build);
    return QStringLiteral("%1\nVersion. %2").arg(info.description, version);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("about100");
    setWindowTitle(AfxTr("TrovCheckerのﾊﾞｰｼﾞｮﾝ情報"));
    const CVersionInfo info = ProgramVersionInfo();
    auto* icon = new QLabel(this);
    icon->setPixmap(AfxLoadIcon(IDR_MAINFRAME).pixmap(32, 32));
    m_line1 = new QLabel(AboutFirstLine(info), this);
    m_line1->setObjectName("1039");
    m_line2 = new QLabel(info.copyright, this);
    m_line2->setObjectName("1058");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_line1);
    texts->addWidget(m_line2);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

QString CAboutDlg::GetFirstLine() const {
    return m_line1->text();
}

QString CAboutDlg::GetSecondLine() const {
    return m_line2->text();
}
