#include "device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "errors.h"

namespace {

// Opens (creating) the lock file of a device in folder; -1 with errno set.
int open_lock_file(const std::string &folder, const uint8_t (&mac)[6])
{
    char name[64];
    std::snprintf(name, sizeof name, "/trnetcfg-%02X-%02X-%02X-%02X-%02X-%02X.lock", mac[0],
                  mac[1], mac[2], mac[3], mac[4], mac[5]);
    // Never through a link another user put in a shared folder.
    return open((folder + name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                0666);
}

}  // namespace

int device_lock_take(const uint8_t (&mac)[6], DeviceLock *lock)
{
    int handle = open_lock_file("/run/lock", mac);
    if (handle < 0) {
        const int shared_failure = errno;
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] != '/')
            return os_error(shared_failure);
        handle = open_lock_file(runtime, mac);
        if (handle < 0)
            return os_error(errno);
    }
    // The mode of a new file is cut by the umask; every user must be able
    // to lock it, so it is widened when this process made it.
    struct stat status {};
    if (fstat(handle, &status) == 0 && status.st_uid == geteuid())
        fchmod(handle, 0666);
    if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(handle);
        return err == EWOULDBLOCK ? ERROR_BUSY : os_error(err);
    }
    lock->handle = handle;
    return ERROR_SUCCESS;
}

void device_lock_release(DeviceLock *lock)
{
    if (lock->handle < 0)
        return;
    close(lock->handle);  // ends the flock
    lock->handle = -1;
}
