// Passwords as the devices receive them, checked without a display.
#include <gtest/gtest.h>

#include <cstring>

#include "rules/password_text.h"

namespace {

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
        {"a漢b", "a?b"},      // no form in the code page
        {"x😀y", "x?y"},     // outside the basic plane: one character, one "?"
    };
    for (const auto &c : cases)
        EXPECT_EQ(password_bytes(wxString::FromUTF8(c.typed)), c.bytes) << c.typed;
}

TEST(PasswordText, LengthIsTheCharacterCount)
{
    const wxString polish(wxString::FromUTF8("ż"));
    wxString long_password;
    for (int i = 0; i < 256; ++i)
        long_password += polish;
    EXPECT_EQ(password_bytes(long_password), std::string(256, '\xbf'));
}

// A record text takes 255 bytes and a terminator, with zeros behind, over
// whatever it held; a longer password is refused and leaves it as it was.
TEST(PasswordText, StoredInARecordTextUpTo255Bytes)
{
    const wxString polish = wxString::FromUTF8("ż");
    char text[RECORD_TEXT_SIZE];
    std::memset(text, 'q', sizeof text);

    EXPECT_TRUE(store_password(wxString(polish[0], 255), text));
    EXPECT_EQ(std::string(text), std::string(255, '\xbf'));
    EXPECT_EQ(text[255], '\0');

    EXPECT_TRUE(store_password("tajne", text));
    EXPECT_STREQ(text, "tajne");
    for (size_t i = 5; i < sizeof text; ++i)
        ASSERT_EQ(text[i], '\0') << i;

    EXPECT_FALSE(store_password(wxString('x', 256), text));
    EXPECT_FALSE(store_password(wxString(polish[0], 300), text));
    EXPECT_STREQ(text, "tajne");
}

}  // namespace
