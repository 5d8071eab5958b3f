/*
 * Keeps the chosen language and connects a loaded .qm file to platform/core's text translator.
 * AfxInstallTranslations loads the file and records the language. It then installs a translating
 * function that keeps the translator alive, and lets InstallQtTexts add or remove Qt's Japanese
 * texts. g_qtTexts tracks that translator, so repeated calls never install it twice or remove one
 * that is absent.
 */
#include "platform/qt/Translations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/core/Translation.h"

namespace {

// Stays Japanese until an installation succeeds; a failed load leaves it unchanged.
TrovLanguage g_language = TrovLanguage::kJapanese;
/// Qt's own Japanese texts (file dialogs, standard buttons) while the
/// language is Japanese; owned by the application.
QTranslator* g_qtTexts = nullptr;

void InstallQtTexts(TrovLanguage language) {
    // Without an application there is nothing to install into; a later call made once the
    // application exists installs the texts.
    if (!QCoreApplication::instance())
        return;
    if (language == TrovLanguage::kJapanese && !g_qtTexts) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // When Qt's translation cannot be loaded it is dropped at once, and Qt's texts stay
        // untranslated.
        if (!translator->load(QStringLiteral("qtbase_ja"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return;
        }
        QCoreApplication::installTranslator(translator);
        g_qtTexts = translator;
        // Clears the pointer however the translator is destroyed, whether by the delete below or
        // with the application, so it never dangles.
        QObject::connect(translator, &QObject::destroyed, [] { g_qtTexts = nullptr; });
    } else if (language == TrovLanguage::kEnglish && g_qtTexts) {
        QCoreApplication::removeTranslator(g_qtTexts);
        delete g_qtTexts;
    }
}

} // namespace

TrovLanguage AfxChooseLanguage() {
    // Trimmed and lower-cased, so " JA " or "ja_JP" both pick Japanese; any other value falls
    // through to the desktop's language.
    const QByteArray forced = qgetenv("TROV_LANG").trimmed().toLower();
    if (forced.startsWith("ja"))
        return TrovLanguage::kJapanese;
    if (forced.startsWith("en"))
        return TrovLanguage::kEnglish;
    const QStringList languages = QLocale::system().uiLanguages();
    // An empty language list falls back to the locale's name.
    const QString first = languages.isEmpty() ? QLocale::system().name() : languages.front();
    return first.startsWith(QLatin1String("ja")) ? TrovLanguage::kJapanese : TrovLanguage::kEnglish;
}

bool AfxInstallTranslations(TrovLanguage language, const QString& base) {
    const QString file = base + (language == TrovLanguage::kJapanese ? QStringLiteral("_ja.qm")
                                                                     : QStringLiteral("_en.qm"));
    auto translator = std::make_shared<QTranslator>();
    // On failure nothing changes: the language, the text translator and Qt's texts stay as they
    // were.
    if (!translator->load(file))
        return false;
    g_language = language;
    // The lambda shares ownership of the translator, so the translator lives as long as the
    // installed function does, well after this call returns.
    AfxSetTextTranslator([translator](const char* context, const char* text) {
        const QString translated = translator->translate(context, text);
        // translate gives an empty string when the file has no entry, and that is passed on as an
        // empty CString.
        return translated.isEmpty() ? CString() : CString(translated.toUtf8().constData());
    });
    InstallQtTexts(language);
    return true;
}

TrovLanguage AfxGetLanguage() {
    return g_language;
}

QString AfxTr(const char* text) {
    // Looks the text up through platform/core's translator under the window-text context and
    // converts the UTF-8 result back to a QString.
    return QString::fromUtf8(AfxTranslateText(kWindowTextContext, text).GetString());
}
