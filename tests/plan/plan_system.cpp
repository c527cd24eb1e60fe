// The system's side of the plan on POSIX: the change log's one append, and
// where a password file that an apply file names may lie.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "plan/plan_system.h"

namespace {

// A password file an apply file names must lie in the apply file's folder
// or below it once "..", "." and links are resolved; an absolute path may
// name it there too.
TEST(CliInputFiles, PasswordFilesOfAnApplyFileStayInItsFolder)
{
    const std::string top = "/tmp/trnetcfg-cli-beside-" + std::to_string(getpid());
    const std::string plan = top + "/plan";
    ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(plan.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((plan + "/sub").c_str(), 0700), 0);
    for (const std::string &file : {top + "/secret", plan + "/pw", plan + "/sub/pw"})
        std::ofstream(file) << "x\n";
    ASSERT_EQ(symlink("../secret", (plan + "/out").c_str()), 0);
    ASSERT_EQ(symlink("pw", (plan + "/in").c_str()), 0);
    ASSERT_EQ(symlink(top.c_str(), (plan + "/up").c_str()), 0);
    const std::string base = plan + "/a.json";
    const struct {
        std::string named;
        std::string resolved;  // "" when refused
    } cases[] = {
        {"../secret", ""},
        {top + "/secret", ""},                      // absolute, outside
        {"out", ""},                                // a link that points out
        {"up/secret", ""},                          // a folder link that points out
        {"sub/../../secret", ""},
        {"pw", plan + "/pw"},
        {plan + "/pw", plan + "/pw"},               // absolute, inside
        {"./sub/../sub/pw", plan + "/sub/pw"},
        {"in", plan + "/pw"},                       // a link that stays inside
        {"up/plan/pw", plan + "/pw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        std::string resolved = "untouched", error;
        const bool inside = password_file_beside(base, c.named, &resolved, &error);
        EXPECT_EQ(inside, !c.resolved.empty()) << error;
        if (inside) {
            EXPECT_EQ(resolved, c.resolved);
        } else {
            EXPECT_EQ(resolved, "untouched");
            EXPECT_EQ(error, c.named + ": " + PASSWORD_FILE_RULE);
        }
    }
    std::string resolved, error;
    EXPECT_FALSE(password_file_beside(base, "none", &resolved, &error));
    EXPECT_EQ(error, "none: No such file or directory");
    ASSERT_EQ(system(("rm -r " + top).c_str()), 0);
}

std::string file_text(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A line cut short by an earlier write is ended before the next one; a FIFO
// in the log's place is refused at once rather than waited on.
TEST(AuditAppend, EachLineStartsALineAndOnlyARegularFileIsWritten)
{
    const std::string folder = "/tmp/trnetcfg-audit-append-" + std::to_string(getpid());
    const std::string log = folder + AUDIT_FILE;
    std::string error;
    ASSERT_TRUE(audit_append(folder, "{\"a\":1}\n", &error)) << error;
    EXPECT_EQ(file_text(log), "{\"a\":1}\n");
    std::ofstream(log, std::ios::app) << "{\"cut";
    ASSERT_TRUE(audit_append(folder, "{\"b\":2}\n", &error)) << error;
    ASSERT_TRUE(audit_append(folder, "{\"c\":3}\n", &error)) << error;
    EXPECT_EQ(file_text(log), "{\"a\":1}\n{\"cut\n{\"b\":2}\n{\"c\":3}\n");

    ASSERT_EQ(unlink(log.c_str()), 0);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    EXPECT_FALSE(audit_append(folder, "{\"d\":4}\n", &error));
    EXPECT_EQ(error, "to nie jest zwykły plik");
    ASSERT_EQ(system(("rm -r " + folder).c_str()), 0);
}

}  // namespace
