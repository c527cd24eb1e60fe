// Passwords as the devices receive them, checked without a display.
#include <gtest/gtest.h>

#include <cstring>

#include "rules/password_text.h"

namespace {

wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

TEST(PasswordText, OneWindows1250ByteEachCharacter)
{
    const struct {
        const char *typed;  // UTF-8
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"Haslo123 !~", "Haslo123 !~"},
        {"zażółć", "za\xbf\xf3\xb3\xe6"},
        {"ŁÓDŹ€", "\xa3\xd3" "D\x8f\x80"},
    };
    for (const auto &c : cases) {
        std::string bytes;
        wxString refused;
        EXPECT_TRUE(password_bytes(utf8(c.typed), &bytes, &refused)) << c.typed;
        EXPECT_EQ(bytes, c.bytes) << c.typed;
        EXPECT_EQ(refused, "") << c.typed;
    }
}

// A character the code page has no byte for would go out as "?", another
// password: it is refused, and the first such one named.
TEST(PasswordText, ACharacterWithoutAByteIsRefusedAndNamed)
{
    const struct {
        const char *typed;
        const char *refused;
    } cases[] = {
        {"пароль12", "п"},
        {"a漢b", "漢"},
        {"x😀y", "😀"},  // outside the basic plane: one character
        {"zażółć\u0430", "\u0430"},  // a Cyrillic look-alike of "a"
    };
    for (const auto &c : cases) {
        std::string bytes = "left over";
        wxString refused;
        EXPECT_FALSE(password_bytes(utf8(c.typed), &bytes, &refused)) << c.typed;
        EXPECT_EQ(refused, utf8(c.refused)) << c.typed;
        EXPECT_EQ(bytes, "") << c.typed;
    }
}

TEST(PasswordText, RefusedCharactersAreLabelledVisibly)
{
    const struct {
        const char *character;
        const char *label;
    } cases[] = {
        {"п", "„п” (U+043F)"},
        {"\u0430", "„а” (U+0430)"},
        {"😀", "„😀” (U+1F600)"},
        {"\a", "„?” (U+0007)"},
        {"\u0085", "„?” (U+0085)"},    // NEL would break the message's line
        {"\u200B", "„?” (U+200B)"},    // would show nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(password_character_label(utf8(c.character)).utf8_string(), c.label)
            << c.label;
}

TEST(PasswordText, LengthIsTheCharacterCount)
{
    const wxString polish(utf8("ż"));
    wxString long_password;
    for (int i = 0; i < 256; ++i)
        long_password += polish;
    std::string bytes;
    wxString refused;
    EXPECT_TRUE(password_bytes(long_password, &bytes, &refused));
    EXPECT_EQ(bytes, std::string(256, '\xbf'));
}

// A record text takes 255 bytes and a terminator, with zeros behind, over
// whatever it held; a longer password or one with a character refused
// leaves it as it was.
TEST(PasswordText, StoredInARecordTextUpTo255Bytes)
{
    const wxString polish = utf8("ż");
    char text[RECORD_TEXT_SIZE];
    std::memset(text, 'q', sizeof text);

    EXPECT_EQ(store_password(wxString(polish[0], 255), text), PasswordFit::stored);
    EXPECT_EQ(std::string(text), std::string(255, '\xbf'));
    EXPECT_EQ(text[255], '\0');

    EXPECT_EQ(store_password("tajne", text), PasswordFit::stored);
    EXPECT_STREQ(text, "tajne");
    for (size_t i = 5; i < sizeof text; ++i)
        ASSERT_EQ(text[i], '\0') << i;

    EXPECT_EQ(store_password(wxString('x', 256), text), PasswordFit::too_long);
    EXPECT_EQ(store_password(wxString(polish[0], 300), text), PasswordFit::too_long);
    wxString refused;
    EXPECT_EQ(store_password(utf8("пароль12"), text, &refused), PasswordFit::refused_character);
    EXPECT_EQ(refused, utf8("п"));
    // Refused before its length is counted: the character is what to mend.
    EXPECT_EQ(store_password(wxString('x', 300) + utf8("п"), text),
              PasswordFit::refused_character);
    EXPECT_STREQ(text, "tajne");
}

}  // namespace
