// The language of the texts, chosen from the locale variables as gettext chooses the language
// of messages; the C locale keeps the English texts that scripts read.
#include "app/common/ui_language.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

// Checks which language a set of locale variables selects and which code each language has. Each
// case's map stands in for the environment: the test hands UiLanguageFromLocale a lookup into it
// and compares the answer with the expected language. A plain test then pins the three language
// codes.
struct TLocaleCase {
    const char* label;
    std::map<std::string, std::string> variables;
    TUiLanguage expected;
};

std::ostream& operator<<(std::ostream& out, const TLocaleCase& c)
{
    return out << c.label;
}

class UiLanguageTest : public testing::TestWithParam<TLocaleCase> { };

TEST_P(UiLanguageTest, FollowsTheMessagesLocale)
{
    const std::map<std::string, std::string>& variables = GetParam().variables;
    // A name missing from the map gives nullopt, while a variable set to nothing gives an empty
    // string. The two reach the function as different inputs, and the table expects the same
    // treatment for both.
    const TUiLanguage language = UiLanguageFromLocale([&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
    EXPECT_EQ(language, GetParam().expected);
}

// LC_ALL goes before LC_MESSAGES, and that before LANG. LANGUAGE is a list read from the left, but
// it has no say when LANG is C. In "fr:cs_CZ:de" there are no French texts, so Czech wins before
// German is reached; "fr:it" offers nothing, so LANG decides; in "::de:" the empty entries are
// passed over. A locale without texts of its own, such as fr_FR, ends in English.
INSTANTIATE_TEST_SUITE_P(Locales, UiLanguageTest,
    testing::Values(TLocaleCase{"Nothing", {}, TUiLanguage::English},
        TLocaleCase{"LangC", {{"LANG", "C"}}, TUiLanguage::English},
        TLocaleCase{"LangPosix", {{"LANG", "POSIX"}}, TUiLanguage::English},
        TLocaleCase{"CUtf8", {{"LANG", "C.UTF-8"}}, TUiLanguage::English},
        TLocaleCase{"LanguageIgnoredUnderC", {{"LANG", "C"}, {"LANGUAGE", "de"}}, TUiLanguage::English},
        TLocaleCase{"German", {{"LANG", "de_DE.UTF-8"}}, TUiLanguage::German},
        TLocaleCase{"Austrian", {{"LANG", "de_AT.UTF-8@euro"}}, TUiLanguage::German},
        TLocaleCase{"Czech", {{"LANG", "cs_CZ.UTF-8"}}, TUiLanguage::Czech},
        TLocaleCase{"LanguageOnly", {{"LANG", "cs"}}, TUiLanguage::Czech},
        TLocaleCase{"French", {{"LANG", "fr_FR.UTF-8"}}, TUiLanguage::English},
        TLocaleCase{"British", {{"LANG", "en_GB.UTF-8"}}, TUiLanguage::English},
        TLocaleCase{"MessagesOverLang", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "cs_CZ.UTF-8"}}, TUiLanguage::Czech},
        TLocaleCase{"AllOverMessages", {{"LC_ALL", "C"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, TUiLanguage::English},
        TLocaleCase{"EmptyAllIsUnset", {{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, TUiLanguage::German},
        TLocaleCase{
            "LanguageListFirstSpoken", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:cs_CZ:de"}}, TUiLanguage::Czech},
        TLocaleCase{"LanguageListEnglishFirst", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en:de"}}, TUiLanguage::English},
        TLocaleCase{"LanguageListNoneSpoken", {{"LANG", "cs_CZ.UTF-8"}, {"LANGUAGE", "fr:it"}}, TUiLanguage::Czech},
        TLocaleCase{"EmptyLanguage", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", ""}}, TUiLanguage::German},
        TLocaleCase{"EmptyEntries", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "::de:"}}, TUiLanguage::German}));

TEST(LanguageCodeTest, NamesTheTranslationFiles)
{
    // The STREQ form compares the characters; EXPECT_EQ on C strings would compare the pointers.
    EXPECT_STREQ(LanguageCode(TUiLanguage::English), "en");
    EXPECT_STREQ(LanguageCode(TUiLanguage::German), "de");
    EXPECT_STREQ(LanguageCode(TUiLanguage::Czech), "cs");
}

} // namespace
