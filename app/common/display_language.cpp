#include "app/common/display_language.h"

#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The language part of a locale name such as "de_AT.UTF-8@euro" or a LANGUAGE entry such
// as "cs": none for a language the program does not speak.
std::optional<TDisplayLanguage> Spoken(std::string_view name)
{
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    if (language == "en")
        return TDisplayLanguage::English;
    if (language == "de")
        return TDisplayLanguage::German;
    if (language == "cs")
        return TDisplayLanguage::Czech;
    return std::nullopt;
}

std::string MessagesLocale(const TLocaleVariable& variable)
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::optional<std::string> value = variable(name);
        if (value && !value->empty())
            return *value;
    }
    return {};
}

bool IsPlainLocale(std::string_view locale)
{
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

} // namespace

TDisplayLanguage DisplayLanguageFromLocale(const TLocaleVariable& variable)
{
    const std::string locale = MessagesLocale(variable);
    // The C locale is the scripts' promise of the plain English texts.
    if (IsPlainLocale(locale))
        return TDisplayLanguage::English;
    if (const std::optional<std::string> list = variable("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (const std::optional<TDisplayLanguage> spoken = Spoken(rest.substr(0, colon)))
                return *spoken;
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return Spoken(locale).value_or(TDisplayLanguage::English);
}

TDisplayLanguage DisplayLanguageFromEnvironment()
{
#ifdef _WIN32
    // The language the resource loader picks the windows' texts in.
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_GERMAN: return TDisplayLanguage::German;
    case LANG_CZECH: return TDisplayLanguage::Czech;
    default: return TDisplayLanguage::English;
    }
#else
    return DisplayLanguageFromLocale([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    });
#endif
}

const char* LanguageCode(TDisplayLanguage language)
{
    switch (language) {
    case TDisplayLanguage::German: return "de";
    case TDisplayLanguage::Czech: return "cs";
    case TDisplayLanguage::English: break;
    }
    return "en";
}
