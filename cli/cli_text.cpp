/*
 * Turns raw bytes, record texts and error codes into strings for output. error_line builds on
 * error_message, so the special wording for a busy device shows up in both.
 */
#include "cli/cli_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rules/display_text.h"
#include "comm/errors.h"

std::string hex_string(const uint8_t *bytes, size_t count)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        // The high half comes first: 0xA7 gives "a", then "7".
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

std::string record_text(const char (&text)[RECORD_TEXT_SIZE])
{
    return utf8_or_empty(text).utf8_string();
}

size_t display_width(const std::string &utf8)
{
    size_t width = 0;
    // Continuation bytes (10xxxxxx) are skipped, so "ó", stored as C3 B3, counts once.
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++width;
    return width;
}

std::string error_message(int code)
{
    if (code == ERROR_BUSY)
        return "the device is busy: another program is changing its settings or loading its "
               "firmware";
    return error_text(code).utf8_string();
}

std::string error_line(int code) { return "error " + std::to_string(code) + ": " + error_message(code); }
