// Texts of the command-line front end: MAC addresses as typed, record texts
// as UTF-8 for a terminal or a JSON document, and the line of an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "comm/device_record.h"
#include "rules/language.h"

// A text of the program, written in Polish, as UTF-8 in the language in use.
std::string tr(const char *polish);

inline wxString format_argument(const std::string &utf8) { return wxString::FromUTF8(utf8); }
template <typename Number>
Number format_argument(Number number)
{
    return number;
}
// tr of a format, filled as printf fills it; std::string arguments are UTF-8.
template <typename... Arguments>
std::string tr_format(const char *polish, const Arguments &...arguments)
{
    return wxString::Format(translated(polish), format_argument(arguments)...).utf8_string();
}

// The language the arguments choose with "--lang CODE" or "--lang=CODE"
// (the last one counts; none after "--"); none when they name none.
std::optional<Language> language_option(const std::vector<std::string> &arguments);

// A usage error as the command-line parser describes it ("--rounds: Value 0
// not in range 1 to 100") in the language in use, for the shapes of its
// messages this program can meet; any other as it is.
std::string parser_error_text(const std::string &message);

// "02-54-52-00-00-01" or "02:54:52:00:00:01", either case.
bool parse_mac(const std::string &text, uint8_t (&mac)[6]);
std::string mac_string(const uint8_t (&mac)[6]);
std::string ip_string(const uint8_t (&address)[4]);
// Lower-case hex digits, two a byte.
std::string hex_string(const uint8_t *bytes, size_t count);
// A record text as UTF-8; empty when its bytes are not UTF-8, as the list shows it.
std::string record_text(const char (&text)[RECORD_TEXT_SIZE]);
// A text from a device, a file or the command line made fit for a
// terminal: control characters, which could move the cursor or change the
// terminal's state, and Unicode format characters and separators, which
// reverse or split a line, become "?"; so does every byte that is not ASCII
// in a text that is not UTF-8.
std::string terminal_safe(const std::string &utf8);
// A JSON document as dumped (UTF-8) with the format characters and the line
// and paragraph separators written as \u escapes: raw, U+2028 and U+2029
// end a line of JavaScript, and the others disguise the text around them.
std::string json_text(const std::string &dump);
// The number of characters of a UTF-8 text, for lining up columns.
size_t display_width(const std::string &utf8);
// The message the tool shows for an error code of the communication layer.
std::string error_message(int code);
// "error 1460: Brak komunikacji !": the code and its message.
std::string error_line(int code);
