#pragma once
// The language of the program's texts. The system's texts are written in
// Japanese and stay the default on a Japanese desktop; elsewhere the English
// translation is shown. Texts the product adds in English (the command
// line's) get their Japanese translation the other way round.
#include <QString>

#include "platform/qt/QtExport.h"

enum class TrovLanguage { kJapanese, kEnglish };

/// TROV_LANG ("ja" or "en") when set, else the desktop's language as Qt
/// reads it (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG): Japanese for "ja",
/// English for every other language.
PLATFORM_QT_API TrovLanguage AfxChooseLanguage();

/// Loads the translation `<base>_<ja|en>.qm` (a resource path such as
/// ":/i18n/trovchecker") and installs it as the text translator of
/// platform/core, so that string-table entries and window texts come in
/// `language`; with an application running, Qt's own texts (file dialogs,
/// standard buttons) follow: Japanese ones are installed for Japanese and
/// removed for English. Works before any QApplication exists, for the
/// command line; call it again once the application exists. False when the
/// file is missing; the texts then stay as written.
PLATFORM_QT_API bool AfxInstallTranslations(TrovLanguage language, const QString& base);

/// The language installed last (Japanese before any installation).
PLATFORM_QT_API TrovLanguage AfxGetLanguage();

/// A window text of the program, written in Japanese (UTF-8) in the code, in
/// the installed language.
PLATFORM_QT_API QString AfxTr(const char* text);

/// The translation context of the window texts.
inline constexpr const char* kWindowTextContext = "TrovChecker";
