#include "plan/plan_text.h"

#include <cstdio>
#include <cstring>

#include "rules/display_text.h"

bool parse_mac(const std::string &text, uint8_t (&mac)[6])
{
    // Six pairs of hex digits and five separators, all of one kind.
    if (text.size() != 17 || (text[2] != '-' && text[2] != ':'))
        return false;
    uint8_t parsed[6];
    for (size_t i = 0; i < 6; ++i) {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[3 * i + k];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            value = value * 16 + digit;
        }
        if (i < 5 && text[3 * i + 2] != text[2])
            return false;
        parsed[i] = static_cast<uint8_t>(value);
    }
    std::memcpy(mac, parsed, sizeof parsed);
    return true;
}

std::string mac_string(const uint8_t (&mac)[6])
{
    return mac_text(mac).utf8_string();
}

std::string ip_string(const uint8_t (&address)[4])
{
    return ip_text(address).utf8_string();
}

std::string terminal_safe(const std::string &utf8)
{
    wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
    if (text.empty() && !utf8.empty()) {
        // Not UTF-8 (a path or a typed text can be any bytes): what is not
        // ASCII cannot be told apart, so it is shown as "?" byte by byte.
        for (const char c : utf8)
            text += (static_cast<unsigned char>(c) < 0x80) ? wxUniChar(c) : wxUniChar('?');
    }
    // The window's rule: controls, format characters and separators become "?".
    return shown_text(text).utf8_string();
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
            char unit[16];  // room for any int, so the compiler sees no cut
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
