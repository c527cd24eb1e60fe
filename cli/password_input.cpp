/*
 * Gets a password from a file, from piped standard input or from a prompt, and brings all three to
 * the same form. read_password chooses the source, and password_line then cuts the text to its
 * first line and refuses what is not UTF-8 or holds a NUL. While the prompt waits, the terminal's
 * settings and the former SIGINT action are kept in two globals, because the signal handler has no
 * other way to reach them; so only one prompt can be open at a time.
 */
#include "cli/password_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <wx/string.h>

#include "cli/cli_text.h"
#include "cli/input_files.h"

namespace {

// A password line from standard input is held to the size of a password file.
constexpr size_t LONGEST_LINE = PASSWORD_FILE_LIMIT;

termios saved_terminal;
struct sigaction saved_interrupt;

// Ctrl-C at the prompt must not leave the terminal without echo.
void restore_terminal_and_stop(int signal_number)
{
    // Echo comes back first, then the former action. The signal raised here stays blocked until
    // this handler returns, and then meets that action, so the program ends as if it had never
    // been caught.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    sigaction(signal_number, &saved_interrupt, nullptr);
    raise(signal_number);
}

bool read_line(std::istream &in, std::string *line, std::string *error)
{
    line->clear();
    char c;
    // Exactly LONGEST_LINE bytes still pass; one more before the newline is refused. End of input
    // also ends the line, and without a read error that counts as success, even for an empty one.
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
    // FromUTF8 returns an empty string for bytes it cannot convert, so an empty text has to be
    // accepted beforehand.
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
        // Installed after the settings are saved and before echo goes off, so the handler has
        // valid settings to restore.
        sigaction(SIGINT, &stop, &saved_interrupt);
        termios silent = saved_terminal;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter key, so later output starts on a new line.
        silent.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string error;
    // A line cut off by end of input counts as no password, even if characters came before it.
    const bool got = read_line(std::cin, password, &error) && !std::cin.eof();
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        sigaction(SIGINT, &saved_interrupt, nullptr);
    }
    return got;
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
        } else if (!read_line(std::cin, &text, error)) {
            return false;
        }
        return password_line(text, "standard input", password, error);
    }
    if (!read_input_file(path, InputFile{PASSWORD_FILE_LIMIT, true}, &text, error))
        return false;
    return password_line(text, terminal_safe(path), password, error);
}
