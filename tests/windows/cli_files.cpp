// trnetcfg-cli's files and console under wine: a password file and an apply
// file named with Polish letters are read through the wide path, what is no
// file on a disk is refused with the CLI's own words, and the program gives
// the console back in the code page it found, however it ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "cli/input_files.h"
#include "plan/plan_system.h"
#include "cli/password_input.h"
#include "comm/system.h"
#include "scratch_folder.h"

namespace {

TEST(WindowsInputFiles, PasswordAndApplyFilesAreReadByTheirWidePath)
{
    ScratchFolder folder;
    const std::string password_file = folder.write("hasło.txt", "\xef\xbb\xbfzamek\r\nreszta\r\n");
    std::string password, error;
    ASSERT_TRUE(read_password(password_file, "", &password, &error)) << error;
    EXPECT_EQ(password, "zamek");

    const std::string apply = "{\"devices\": []}\n";
    const std::string apply_file = folder.write("zmiany.json", apply);
    std::string content;
    ASSERT_TRUE(read_input_file(apply_file, InputFile{APPLY_FILE_LIMIT}, &content, &error))
        << error;
    EXPECT_EQ(content, apply);
    std::string beside;
    ASSERT_TRUE(password_file_beside(apply_file, "hasło.txt", &beside, &error)) << error;
    EXPECT_EQ(beside, password_file);
}

TEST(WindowsInputFiles, RefusalsSayWhy)
{
    ScratchFolder folder;
    const struct {
        std::string path;
        size_t limit;
        std::string why;  // what the message ends with
    } cases[] = {
        {folder.write("pusty.txt", ""), PASSWORD_FILE_LIMIT, ": plik jest pusty"},
        {folder.write("duży.txt", std::string(PASSWORD_FILE_LIMIT + 1, 'x')), PASSWORD_FILE_LIMIT,
         ": większy niż 4096 bajtów"},
        {folder.path(), APPLY_FILE_LIMIT, ": to nie jest zwykły plik"},
        {"NUL", APPLY_FILE_LIMIT, ": to nie jest zwykły plik"},
    };
    for (const auto &c : cases) {
        std::string content = "stale", error;
        EXPECT_FALSE(read_input_file(c.path, InputFile{c.limit}, &content, &error)) << c.path;
        EXPECT_EQ(content, "") << c.path;
        ASSERT_GE(error.size(), c.why.size()) << error;
        EXPECT_EQ(error.substr(error.size() - c.why.size()), c.why) << error;
    }
    // A file that is not there: the system's own words, after the path.
    std::string content, error;
    const std::string missing = folder.path() + "\\brak.txt";
    EXPECT_FALSE(read_input_file(missing, InputFile{APPLY_FILE_LIMIT}, &content, &error));
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), missing.size() + 2) << error;
    EXPECT_EQ(error.find("error 2"), std::string::npos) << error;
}

#ifdef WINDOWS_CLI_PATH
// Runs trnetcfg-cli in this process's console; its exit status, or -1.
int run_cli(const std::wstring &arguments, DWORD flags = 0, PROCESS_INFORMATION *started = nullptr)
{
    std::wstring command = L"\"" + wide(WINDOWS_CLI_PATH) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    if (started != nullptr) {
        *started = process;
        return 0;
    }
    DWORD status = 0;
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

class ConsoleCodePage : public testing::Test {
protected:
    void SetUp() override
    {
        // wine gives a console to a program on a terminal (ctest runs it
        // under script(1)).
        ASSERT_NE(GetConsoleOutputCP(), 0u) << "no console";
        ASSERT_TRUE(SetConsoleOutputCP(FOUND));
        ASSERT_EQ(GetConsoleOutputCP(), FOUND);
    }
    static constexpr UINT FOUND = 852;  // the Polish console's own
};

TEST_F(ConsoleCodePage, GivenBackAtTheEndAndAtAnError)
{
    EXPECT_EQ(run_cli(L"--help"), 0);
    EXPECT_EQ(GetConsoleOutputCP(), FOUND);
    EXPECT_EQ(run_cli(L"--no-such-option"), 2);
    EXPECT_EQ(GetConsoleOutputCP(), FOUND);
}

// This program stays when the console's Ctrl-C reaches it too.
BOOL WINAPI stay(DWORD) { return TRUE; }

// Ctrl-C at the password prompt ends the program through the default
// handler, which runs no exit handler.
TEST_F(ConsoleCodePage, GivenBackAtCtrlC)
{
    ASSERT_TRUE(SetConsoleCtrlHandler(stay, TRUE));
    PROCESS_INFORMATION process{};
    ASSERT_EQ(run_cli(L"set 02-54-52-00-00-01 --new-password-file -", 0, &process), 0);
    // The prompt waits once the program has set its own code page.
    for (int wait = 0; wait < 600 && GetConsoleOutputCP() != CP_UTF8; ++wait)
        Sleep(50);
    ASSERT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // On a loaded machine wine's console can lose a Ctrl-C that comes while
    // the program is still getting to its prompt; any one that arrives ends it.
    DWORD ended = WAIT_TIMEOUT;
    for (int press = 0; press < 12 && ended == WAIT_TIMEOUT; ++press) {
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
        ended = WaitForSingleObject(process.hProcess, 5000);
    }
    EXPECT_EQ(ended, WAIT_OBJECT_0);
    CloseHandle(process.hProcess);
    EXPECT_EQ(GetConsoleOutputCP(), FOUND);
    SetConsoleCtrlHandler(stay, FALSE);
}
#endif

}  // namespace
