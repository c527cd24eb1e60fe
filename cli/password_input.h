// Passwords never come from the command line, where every user of the
// machine can read them in the process list: they come from a file, from
// standard input, or from a prompt on the terminal that does not echo.
#pragma once

#include <istream>
#include <string>

#include "plan/settings_rules.h"  // password_line

// The first line of the file at path ("-": standard input, where a terminal
// gets a prompt without echo), without its line end or a byte-order mark
// before it. False with the reason in error when the file is refused
// (read_input_file: a private regular file of at most 4 KiB) or the line
// is not UTF-8 text, holds a NUL byte or a character password_line refuses.
bool read_password(const std::string &path, const std::string &prompt, std::string *password,
                   std::string *error);
// Where read_password took a password from, for the messages: "standard
// input", or the path made terminal-safe.
std::string password_source(const std::string &path);
// One line of in without its line end ("\n" or "\r\n"); false with the
// reason in error when it is too long for a password or cannot be read.
bool read_password_line(std::istream &in, std::string *line, std::string *error);
