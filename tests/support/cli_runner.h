// Runs the command-line front end (trnetcfg-cli) as a user would from a
// shell, inside the test's private network: arguments, standard input from
// a text (never a terminal), and what it printed and its exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct CliResult {
    int status = -1;  // the exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Where the program's standard output goes: the pipe the runner reads, a
// file of the caller's (such as /dev/full), or nowhere (the descriptor closed).
struct CliOutput {
    enum Kind { pipe, file, closed } kind = pipe;
    std::string path;  // of the file
};

class CliProcess {
public:
    CliProcess(const std::vector<std::string> &arguments, const std::string &input = "",
               const CliOutput &output = {});
    ~CliProcess();  // kills a process still running
    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    // Reads standard output until a whole line satisfies the predicate or
    // the output ends; returns that line, or "" after timeout_ms.
    template <typename Predicate>
    std::string wait_for_line(Predicate wanted, int timeout_ms)
    {
        for (;;) {
            size_t end;
            while ((end = result_.out.find('\n', scanned_)) != std::string::npos) {
                std::string line = result_.out.substr(scanned_, end - scanned_);
                scanned_ = end + 1;
                if (wanted(line))
                    return line;
            }
            if (!read_some(timeout_ms))
                return "";
        }
    }
    void signal(int number);
    // Stops reading standard output: the program's next write to it fails
    // with a broken pipe.
    void close_output();
    // Reads everything to the end and waits for the exit.
    CliResult finish();

private:
    bool read_some(int timeout_ms);  // false at the end of both outputs or on timeout

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    size_t scanned_ = 0;
    CliResult result_;
};

CliResult run_cli(const std::vector<std::string> &arguments, const std::string &input = "",
                  const CliOutput &output = {});
// The arguments with a short search after them (2 rounds of 200 ms).
std::vector<std::string> with_fast_search(std::vector<std::string> arguments);

// A password file as trnetcfg-cli takes one: its owner's alone (mode 600).
void write_password_file(const std::string &path, const std::string &content);
