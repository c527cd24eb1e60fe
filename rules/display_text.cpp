#include "rules/display_text.h"

#include <cstring>

#include "comm/errors.h"

wxString application_title()
{
    return wxString::Format(wxString::FromUTF8("trnetcfg - konfigurator sieciowy - wersja %u.%u.%u"),
                            VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH);
}

wxString about_text()
{
    return wxString::Format(wxString::FromUTF8("Konfigurator sieciowy\nwersja %u.%u.%u (%04u-%02u-%02u)"),
                            VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH, BUILD_YEAR, BUILD_MONTH,
                            BUILD_DAY);
}

wxString error_text(int code)
{
    switch (code) {
    case ERROR_INVALID_PASSWORD:
        return wxString::FromUTF8("Nieprawidłowe hasło !");
    case ERROR_TIMEOUT:
        return wxString::FromUTF8("Brak komunikacji !");
    case ERROR_INVALID_DATA:
        return wxString::FromUTF8("Nieprawidłowy plik !");
    case ERROR_NOT_ENOUGH_MEMORY:
        return wxString::FromUTF8("Brak pamięci !");
    // Another program of this tool holds the device's lock.
    case ERROR_BUSY:
        return wxString::FromUTF8("Urządzenie jest zajęte przez inny program !");
    default:
        return wxString::Format(wxS("error code #%d"), code);
    }
}

wxString mac_text(const uint8_t (&mac)[6])
{
    return wxString::Format(wxS("%02X-%02X-%02X-%02X-%02X-%02X"), mac[0], mac[1], mac[2], mac[3], mac[4],
                            mac[5]);
}

wxString ip_text(const uint8_t (&address)[4])
{
    return wxString::Format(wxS("%u.%u.%u.%u"), address[0], address[1], address[2], address[3]);
}

namespace {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF. The toolkit's own decoder lets the last two through.
bool is_utf8(const unsigned char *text, size_t length)
{
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = text[i];
        size_t extra;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
        if (lead < 0x80) {
            extra = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (extra > length - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char byte = text[i + k];
            if (k == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

wxString utf8_or_empty(const char (&text)[RECORD_TEXT_SIZE])
{
    // The length is bounded by the array, so an unterminated text is never read past its end.
    const size_t length = strnlen(text, RECORD_TEXT_SIZE);
    if (!is_utf8(reinterpret_cast<const unsigned char *>(text), length))
        return wxString();
    return wxString::FromUTF8(text, length);
}

namespace {

// General category Cf of Unicode 15.1, as ranges of code points.
constexpr struct {
    uint32_t first, last;
} FORMAT_CHARACTERS[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};
constexpr uint32_t LINE_SEPARATOR = 0x2028;       // Zl
constexpr uint32_t PARAGRAPH_SEPARATOR = 0x2029;  // Zp

}  // namespace

bool is_format_or_separator(uint32_t code)
{
    if (code == LINE_SEPARATOR || code == PARAGRAPH_SEPARATOR)
        return true;
    for (const auto &range : FORMAT_CHARACTERS)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

bool is_control(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

wxString shown_text(const wxString &text)
{
    wxString shown;
    shown.reserve(text.length());
    // Where the toolkit's strings are UTF-16 (Windows), a character beyond
    // U+FFFF comes as two surrogates, judged as the one code point they make.
    for (size_t i = 0; i < text.length(); ++i) {
        uint32_t code = text[i].GetValue();
        wxString character(text[i]);
        const uint32_t next = i + 1 < text.length() ? text[i + 1].GetValue() : 0;
        if (code >= 0xD800 && code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
            character += text[++i];
        }
        const bool hidden = is_control(code) || is_format_or_separator(code);
        shown += hidden ? wxString(wxUniChar('?')) : character;
    }
    return shown;
}

wxString shown_record_text(const char (&text)[RECORD_TEXT_SIZE])
{
    return shown_text(utf8_or_empty(text));
}
