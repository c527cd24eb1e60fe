// trnetcfg-cli on a terminal: a protected device's password is asked for
// without echo, a new password is asked twice and checked as the dialog
// checks it, no password shows on the screen, and a firmware upload draws
// its progress as a bar redrawn in place.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/firmware_files.h"
#include "support/paths.h"
#include "support/simulator.h"

namespace {

// trnetcfg-cli with a pseudo-terminal as its standard input and outputs.
class Terminal {
public:
    explicit Terminal(const std::vector<std::string> &arguments)
    {
        const std::string program = cli_path();
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            std::vector<char *> argv = {const_cast<char *>(program.c_str())};
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Terminal()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    // Reads the screen until it shows text (true) or the program ends.
    bool wait_for(const std::string &text)
    {
        while (screen_.find(text, seen_) == std::string::npos) {
            pollfd readable{master_, POLLIN, 0};
            char buffer[512];
            ssize_t got = poll(&readable, 1, 30000) > 0 ? read(master_, buffer, sizeof buffer) : 0;
            if (got <= 0)
                return false;
            screen_.append(buffer, static_cast<size_t>(got));
        }
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
    }
    void type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    int finish()
    {
        wait_for("\x04");  // reads to the end: the program never prints this
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
    size_t seen_ = 0;
};

class CliTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimDevice locked = option_device(sim_mac(1));
        locked.password = "zamek";
        sim.devices = {locked};
        ASSERT_TRUE(sim.start());
    }
    std::vector<std::string> set_args(std::vector<std::string> options)
    {
        std::vector<std::string> arguments = {"set", "02-54-52-00-00-01", "--rounds", "3",
                                              "--listen", "200"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    Simulator sim;
};

TEST_F(CliTerminal, PasswordIsAskedWithoutEcho)
{
    Terminal terminal(set_args({"--name", "Z terminala"}));
    ASSERT_TRUE(terminal.wait_for("Password of 02-54-52-00-00-01: ")) << terminal.screen();
    terminal.type("zamek\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.screen();
    EXPECT_NE(terminal.screen().find("Ustawienia zostały zmienione"), std::string::npos);
    EXPECT_EQ(terminal.screen().find("zamek"), std::string::npos) << terminal.screen();
    EXPECT_EQ(sim.events("settings").at(0).at("result"), "applied");
}

// Typed twice and different: the dialog's message, and nothing is sent.
TEST_F(CliTerminal, NewPasswordIsAskedTwice)
{
    Terminal terminal(set_args({"--new-password-file", "-"}));
    ASSERT_TRUE(terminal.wait_for("New password: ")) << terminal.screen();
    terminal.type("nowe1\n");
    ASSERT_TRUE(terminal.wait_for("Repeat the new password: ")) << terminal.screen();
    terminal.type("nowe2\n");
    ASSERT_TRUE(terminal.wait_for("Password of 02-54-52-00-00-01: ")) << terminal.screen();
    terminal.type("zamek\n");
    EXPECT_EQ(terminal.finish(), 2) << terminal.screen();
    EXPECT_NE(terminal.screen().find("Nowe hasło nie zostało poprawnie powtórzone !"),
              std::string::npos)
        << terminal.screen();
    for (const char *secret : {"nowe1", "nowe2", "zamek"})
        EXPECT_EQ(terminal.screen().find(secret), std::string::npos) << secret;
    EXPECT_TRUE(sim.events("settings").empty());
}

// The password of a firmware upload too is asked without echo; the bar is
// redrawn on one line and ends full.
TEST_F(CliTerminal, FirmwareProgressIsABar)
{
    ScratchDir dir;
    const std::vector<uint8_t> content = random_bytes(3000, 9);
    write_bytes(dir.path("raw.fw"), content);
    Terminal terminal({"firmware", "02-54-52-00-00-01", dir.path("raw.fw"), "--rounds", "3",
                       "--listen", "200"});
    ASSERT_TRUE(terminal.wait_for("Password of 02-54-52-00-00-01: ")) << terminal.screen();
    terminal.type("zamek\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.screen();
    EXPECT_EQ(sim.output(sim.devices[0].mac.data(), ".raw"), content);
    const std::string &screen = terminal.screen();
    EXPECT_NE(screen.find("\r[" + std::string(40, '#') + "] 100%\r\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\r[" + std::string(40, '.') + "]   0%"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\n0%"), std::string::npos) << "percentages one a line on a terminal";
    EXPECT_EQ(screen.find("zamek"), std::string::npos);
}

// The file is read once, before the search: another file put at its path
// while the password is asked for is not what the device gets.
TEST_F(CliTerminal, FirmwareFileReplacedDuringThePromptLoadsTheCheckedOne)
{
    ScratchDir dir;
    const std::vector<uint8_t> content = random_bytes(3000, 9);
    write_bytes(dir.path("raw.fw"), content);
    write_bytes(dir.path("other.fw"), random_bytes(5000, 10));
    Terminal terminal({"firmware", "02-54-52-00-00-01", dir.path("raw.fw"), "--rounds", "3",
                       "--listen", "200"});
    ASSERT_TRUE(terminal.wait_for("Password of 02-54-52-00-00-01: ")) << terminal.screen();
    ASSERT_EQ(std::rename(dir.path("other.fw").c_str(), dir.path("raw.fw").c_str()), 0);
    terminal.type("zamek\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.screen();
    EXPECT_EQ(sim.output(sim.devices[0].mac.data(), ".raw"), content);
}

}  // namespace
