/*
 * Starts the command-line program as a child with its input in a file and its outputs on two
 * pipes, then gathers both texts and the exit status. The constructor forks; read_some moves what
 * the pipes hold into result_, and finish repeats it before reaping the child. A pid_ or
 * descriptor of -1 means nothing is left to kill, reap or close, so the destructor can follow
 * finish or a failed start.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/paths.h"

namespace {

// Standard input comes from a file, so a long input never blocks the writer.
int input_file(const std::string &input)
{
    char pattern[] = "/tmp/trnetcfg-cli-input-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0)
        return -1;
    // The name goes at once; the data lives on until the last descriptor for it is closed.
    unlink(pattern);
    // The child shares this descriptor's offset: without the seek it would start at the end and
    // read no input.
    if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string> &arguments, const std::string &input,
                       const CliOutput &output)
{
    const std::string program = cli_path();
    int out[2], err[2];
    const int in = input_file(input);
    // After a failure here pid_ stays -1, and finish returns status -1 with empty texts.
    if (program.empty() || in < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // Copies made by dup2 lack O_CLOEXEC and survive execv, while the original pipe ends close
        // there.
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (output.kind == CliOutput::closed) {
            close(STDOUT_FILENO);
        } else if (output.kind == CliOutput::file) {
            const int fd = open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
                _exit(127);
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffered output
        // inherited from the parent.
        _exit(127);
    }
    close(in);
    // While the parent held a write end, that pipe would never report its end.
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
}

CliProcess::~CliProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0)
        close(out_fd_);
    if (err_fd_ >= 0)
        close(err_fd_);
}

bool CliProcess::read_some(int timeout_ms)
{
    // poll skips negative descriptors, so an output that has ended drops out while the other is
    // still read.
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0)
        return false;
    if (poll(fds, 2, timeout_ms) <= 0)
        return false;
    for (pollfd &ready : fds) {
        if (ready.fd < 0 || ready.revents == 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(ready.fd, buffer, sizeof buffer);
        std::string &text = ready.fd == out_fd_ ? result_.out : result_.err;
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else {
            close(ready.fd);
            (ready.fd == out_fd_ ? out_fd_ : err_fd_) = -1;
        }
    }
    return true;
}

void CliProcess::close_output()
{
    if (out_fd_ >= 0)
        close(out_fd_);
    out_fd_ = -1;
}

void CliProcess::signal(int number)
{
    if (pid_ > 0)
        kill(pid_, number);
}

CliResult CliProcess::finish()
{
    // A command waits at most seconds for its devices; this is only a guard against a hang.
    while (read_some(120000)) {
    }
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        // A reaped process id can be reused, so the destructor must not signal it.
        pid_ = -1;
        // Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status)
                                           : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return result_;
}

CliResult run_cli(const std::vector<std::string> &arguments, const std::string &input,
                  const CliOutput &output)
{
    CliProcess process(arguments, input, output);
    return process.finish();
}

void write_password_file(const std::string &path, const std::string &content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    // open applies its mode only to a file it creates; an existing one keeps its old mode until
    // this call.
    fchmod(fd, 0600);
    (void)!write(fd, content.data(), content.size());
    close(fd);
}

std::vector<std::string> with_fast_search(std::vector<std::string> arguments)
{
    for (const char *argument : {"--rounds", "2", "--listen", "200"})
        arguments.push_back(argument);
    return arguments;
}
