// Passwords on Windows are in the system's ANSI code page, whichever it is:
// run on a Western system (code page 1252), a Polish letter that page lacks
// is "?", never a look-alike ("ł" is no "l"), and what the page has keeps
// its own byte there. (tests/rules runs on a Polish system, code page 1250.)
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
    } cases[] = {
        {"zażółć", "za?\xf3??"},
        {"Grüße€", "Gr\xfc\xdf" "e\x80"},
        {"x😀y", "x?y"},  // a pair of UTF-16 units: one character, one "?"
        {"\xf0\x9f\x98\x80", "?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(password_bytes(wxString::FromUTF8(c.typed)), c.bytes) << c.typed;
}

}  // namespace
