// The Windows console: SetConsoleMode for the prompt without echo,
// SetConsoleCtrlHandler for Ctrl-C. The console speaks UTF-16 and shows the
// program's UTF-8 texts once its output code page is UTF-8.
#include "cli/console.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "comm/system.h"

namespace {

HANDLE console_input() { return GetStdHandle(STD_INPUT_HANDLE); }

// A handle is a console (not a file or a pipe) when it has a console mode.
bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

DWORD saved_input_mode;

// Ctrl-C at the prompt must not leave the console without echo; FALSE lets
// the default handler end the program.
BOOL WINAPI restore_console_and_stop(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        SetConsoleMode(console_input(), saved_input_mode);
    return FALSE;
}

std::atomic<bool> interrupt_seen{false};

// The first Ctrl-C is noted and handled; a second one goes to the default
// handler, which ends the program.
BOOL WINAPI note_interrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    return interrupt_seen.exchange(true) ? FALSE : TRUE;
}

// A password line is short; the console gives it as UTF-16.
constexpr DWORD LONGEST_LINE = 4096;

// The console's output code page as the program found it, given back when
// it ends: the console outlives the program, and the shell's next programs
// would show their 8-bit texts as UTF-8. 0 when there is no console.
UINT found_output_code_page = 0;

void restore_code_page_at_exit()
{
    // What is still buffered is UTF-8 and goes out first.
    std::fflush(nullptr);
    SetConsoleOutputCP(found_output_code_page);
}

// A Ctrl-C or Ctrl-Break that ends the program ends it in ExitProcess,
// which runs no exit handler. FALSE: the next handler (the default) goes on.
BOOL WINAPI restore_code_page_on_stop(DWORD)
{
    SetConsoleOutputCP(found_output_code_page);
    return FALSE;
}

}  // namespace

// The program's files and sockets are handles, never the C library's
// descriptors 0 to 2, and a closed pipe fails the write without a signal.
void prepare_process() {}

void prepare_console()
{
    found_output_code_page = GetConsoleOutputCP();
    if (found_output_code_page == 0 || found_output_code_page == CP_UTF8)
        return;
    // Registered first, this handler is asked last, after those that may
    // keep the program running (the upload's Ctrl-C).
    SetConsoleCtrlHandler(restore_code_page_on_stop, TRUE);
    std::atexit(restore_code_page_at_exit);
    SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> utf8_arguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr)
            LocalFree(wide);
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // An argument that is not valid UTF-16 stays as the C run-time gave it.
        if (!wide_to_utf8(wide[i], std::wcslen(wide[i]), &arguments[static_cast<size_t>(i)]))
            arguments[static_cast<size_t>(i)] = argv[i];
    }
    LocalFree(wide);
    return arguments;
}

bool input_is_terminal() { return is_console(console_input()); }

bool output_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

namespace {

DWORD mode_before_cursor_moves = 0;
bool cursor_mode_changed = false;

}  // namespace

bool begin_cursor_moves()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!is_console(output) || GetConsoleMode(output, &mode) == 0)
        return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0)
        return false;
    mode_before_cursor_moves = mode;
    cursor_mode_changed = true;
    return true;
}

void end_cursor_moves()
{
    if (cursor_mode_changed)
        SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), mode_before_cursor_moves);
    cursor_mode_changed = false;
}

bool prompt_password(const std::string &prompt, std::string *password)
{
    password->clear();
    const HANDLE input = console_input();
    // Echo goes off before the prompt shows; typed-ahead input is kept.
    if (GetConsoleMode(input, &saved_input_mode) == 0)
        return false;
    SetConsoleCtrlHandler(restore_console_and_stop, TRUE);
    SetConsoleMode(input, saved_input_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);

    std::wstring line;
    bool ended = false;
    wchar_t c;
    DWORD got;
    while (ReadConsoleW(input, &c, 1, &got, nullptr) != 0 && got == 1) {
        if (c == L'\n') {
            ended = true;
            break;
        }
        if (line.size() == LONGEST_LINE)
            break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();

    SetConsoleMode(input, saved_input_mode);
    SetConsoleCtrlHandler(restore_console_and_stop, FALSE);
    // The line end typed was not echoed either.
    std::fputc('\n', stderr);
    return ended && wide_to_utf8(line, password);
}

InterruptGuard::InterruptGuard()
{
    interrupt_seen = false;
    SetConsoleCtrlHandler(note_interrupt, TRUE);
}

InterruptGuard::~InterruptGuard() { SetConsoleCtrlHandler(note_interrupt, FALSE); }

bool InterruptGuard::interrupted() { return interrupt_seen; }
