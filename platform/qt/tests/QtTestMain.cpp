// The main of the window tests: one QApplication for the whole program, on
// the offscreen platform unless the caller chose another, in the language
// of TROV_LANG.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/qt/Translations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The language the test asks for (ctest sets TROV_LANG=ja); without the
    // program's translations linked in, the texts stay as written.
    AfxInstallTranslations(AfxChooseLanguage(), QStringLiteral(":/i18n/trovchecker"));
    return RUN_ALL_TESTS();
}
