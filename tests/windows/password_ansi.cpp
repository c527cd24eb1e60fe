// Passwords on Windows are in the system's ANSI code page, whichever it is:
// run on a Western system (code page 1252), a Polish letter that page lacks
// is refused and named, never sent as a look-alike ("ł" is no "l") or "?",
// and what the page has keeps its own byte there. (tests/rules runs on a
// Polish system, code page 1250.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "rules/password_text.h"

namespace {

TEST(PasswordAnsi, WesternCodePageWritesItsOwnBytesAndNoLookAlikes)
{
    ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=de_DE.UTF-8";
    const struct {
        const char *typed;  // UTF-8
        std::string bytes;
        const char *refused;
    } cases[] = {
        {"zażółć", "", "ż"},
        {"zaółć", "", "ł"},
        {"Grüße€", "Gr\xfc\xdf" "e\x80", ""},
        {"x😀y", "", "😀"},  // a pair of UTF-16 units: one character
        {"Haslo", "Haslo", ""},
    };
    for (const auto &c : cases) {
        std::string bytes;
        wxString refused;
        EXPECT_EQ(password_bytes(wxString::FromUTF8(c.typed), &bytes, &refused), *c.refused == '\0')
            << c.typed;
        EXPECT_EQ(bytes, c.bytes) << c.typed;
        EXPECT_EQ(refused, wxString::FromUTF8(c.refused)) << c.typed;
    }
    // The pair is named as the one character it is.
    EXPECT_EQ(password_character_label(wxString::FromUTF8("😀")).utf8_string(), "„😀” (U+1F600)");
}

}  // namespace
