// Passwords never come from the command line, where every user of the
// machine can read them in the process list: they come from a file, from
// standard input, or from a prompt on the terminal that does not echo.
#pragma once

#include <string>

// The first line of the file at path ("-": standard input, where a terminal
// gets a prompt without echo), without its line end or a byte-order mark
// before it. False with the reason in error when the file is refused
// (read_input_file: a private regular file of at most 4 KiB) or the line
// is not UTF-8 text or holds a NUL byte.
bool read_password(const std::string &path, const std::string &prompt, std::string *password,
                   std::string *error);
// Whether standard input is a terminal, so that a prompt can ask.
bool input_is_terminal();
// The password in a text read from source (for the messages): its first
// line as read_password takes it.
bool password_line(std::string text, const std::string &source, std::string *password,
                   std::string *error);
// Asks on standard error and reads a line from the terminal without echo.
// False when the terminal is gone (end of input).
bool prompt_password(const std::string &prompt, std::string *password);
