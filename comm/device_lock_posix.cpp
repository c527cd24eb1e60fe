// The lock file of the POSIX side: flock on a file in /run/lock.
#include "device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "errors.h"

namespace {

std::string folder_for_tests;

// /run/lock where every user may make files in it; a system without one
// has /tmp. Chosen by what the folder is, never by whether this user got a
// file there, so that every user's programs pick the same one.
std::string lock_folder()
{
    if (!folder_for_tests.empty())
        return folder_for_tests;
    struct stat status {};
    if (stat("/run/lock", &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_IWOTH))
        return "/run/lock";
    return "/tmp";
}

// Never through a link another user put in a shared folder. Read-only is
// enough for flock, and every user can read a file made readable by all
// (in a sticky folder another user's file cannot be opened for writing
// with O_CREAT where fs.protected_regular is set, even by root).
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Opens the device's lock file, making it when there is none; -1 with errno.
int open_lock_file(const uint8_t (&mac)[6])
{
    char name[64];
    std::snprintf(name, sizeof name, "/trnetcfg-%02X-%02X-%02X-%02X-%02X-%02X.lock", mac[0], mac[1],
                  mac[2], mac[3], mac[4], mac[5]);
    const std::string path = lock_folder() + name;
    for (;;) {
        int handle = open(path.c_str(), OPEN_FLAGS);
        if (handle >= 0 || errno != ENOENT)
            return handle;
        handle = open(path.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, 0644);
        if (handle >= 0) {
            // The umask may have cut the mode: every user must read it.
            fchmod(handle, 0644);
            return handle;
        }
        if (errno != EEXIST)
            return -1;
        // Another program made it meanwhile: open that one.
    }
}

}  // namespace

int DeviceLock::take(const uint8_t (&mac)[6])
{
    release();
    const int handle = open_lock_file(mac);
    if (handle < 0)
        return os_error(errno);
    if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(handle);
        return err == EWOULDBLOCK ? ERROR_BUSY : os_error(err);
    }
    handle_ = handle;
    return ERROR_SUCCESS;
}

void DeviceLock::release()
{
    if (handle_ < 0)
        return;
    close(static_cast<int>(handle_));  // ends the flock
    handle_ = -1;
}

void set_device_lock_folder(const char *folder)
{
    folder_for_tests = folder ? folder : "";
}
