#pragma once
// The about box (100): the program's description, version and copyright.
#include <QDialog>

#include "checker/shell/Export.h"

class QLabel;

/// The program's version information, filled in by the build.
struct CVersionInfo {
    QString description;
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
    QString copyright;
};

CHECKER_SHELL_API CVersionInfo ProgramVersionInfo();
/// "%s\nVersion. %d.%d.%d build(%d)" of `info`.
CHECKER_SHELL_API QString AboutFirstLine(const CVersionInfo& info);

class CHECKER_SHELL_API CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QString GetFirstLine() const;
    QString GetSecondLine() const;

private:
    QLabel* m_line1;
    QLabel* m_line2;
};
