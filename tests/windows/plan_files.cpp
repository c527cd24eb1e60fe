// The Windows side of the files an apply file names and the change log:
// a password file outside the apply file's folder, or on a share, is
// refused before it is opened; the log goes to %LOCALAPPDATA%\trnetcfg with
// one append a line, a line cut short ended first.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/input_files.h"
#include "plan/plan_system.h"
#include "plan/audit_log.h"

namespace {

// A fresh folder under the temporary folder, as UTF-8 with backslashes.
std::string scratch_folder()
{
    char temporary[MAX_PATH + 1];
    GetTempPathA(sizeof temporary, temporary);
    const std::string folder =
        std::string(temporary) + "trnetcfg-plan-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(WindowsPlanFiles, PasswordFilesOfAnApplyFileStayInItsFolderAndOffShares)
{
    const std::string top = scratch_folder();
    const std::string plan = top + "\\plan";
    ASSERT_TRUE(CreateDirectoryA(plan.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA((plan + "\\sub").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    write(top + "\\secret", "x\n");
    write(plan + "\\pw", "x\n");
    const std::string base = plan + "\\a.json";
    const struct {
        std::string named;
        std::string resolved;  // "" when refused
    } cases[] = {
        {"..\\secret", ""},
        {"../secret", ""},
        {top + "\\secret", ""},
        {"\\\\host\\share\\pw", ""},  // a share: never opened
        {"//host/share/pw", ""},
        {"\\\\?\\UNC\\host\\share\\pw", ""},
        {"sub\\..\\..\\secret", ""},
        {"pw", plan + "\\pw"},
        {plan + "\\pw", plan + "\\pw"},
        {"sub\\..\\pw", plan + "\\pw"},
        {"sub/../PW", plan + "\\PW"},  // letters compared without case, as the system does
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        std::string resolved = "untouched", error;
        const bool inside = password_file_beside(base, c.named, &resolved, &error);
        EXPECT_EQ(inside, !c.resolved.empty()) << error;
        if (inside)
            EXPECT_EQ(resolved, c.resolved);
        else
            EXPECT_EQ(error, c.named + ": " + PASSWORD_FILE_RULE);
    }
    std::string resolved, error;
    EXPECT_FALSE(password_file_beside(base, "none", &resolved, &error));
}

TEST(WindowsPlanFiles, TheLogAppendsUnderLocalAppData)
{
    const std::string folder = scratch_folder();
    ASSERT_TRUE(SetEnvironmentVariableA("LOCALAPPDATA", folder.c_str()));
    EXPECT_EQ(audit_log_path(), folder + "\\trnetcfg\\audit.jsonl");
    DeviceRecord record{};
    std::strcpy(record.serial_text, "7");
    audit_settings(record, record, 0);
    audit_firmware(record, "a.fw", "abc", "1.0.0", 1460);
    const AuditEntries read_back = read_audit_log(read(folder + "\\trnetcfg\\audit.jsonl"), "");
    ASSERT_EQ(read_back.entries.size(), 2u);
    EXPECT_EQ(read_back.damaged, 0u);
    EXPECT_EQ(read_back.entries[1]["sha256"],
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(read_back.entries[0]["user"].get<std::string>().empty());

    // A line cut short (a full disk) is ended before the next one.
    std::ofstream(folder + "\\trnetcfg\\audit.jsonl", std::ios::binary | std::ios::app)
        << "{\"cut";
    audit_settings(record, record, 0);
    const std::string text = read(folder + "\\trnetcfg\\audit.jsonl");
    EXPECT_NE(text.find("{\"cut\n{"), std::string::npos) << text;
    EXPECT_EQ(read_audit_log(text, "").entries.size(), 3u);
}

}  // namespace
