// Passwords as the devices receive them, checked without a display.
#include <gtest/gtest.h>

#include "app/password_text.h"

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

}  // namespace
