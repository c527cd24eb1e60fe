// The whole-file save on POSIX: open(O_EXCL) beside the target, write,
// fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "comm/errors.h"
#include "rules/file_path.h"
#include "rules/file_save.h"

namespace {

// The file a link points to, which the rename then replaces rather than the link.
std::string resolved_target(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool write_all(int descriptor, const std::string &bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        written += size_t(count);
    }
    return true;
}

}  // namespace

int save_file_whole(const wxString &path, const std::string &bytes)
{
    const std::string target = resolved_target(system_path(path));
    if (target.empty())
        return os_error(ENOENT);
    struct stat existing;
    const bool replaces = stat(target.c_str(), &existing) == 0;

    // A name of its own beside the target (the same file system, so that the
    // rename is one step); O_EXCL never opens what someone else put there.
    std::string temporary;
    int descriptor = -1;
    for (unsigned attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return os_error(errno);
    }
    if (descriptor < 0)
        return os_error(EEXIST);

    bool done = write_all(descriptor, bytes);
    // The old file's permissions go to the new one (a shared list stays shared).
    if (done && replaces && fchmod(descriptor, existing.st_mode & 0777) != 0)
        done = false;
    if (done && fsync(descriptor) != 0)
        done = false;
    int err = done ? 0 : errno;
    if (close(descriptor) != 0 && done) {
        done = false;
        err = errno;
    }
    if (done && rename(temporary.c_str(), target.c_str()) != 0) {
        done = false;
        err = errno;
    }
    if (!done) {
        unlink(temporary.c_str());
        return os_error(err);
    }
    return ERROR_SUCCESS;
}
