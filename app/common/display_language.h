#pragma once

#include <functional>
#include <optional>
#include <string>

// The languages the program speaks to its user. English is what every script and test reads,
// so it is also what any other language, and the C locale, get.
enum class TDisplayLanguage { English, German, Czech };

// The value of a locale variable (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), none when unset.
using TLocaleVariable = std::function<std::optional<std::string>(const char* name)>;

// The language of the messages on a POSIX system, as gettext chooses it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names the messages' locale; a C or POSIX
// locale (or none) gives English whatever LANGUAGE says. Otherwise LANGUAGE's list, in
// order, and then the locale itself: the first language of them that the program speaks.
TDisplayLanguage DisplayLanguageFromLocale(const TLocaleVariable& variable);

// The language the system chose for the user: the locale of the process's environment on POSIX
// systems, the user's UI language on Windows. For a front end's main only.
TDisplayLanguage DisplayLanguageFromEnvironment();

// "en", "de" or "cs": the suffix of the translation files.
const char* LanguageCode(TDisplayLanguage language);
