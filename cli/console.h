// The terminal as the command line uses it: whether input and output are a
// terminal, a prompt that does not echo, and Ctrl-C during an upload. One
// side for POSIX terminals (console_posix.cpp), one for the Windows console
// (console_windows.cpp).
#pragma once

#include <string>
#include <vector>

// Called first: on POSIX holds standard input, output and error open and
// ignores SIGPIPE; nothing is needed on Windows.
void prepare_process();
// Makes the console show the program's UTF-8 texts (Windows; nothing on
// POSIX). The code page it found comes back when the program ends: at the
// end of main or std::exit, and at a Ctrl-C or Ctrl-Break that ends it.
void prepare_console();
// The command line as UTF-8: on Windows from the wide command line, so that
// a name or a path with Polish letters arrives whatever the code page; on
// POSIX argv as it is.
std::vector<std::string> utf8_arguments(int argc, char **argv);
// Whether standard input is a terminal, so that a prompt can ask.
bool input_is_terminal();
// Whether standard output is a terminal, where a progress bar is redrawn in place.
bool output_is_terminal();
// Makes standard output, a terminal, take the escape sequences that move
// the cursor (the Windows console once its virtual-terminal processing is
// on); false where output is no terminal or the console cannot.
// end_cursor_moves gives the console back the mode it had.
bool begin_cursor_moves();
void end_cursor_moves();
// Asks on standard error and reads a UTF-8 line from the terminal without
// echo. False when the terminal is gone (end of input). Ctrl-C at the prompt
// gives the echo back before the program ends.
bool prompt_password(const std::string &prompt, std::string *password);

// From now on the first Ctrl-C asks the upload to stop; a second one ends
// the program at once. The destructor restores what was there.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;
    static bool interrupted();
};
