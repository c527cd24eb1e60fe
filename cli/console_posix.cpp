// The POSIX terminal: termios for the prompt without echo, SIGINT for Ctrl-C.
#include "cli/console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/password_input.h"

namespace {

termios saved_terminal;
struct sigaction saved_prompt_interrupt;

// Ctrl-C at the prompt must not leave the terminal without echo.
void restore_terminal_and_stop(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    sigaction(signal_number, &saved_prompt_interrupt, nullptr);
    raise(signal_number);
}

volatile sig_atomic_t interrupt_seen = 0;
struct sigaction saved_upload_interrupt;

void note_interrupt(int) { interrupt_seen = 1; }

}  // namespace

// Standard input, output and error are open from here on: a descriptor the
// caller closed would otherwise be taken by the first file or socket the
// program opens, and the output would go there. Open read-only, a closed
// output still refuses every write, which is then reported.
void prepare_process()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    // A reader that goes away (| head) must not end an upload halfway: the
    // write fails instead, and the command finishes before saying so.
    signal(SIGPIPE, SIG_IGN);
}

void prepare_console() {}

std::vector<std::string> utf8_arguments(int argc, char **argv) { return {argv, argv + argc}; }

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool begin_cursor_moves() { return output_is_terminal(); }

void end_cursor_moves() {}

bool prompt_password(const std::string &prompt, std::string *password)
{
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed; typed-ahead input is kept (no flush).
    const bool quiet = tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
    if (quiet) {
        struct sigaction stop {};
        stop.sa_handler = restore_terminal_and_stop;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGINT, &stop, &saved_prompt_interrupt);
        termios silent = saved_terminal;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string error;
    const bool got = read_password_line(std::cin, password, &error) && !std::cin.eof();
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        sigaction(SIGINT, &saved_prompt_interrupt, nullptr);
    }
    return got;
}

InterruptGuard::InterruptGuard()
{
    interrupt_seen = 0;
    struct sigaction note {};
    note.sa_handler = note_interrupt;
    sigemptyset(&note.sa_mask);
    // The first Ctrl-C is noted; the handler then falls back to the default.
    note.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &note, &saved_upload_interrupt);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &saved_upload_interrupt, nullptr); }

bool InterruptGuard::interrupted() { return interrupt_seen != 0; }
