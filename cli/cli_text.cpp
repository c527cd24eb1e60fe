#include "cli/cli_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

#include "rules/display_text.h"
#include "comm/errors.h"

std::optional<Language> language_option(const std::vector<std::string> &arguments)
{
    const std::string option = "--lang";
    std::optional<Language> chosen;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--")
            break;
        if (argument == option && i + 1 < arguments.size())
            chosen = language_from_code(arguments[++i]);
        else if (argument.compare(0, option.size() + 1, option + "=") == 0)
            chosen = language_from_code(argument.substr(option.size() + 1));
    }
    return chosen;
}

std::string parser_error_text(const std::string &message)
{
    // The parser's sentences (CLI11 2.1), with the parts they name as groups,
    // and ours with those parts in the order given.
    static const struct {
        const char *sentence;
        const char *text;
        std::vector<size_t> parts;
    } shapes[] = {
        {"The following arguments? (?:was|were) not expected: (.*)",
         wxTRANSLATE("nieoczekiwane argumenty: %s"), {1}},
        {"A subcommand is required", wxTRANSLATE("brak polecenia: search, firmware, set lub apply"),
         {}},
        {"(.+) is required", wxTRANSLATE("%s: brak wymaganego argumentu"), {1}},
        {"(.+): [0-9]+ required .+ missing", wxTRANSLATE("%s: brak wartości"), {1}},
        {"(.+) excludes (.+)", wxTRANSLATE("%s i %s wykluczają się"), {1, 2}},
        {"(.+): Value (.+) not in range (.+) to (.+)",
         wxTRANSLATE("%s: wartość %s spoza zakresu od %s do %s"), {1, 2, 3, 4}},
        {"(.+): (.+) not in (\\{.*\\})", wxTRANSLATE("%s: %s nie należy do %s"), {1, 2, 3}},
    };
    for (const auto &shape : shapes) {
        std::smatch match;
        if (!std::regex_match(message, match, std::regex(shape.sentence)))
            continue;
        wxString text = translated(shape.text);
        // Each "%s" in turn, so that a part holding "%s" is not filled again.
        size_t from = 0;
        for (const size_t part : shape.parts) {
            const size_t at = text.find(wxS("%s"), from);
            if (at == wxString::npos)
                break;
            const wxString value = wxString::FromUTF8(match[part].str());
            text.replace(at, 2, value);
            from = at + value.length();
        }
        return text.utf8_string();
    }
    return message;
}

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
        return tr("urządzenie jest zajęte: inny program zmienia jego ustawienia lub ładuje jego "
                  "firmware");
    return error_text(code).utf8_string();
}

std::string error_line(int code) { return tr_format("błąd %d: %s", code, error_message(code)); }
