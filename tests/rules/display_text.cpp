// The texts of the main window, checked without a display.
#include <gtest/gtest.h>

#include <cstring>

#include "rules/display_text.h"
#include "rules/field_rules.h"

namespace {

wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

TEST(DisplayText, TitleAndAbout)
{
    EXPECT_EQ(application_title(), "trnetcfg - konfigurator sieciowy - wersja 2.1.2");
    EXPECT_EQ(about_text(), "Konfigurator sieciowy\nwersja 2.1.2 (2009-07-29)");
}

TEST(DisplayText, ErrorTextForEveryKindOfCode)
{
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {86, "Nieprawidłowe hasło !"},
        {1460, "Brak komunikacji !"},
        {13, "Nieprawidłowy plik !"},
        {8, "Brak pamięci !"},
        {170, "Urządzenie jest zajęte przez inny program !"},
        {0, "error code #0"},
        {2, "error code #2"},
        {31, "error code #31"},
        {995, "error code #995"},
        {10038, "error code #10038"},
        {-5, "error code #-5"},
        {2147483647, "error code #2147483647"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(error_text(c.code), utf8(c.text)) << c.code;
}

TEST(DisplayText, MacIsUpperCaseHexWithDashes)
{
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(mac_text(mac), "00-1A-2B-3C-4D-5E");
    const uint8_t extremes[6] = {0xFF, 0x00, 0xa0, 0x0b, 0x01, 0xFE};
    EXPECT_EQ(mac_text(extremes), "FF-00-A0-0B-01-FE");
}

TEST(DisplayText, IpIsDottedDecimalInByteOrder)
{
    const uint8_t address[4] = {192, 168, 1, 5};
    EXPECT_EQ(ip_text(address), "192.168.1.5");
    const uint8_t extremes[4] = {0, 255, 10, 0};
    EXPECT_EQ(ip_text(extremes), "0.255.10.0");
}

TEST(DisplayText, Utf8TextsShowAndOthersShowEmpty)
{
    const struct {
        const char *bytes;
        const char *shown;
    } cases[] = {
        {"", ""},
        {"TR-615", "TR-615"},
        {"Kotłownia ąęśćżźńół", "Kotłownia ąęśćżźńół"},
        {"\xE2\x82\xAC 4-byte \xF0\x9F\x94\x8C", "€ 4-byte 🔌"},
        {"Hala \xB3\xF3\xBF", ""},       // an 8-bit code page
        {"\xC3", ""},                    // cut in the middle of a character
        {"a\xC3(b", ""},                 // a lead byte without its continuation
        {"\x80", ""},                    // a lone continuation byte
        {"\xC0\xAF", ""},                // an overlong encoding of '/'
        {"\xED\xA0\x80", ""},            // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", ""},        // beyond U+10FFFF
        {"\xFF\xFE", ""},
        {"\xEF\xBF\xBF \xF4\x8F\xBF\xBF \xED\x9F\xBF", "\uFFFF \U0010FFFF \uD7FF"},  // the edges that are valid
        {"\xE0\x9F\xBF", ""},            // an overlong three-byte form
        {"\xF0\x8F\xBF\xBF", ""},        // an overlong four-byte form
        {"\xE2\x82", ""},                 // a three-byte character cut short
        {"\xE2\x82\x41", ""},             // a continuation byte that is not one
    };
    for (const auto &c : cases) {
        char text[RECORD_TEXT_SIZE] = {};
        std::strcpy(text, c.bytes);
        EXPECT_EQ(utf8_or_empty(text), utf8(c.shown)) << c.bytes;
    }
}

TEST(DisplayText, Utf8TextStopsAtTheEndOfTheArray)
{
    // 255 bytes and the terminator are the most a record holds; a text
    // without a terminator is shown up to the end of its array, no further.
    struct {
        char text[RECORD_TEXT_SIZE];
        char after[8];
    } record;
    std::memset(record.text, 'a', sizeof record.text);
    std::memcpy(record.after, "bbbbbbb", 8);
    EXPECT_EQ(utf8_or_empty(record.text), wxString(RECORD_TEXT_SIZE, 'a'));
    record.text[RECORD_TEXT_SIZE - 1] = '\0';
    EXPECT_EQ(utf8_or_empty(record.text), wxString(RECORD_TEXT_SIZE - 1, 'a'));
}

}  // namespace

namespace {

// Controls, format characters and separators show as "?" in the list and
// the titles: a name can neither show reversed nor split its row. The bytes stay.
TEST(DisplayText, ControlsFormatCharactersAndSeparatorsShowAsQuestionMarks)
{
    const struct {
        const char *utf8;
        const char *shown;
    } cases[] = {
        {"gnp\u202E.exe", "gnp?.exe"},      {"a\u200Bb", "a?b"},
        {"row\u2028two\u2029", "row?two?"}, {"\u00ADsoft\uFEFF", "?soft?"},
        {"tag\U000E0041", "tag?"},          {"Północ \u00E9\u2014ok", "Północ \u00E9\u2014ok"},
        // C0 controls, DEL and the C1 controls: a tab or a line break would
        // split a cell of the copied list, NEL a title, ESC and CSI start
        // terminal sequences.
        {"a\tb\nc\rd", "a?b?c?d"},        {"\x1b[31mred\x7f", "?[31mred?"},
        {"nel\u0085csi\u009b", "nel?csi?"}, {"\u0080\u009f\u00a0", "??\u00a0"},
        {"\x01\x1f !~", "?? !~"},
    };
    for (const auto &c : cases) {
        char text[RECORD_TEXT_SIZE] = {};
        std::strcpy(text, c.utf8);
        EXPECT_EQ(shown_record_text(text).utf8_string(), c.shown) << c.utf8;
        EXPECT_STREQ(text, c.utf8);
    }
    DeviceRecord record{};
    std::strcpy(record.model_name, "TR\u202E-615");
    std::strcpy(record.serial_text, "12\u20283");
    EXPECT_EQ(dialog_title(record).utf8_string(), "TR?-615 #12?3 - konfiguracja");
}

}  // namespace
