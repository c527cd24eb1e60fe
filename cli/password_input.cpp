#include "cli/password_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <wx/string.h>

namespace {

// A password file holds one short line; anything much longer is not one.
constexpr size_t LONGEST_LINE = 4096;

termios saved_terminal;
struct sigaction saved_interrupt;

// Ctrl-C at the prompt must not leave the terminal without echo.
void restore_terminal_and_stop(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    sigaction(signal_number, &saved_interrupt, nullptr);
    raise(signal_number);
}

bool read_line(std::istream &in, std::string *line, std::string *error)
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

bool is_utf8(const std::string &text)
{
    return text.empty() || !wxString::FromUTF8(text.data(), text.size()).empty();
}

}  // namespace

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool prompt_password(const std::string &prompt, std::string *password)
{
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed; typed-ahead input is kept (no flush).
    const bool quiet = tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
    if (quiet) {
        struct sigaction stop {};
        stop.sa_handler = restore_terminal_and_stop;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGINT, &stop, &saved_interrupt);
        termios silent = saved_terminal;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string error;
    const bool got = read_line(std::cin, password, &error) && !std::cin.eof();
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        sigaction(SIGINT, &saved_interrupt, nullptr);
    }
    return got;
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
        } else if (!read_line(std::cin, password, error)) {
            return false;
        }
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        if (!read_line(in, password, error)) {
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
