// trnetcfg-cli.exe under wine lists a simulated population across two
// segments exactly as the Linux build does: the same entries, field for
// field, interfaces included. The Linux build's list is in linux.json of the
// segments' directory (written by the test's command before this program);
// the order may differ, as the two segments answer in either order.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "segment_support.h"

namespace {

#ifndef WINDOWS_CLI_PATH
#error "WINDOWS_CLI_PATH names trnetcfg-cli.exe"
#endif

// Runs the command line and returns what it wrote to standard output, and its status.
std::string run(const std::string &command, DWORD *status)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return {};
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::string line = command;
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(write_end);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read_end);
    return output;
}

nlohmann::json by_mac(nlohmann::json devices)
{
    std::sort(devices.begin(), devices.end(),
              [](const nlohmann::json &a, const nlohmann::json &b) { return a["mac"] < b["mac"]; });
    return devices;
}

TEST(WindowsCli, SearchJsonListsThePopulationAsTheLinuxBuildDoes)
{
    ASSERT_EQ(segment_count(), 2);
    const std::vector<uint8_t> linux_text = file_bytes(segment_path(1, "..\\linux.json"));
    const nlohmann::json linux_list = nlohmann::json::parse(linux_text.begin(), linux_text.end());
    size_t population = 0;
    for (int n = 1; n <= 2; ++n)
        population += segment_population(n)["devices"].size();
    ASSERT_EQ(linux_list.size(), population);

    DWORD status = 1;
    const std::string output =
        run("\"" WINDOWS_CLI_PATH "\" search --json --rounds 3 --listen 300", &status);
    EXPECT_EQ(status, 0u);
    const nlohmann::json windows_list = nlohmann::json::parse(output);
    EXPECT_EQ(by_mac(windows_list), by_mac(linux_list));
}

}  // namespace
