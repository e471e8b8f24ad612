#include "app/window_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

namespace wirolit {

WindowLanguage LanguageOfLocale(const EnvironmentReader& environment) {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.isEmpty()) break;
    }
    // The language is what comes before the territory, the codeset and the modifier.
    QString language = locale;
    for (const QChar end : {u'_', u'.', u'@'}) language = language.section(end, 0, 0);
    return language == u"en" ? WindowLanguage::English : WindowLanguage::Polish;
}

QString ProcessEnvironment(const char* name) {
    return qEnvironmentVariable(name);
}

bool LoadEnglishTexts(QTranslator& translator, const QStringList& folders) {
    // The exact file only: the translator's own search would go on to shorter names.
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(QStringLiteral("wirolit_en.qm"));
        if (QFileInfo::exists(file) && translator.load(file)) return true;
    }
    return false;
}

bool InstallWindowTexts(QTranslator& translator, const EnvironmentReader& environment,
                        const QStringList& folders) {
    return LanguageOfLocale(environment) == WindowLanguage::English &&
           LoadEnglishTexts(translator, folders) &&
           QCoreApplication::installTranslator(&translator);
}

}  // namespace wirolit
