// The language of a run: its sources in order (the command line, then
// TRNETCFG_LANG, then the remembered choice, then Polish), the remembered
// choice in the user's settings, and the lookup in the catalogue of the
// build tree, in only the program's own catalogue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/display_text.h"
#include "rules/field_rules.h"
#include "rules/language.h"

namespace {

// A settings directory and TRNETCFG_LANG of the test's own, and Polish
// again at the end.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/trnetcfg-language-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // A directory under it that does not exist yet: the first choice makes it.
        settings_ = std::string(pattern) + "/config";
        setenv("XDG_CONFIG_HOME", settings_.c_str(), 1);
        unsetenv("TRNETCFG_LANG");
    }
    void TearDown() override
    {
        use_language(Language::polish, false);
        std::remove((settings_ + "/trnetcfg.conf").c_str());
        rmdir(settings_.c_str());
        rmdir(settings_.substr(0, settings_.rfind('/')).c_str());
    }
    std::string settings_;
};

TEST_F(LanguageTest, CodesAreTheTwoLanguages)
{
    EXPECT_EQ(language_from_code("pl"), Language::polish);
    EXPECT_EQ(language_from_code("en"), Language::english);
    for (const char *code : {"", "EN", "en_GB", "de", "en "})
        EXPECT_FALSE(language_from_code(code).has_value()) << code;
    EXPECT_STREQ(language_code(Language::english), "en");
    EXPECT_STREQ(language_code(Language::polish), "pl");
}

TEST_F(LanguageTest, SourcesInOrder)
{
    EXPECT_EQ(chosen_language(), Language::polish);  // nothing chosen: Polish, whatever the locale
    ASSERT_TRUE(remember_language(Language::english));
    EXPECT_EQ(remembered_language(), Language::english);
    EXPECT_EQ(chosen_language(), Language::english);
    setenv("TRNETCFG_LANG", "pl", 1);
    EXPECT_EQ(chosen_language(), Language::polish);
    EXPECT_EQ(chosen_language(Language::english), Language::english);
    setenv("TRNETCFG_LANG", "xx", 1);  // names no language: the remembered choice
    EXPECT_EQ(chosen_language(), Language::english);
    ASSERT_TRUE(remember_language(Language::polish));
    EXPECT_EQ(chosen_language(), Language::polish);
}

TEST_F(LanguageTest, NoHomeRemembersNothing)
{
    unsetenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    unsetenv("HOME");
    EXPECT_FALSE(remember_language(Language::english));
    EXPECT_FALSE(remembered_language().has_value());
    EXPECT_EQ(chosen_language(), Language::polish);
    if (!home.empty())
        setenv("HOME", home.c_str(), 1);
}

TEST_F(LanguageTest, EnglishFromTheCatalogue)
{
    add_catalogue_directory(wxString::FromUTF8(TRNETCFG_LOCALE_DIR));
    use_language(Language::english, false);
    EXPECT_EQ(language_in_use(), Language::english);
    EXPECT_EQ(translated(TEXT_BAD_IP_ADDRESS), "Invalid IP address!");
    EXPECT_EQ(error_text(1460), "No communication!");
    EXPECT_EQ(error_text(10038), "error code #10038");
    // Not a text of the program's: as written.
    EXPECT_EQ(translated("Tekst, którego nie ma w katalogu"),
              wxString::FromUTF8("Tekst, którego nie ma w katalogu"));
    {
        TextsAsWritten as_written;
        EXPECT_EQ(translated(TEXT_BAD_IP_ADDRESS), wxString::FromUTF8(TEXT_BAD_IP_ADDRESS));
    }
    EXPECT_EQ(translated(TEXT_BAD_IP_ADDRESS), "Invalid IP address!");
    use_language(Language::polish, false);
    EXPECT_EQ(translated(TEXT_BAD_IP_ADDRESS), wxString::FromUTF8("Nieprawidłowy adres IP !"));
}

}  // namespace
