#include "cli/password_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <wx/string.h>

#include "cli/console.h"

namespace {

// A password file holds one short line; anything much longer is not one.
constexpr size_t LONGEST_LINE = 4096;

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

bool read_password(const std::string &path, const std::string &prompt, std::string *password,
                   std::string *error)
{
    if (path == "-") {
        if (input_is_terminal()) {
            if (!prompt_password(prompt, password)) {
                *error = "no password was given";
                return false;
            }
        } else if (!read_password_line(std::cin, password, error)) {
            return false;
        }
    } else {
        std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
        if (!in) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        if (!read_password_line(in, password, error)) {
            *error = path + ": " + *error;
            return false;
        }
    }
    if (!is_utf8(*password)) {
        password->clear();
        *error = (path == "-" ? std::string("standard input") : path) +
                 ": the password is not UTF-8 text";
        return false;
    }
    return true;
}
