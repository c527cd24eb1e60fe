#include "cli/password_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <wx/string.h>

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/input_files.h"
#include "rules/password_text.h"

namespace {

// A password line from standard input is held to the size of a password file.
constexpr size_t LONGEST_LINE = PASSWORD_FILE_LIMIT;

bool is_utf8(const std::string &text)
{
    return text.empty() || !wxString::FromUTF8(text.data(), text.size()).empty();
}

}  // namespace

bool read_password_line(std::istream &in, std::string *line, std::string *error)
{
    line->clear();
    char c;
    while (in.get(c) && c != '\n') {
        if (line->size() == LONGEST_LINE) {
            *error = "the password line is longer than " + std::to_string(LONGEST_LINE) + " bytes";
            return false;
        }
        line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    if (in.bad()) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool password_line(std::string text, const std::string &source, std::string *password,
                   std::string *error)
{
    password->clear();
    // An editor's byte-order mark is no part of the password.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const auto refuse = [&](const std::string &why) {
        *error = source + ": " + why;
        return false;
    };
    // A NUL would end the password early where the device reads it.
    if (line.find('\0') != std::string::npos)
        return refuse("the password holds a NUL byte");
    if (!is_utf8(line))
        return refuse("the password is not UTF-8 text");
    // Sent as another character, the password would be another password.
    std::string bytes;
    wxString refused;
    if (!password_bytes(wxString::FromUTF8(line.data(), line.size()), &bytes, &refused))
        return refuse("the password holds the character " +
                      password_character_label(refused).utf8_string() +
                      ", which the code page of passwords has no byte for");
    *password = line;
    return true;
}

bool read_password(const std::string &path, const std::string &prompt, std::string *password,
                   std::string *error)
{
    std::string text;
    if (path == "-") {
        if (input_is_terminal()) {
            if (!prompt_password(prompt, &text)) {
                *error = "no password was given";
                return false;
            }
        } else if (!read_password_line(std::cin, &text, error)) {
            return false;
        }
        return password_line(text, password_source(path), password, error);
    }
    if (!read_input_file(path, InputFile{PASSWORD_FILE_LIMIT, true}, &text, error))
        return false;
    return password_line(text, password_source(path), password, error);
}

std::string password_source(const std::string &path)
{
    return path == "-" ? "standard input" : terminal_safe(path);
}
