/*
 * Gets a password from a file, from piped standard input or from a terminal prompt, and hands the
 * text from each source to password_line, which makes the final decision on it.
 */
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

}  // namespace

bool read_password_line(std::istream &in, std::string *line, std::string *error)
{
    line->clear();
    char c;
    // The limit is tested before a byte is added, so a line of exactly LONGEST_LINE bytes passes
    // if a newline or the end of input follows. A carriage return counts toward the limit,
    // although it is removed below.
    while (in.get(c) && c != '\n') {
        if (line->size() == LONGEST_LINE) {
            *error = "the password line is longer than " + std::to_string(LONGEST_LINE) + " bytes";
            return false;
        }
        line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    // The end of input sets only the eof and fail bits, so a last line without a newline and an
    // empty input are both successes.
    if (in.bad()) {
        *error = std::strerror(errno);
        return false;
    }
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
