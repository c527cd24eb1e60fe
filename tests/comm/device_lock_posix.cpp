// The device lock between two users of one machine: whoever made the lock
// file, a second user's program finds the device held. The users are played
// by children that take other uids in a mount namespace of their own, with
// a /run/lock as the system has it (sticky, writable by all); that needs
// root, and the test says so where it has none.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "comm/device_lock.h"
#include "comm/errors.h"

namespace {

constexpr uint8_t MAC[6] = {0x02, 0x54, 0x52, 0x00, 0x60, 0x01};
constexpr const char *LOCK_FILE = "/run/lock/trnetcfg-02-54-52-00-60-01.lock";
constexpr int NO_OTHER_USERS = 200;  // a child could not take its uid

// Runs body in a child as the given user; its result is the child's exit code.
int as_user(uid_t uid, const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(NO_OTHER_USERS);
        umask(077);  // a user's strictest: the lock file must still serve everyone
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user who holds the device until told to let go through a pipe.
struct Holder {
    pid_t pid = -1;
    int release_fd = -1;
    int taken = -1;  // the holder's take

    explicit Holder(uid_t uid)
    {
        int taken_pipe[2], release_pipe[2];
        if (pipe(taken_pipe) != 0 || pipe(release_pipe) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(taken_pipe[0]);
            close(release_pipe[1]);
            int code = NO_OTHER_USERS;
            if (setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0) {
                umask(077);
                DeviceLock lock;
                code = lock.take(MAC);
                (void)!write(taken_pipe[1], &code, sizeof code);
                char go = 0;
                (void)!read(release_pipe[0], &go, 1);
                _exit(0);
            }
            (void)!write(taken_pipe[1], &code, sizeof code);
            _exit(0);
        }
        close(taken_pipe[1]);
        close(release_pipe[0]);
        release_fd = release_pipe[1];
        if (read(taken_pipe[0], &taken, sizeof taken) != sizeof taken)
            taken = -1;
        close(taken_pipe[0]);
    }
    ~Holder()
    {
        close(release_fd);  // the holder reads the end and exits
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
};

int take_once()
{
    DeviceLock lock;
    const int code = lock.take(MAC);
    return code == ERROR_BUSY ? 1 : code == ERROR_SUCCESS ? 0 : 2;
}

// The scenario, in a child of its own with a private /run/lock; 0 when all
// held, else a number that names what failed.
int two_users(bool made_by_a_third_user)
{
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run/lock", "tmpfs", 0, "mode=1777") != 0)
        return NO_OTHER_USERS;
    if (made_by_a_third_user) {
        // As a program of this system leaves it: readable by every user, no more.
        const int made = as_user(30003, [] {
            const int fd = open(LOCK_FILE, O_RDONLY | O_CREAT | O_EXCL, 0644);
            return fd >= 0 && fchmod(fd, 0644) == 0 ? 0 : 1;
        });
        if (made != 0)
            return made == NO_OTHER_USERS ? NO_OTHER_USERS : 10;
    }
    {
        Holder first(30001);
        if (first.taken == NO_OTHER_USERS)
            return NO_OTHER_USERS;
        if (first.taken != ERROR_SUCCESS)
            return 11;  // the first user could not take a free device
        if (as_user(30002, take_once) != 1)
            return 12;  // the second user was not refused
        if (take_once() != 1)
            return 13;  // nor was root
    }
    if (as_user(30002, take_once) != 0)
        return 14;  // once let go, the device is free for the other user
    return 0;
}

TEST(DeviceLock, SecondUserFindsTheDeviceHeld)
{
    const bool protected_regular = [] {
        FILE *knob = std::fopen("/proc/sys/fs/protected_regular", "r");
        int value = 0;
        if (knob != nullptr) {
            if (std::fscanf(knob, "%d", &value) != 1)
                value = 0;
            std::fclose(knob);
        }
        return value != 0;
    }();
    if (geteuid() != 0)
        GTEST_SKIP() << "playing two users takes root";
    for (bool third : {false, true}) {
        SCOPED_TRACE(third ? "lock file made by a third user" : "lock file made by the holder");
        const pid_t pid = fork();
        if (pid == 0)
            _exit(two_users(third));
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == NO_OTHER_USERS)
            GTEST_SKIP() << "no other uid can be taken here (a user namespace of one user)";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "fs.protected_regular " << protected_regular;
    }
}

}  // namespace
