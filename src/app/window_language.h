// The language of the window's texts. The texts are written in Polish; an English locale gets
// them in English from the translation built beside the program.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QTranslator;

namespace wirolit {

enum class WindowLanguage { Polish, English };

// Reads one variable of the environment; empty when it is not set.
using EnvironmentReader = std::function<QString(const char* name)>;

// The language for the locale of messages, taken as the C library takes it: LC_ALL, else
// LC_MESSAGES, else LANG. English for every English locale (en, en_US.UTF-8, en_GB@euro ...);
// Polish for Polish, C, POSIX, none at all, and every language the window has no texts for.
WindowLanguage LanguageOfLocale(const EnvironmentReader& environment);

// The process's own environment.
QString ProcessEnvironment(const char* name);

// Loads the window's English texts into `translator` from the first of `folders` that holds
// them; false when none does.
bool LoadEnglishTexts(QTranslator& translator, const QStringList& folders);

// Puts the window's texts of the locale in place for every window made from now on: installs
// `translator` with the English texts under an English locale, when found in `folders`. True
// when it did.
bool InstallWindowTexts(QTranslator& translator, const EnvironmentReader& environment,
                        const QStringList& folders);

}  // namespace wirolit
