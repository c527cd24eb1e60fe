// The system's side of the plan on POSIX: where a password file that an
// apply file names may lie.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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

}  // namespace
