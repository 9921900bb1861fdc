// The language of the texts, chosen from the locale variables as gettext chooses the language
// of messages; the C locale keeps the English texts that scripts read.
#include "app/common/display_language.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

// One environment and the language it must give. A name missing from `variables` is an unset
// variable, while a name mapped to "" is set but empty; the cases need both.
struct TLocaleCase {
    const char* label;
    std::map<std::string, std::string> variables;
    TDisplayLanguage expected;
};

// GoogleTest prints the parameter of a failing case through this operator, so a failure shows the
// label.
std::ostream& operator<<(std::ostream& out, const TLocaleCase& c)
{
    return out << c.label;
}

class DisplayLanguageTest : public testing::TestWithParam<TLocaleCase> { };

TEST_P(DisplayLanguageTest, FollowsTheMessagesLocale)
{
    const std::map<std::string, std::string>& variables = GetParam().variables;
    // The lookup reads the case's map, not the process environment, so the result can't depend on
    // the locale of the machine that runs the tests.
    const TDisplayLanguage language = DisplayLanguageFromLocale([&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
    EXPECT_EQ(language, GetParam().expected);
}

// LC_ALL goes before LC_MESSAGES, and that before LANG. LANGUAGE is a list tried in order:
// "fr:cs_CZ:de" gives Czech because French has no texts, "en:de" stops at English, and "fr:it"
// falls back to LANG. A C locale makes LANGUAGE count for nothing. Empty variables and empty list
// entries are passed over, so "::de:" gives German.
INSTANTIATE_TEST_SUITE_P(Locales, DisplayLanguageTest,
    testing::Values(TLocaleCase{"Nothing", {}, TDisplayLanguage::English},
        TLocaleCase{"LangC", {{"LANG", "C"}}, TDisplayLanguage::English},
        TLocaleCase{"LangPosix", {{"LANG", "POSIX"}}, TDisplayLanguage::English},
        TLocaleCase{"CUtf8", {{"LANG", "C.UTF-8"}}, TDisplayLanguage::English},
        TLocaleCase{"LanguageIgnoredUnderC", {{"LANG", "C"}, {"LANGUAGE", "de"}}, TDisplayLanguage::English},
        TLocaleCase{"German", {{"LANG", "de_DE.UTF-8"}}, TDisplayLanguage::German},
        TLocaleCase{"Austrian", {{"LANG", "de_AT.UTF-8@euro"}}, TDisplayLanguage::German},
        TLocaleCase{"Czech", {{"LANG", "cs_CZ.UTF-8"}}, TDisplayLanguage::Czech},
        TLocaleCase{"LanguageOnly", {{"LANG", "cs"}}, TDisplayLanguage::Czech},
        TLocaleCase{"French", {{"LANG", "fr_FR.UTF-8"}}, TDisplayLanguage::English},
        TLocaleCase{"British", {{"LANG", "en_GB.UTF-8"}}, TDisplayLanguage::English},
        TLocaleCase{
            "MessagesOverLang", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "cs_CZ.UTF-8"}}, TDisplayLanguage::Czech},
        TLocaleCase{"AllOverMessages", {{"LC_ALL", "C"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, TDisplayLanguage::English},
        TLocaleCase{"EmptyAllIsUnset", {{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, TDisplayLanguage::German},
        TLocaleCase{
            "LanguageListFirstSpoken", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:cs_CZ:de"}}, TDisplayLanguage::Czech},
        TLocaleCase{
            "LanguageListEnglishFirst", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en:de"}}, TDisplayLanguage::English},
        TLocaleCase{
            "LanguageListNoneSpoken", {{"LANG", "cs_CZ.UTF-8"}, {"LANGUAGE", "fr:it"}}, TDisplayLanguage::Czech},
        TLocaleCase{"EmptyLanguage", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", ""}}, TDisplayLanguage::German},
        TLocaleCase{"EmptyEntries", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "::de:"}}, TDisplayLanguage::German}));

TEST(LanguageCodeTest, NamesTheTranslationFiles)
{
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(LanguageCode(TDisplayLanguage::English), "en");
    EXPECT_STREQ(LanguageCode(TDisplayLanguage::German), "de");
    EXPECT_STREQ(LanguageCode(TDisplayLanguage::Czech), "cs");
}

} // namespace
