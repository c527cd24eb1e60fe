/*
 * Writes text to a temporary name that carries the process id, forces it to the disk and only then
 * renames it over path; a failure after the temporary file is created goes through one lambda that
 * removes it again.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plan/plan_text.h"

bool write_file_whole(const std::string &path, const std::string &text, std::string *error)
{
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const auto fail = [&](const std::string &where, int code) {
        *error = terminal_safe(where) + ": " + std::strerror(code);
        unlink(temporary.c_str());
        return false;
    };
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes open fail when the name is already taken. That file was not created here, so it
    // is not unlinked.
    if (fd < 0) {
        *error = terminal_safe(temporary) + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked: if 4096 of 10000 go out, done becomes 4096 and the
    // next call sends the other 5904.
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int code = written < 0 ? errno : ENOSPC;
            close(fd);
            return fail(temporary, code);
        }
        done += static_cast<size_t>(written);
    }
    if (fsync(fd) != 0) {
        // close may change errno, so the code is saved first.
        const int code = errno;
        close(fd);
        return fail(temporary, code);
    }
    if (close(fd) != 0)
        return fail(temporary, errno);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(path, errno);
    return true;
}
