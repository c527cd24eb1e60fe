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
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

std::string record_text(const char (&text)[RECORD_TEXT_SIZE])
{
    return utf8_or_empty(text).utf8_string();
}

std::string json_text(const std::string &dump)
{
    // The dump is UTF-8 throughout (no byte of a longer sequence is ASCII),
    // so it is read one character at a time.
    std::string escaped;
    escaped.reserve(dump.size());
    for (size_t i = 0; i < dump.size();) {
        const auto lead = static_cast<unsigned char>(dump[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length < 2 || i + length > dump.size()) {
            escaped.append(dump, i, std::min(length, dump.size() - i));
            i += length;
            continue;
        }
        uint32_t code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(dump[i + k]) & 0x3Fu);
        if (!is_format_or_separator(code)) {
            escaped.append(dump, i, length);
        } else {
            char unit[8];
            if (code < 0x10000) {
                std::snprintf(unit, sizeof unit, "\\u%04x", code);
                escaped += unit;
            } else {
                const uint32_t offset = code - 0x10000;
                std::snprintf(unit, sizeof unit, "\\u%04x", 0xD800 + (offset >> 10));
                escaped += unit;
                std::snprintf(unit, sizeof unit, "\\u%04x", 0xDC00 + (offset & 0x3FF));
                escaped += unit;
            }
        }
        i += length;
    }
    return escaped;
}

size_t display_width(const std::string &utf8)
{
    size_t width = 0;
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
