// The POSIX side of the shared system services.
#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "errors.h"

namespace {

// Everything after the open: the checks on the descriptor, then the read.
int read_open_file(int fd, const FileLimits &limits, std::string *content)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return os_error(errno);
    if (!S_ISREG(status.st_mode))
        return ERROR_BAD_FILE_TYPE;
    if (status.st_size == 0)
        return ERROR_INVALID_DATA;
    const auto size = static_cast<unsigned long long>(status.st_size);
    if (size > limits.size)
        return ERROR_FILE_TOO_LARGE;
    if (limits.private_only && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return ERROR_ACCESS_DENIED;
    try {
        content->reserve(static_cast<size_t>(size));
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Read to the end, one byte past the limit at most: a file that grew
    // since it was looked at is caught.
    char buffer[65536];
    for (;;) {
        const size_t room = limits.size + 1 - content->size();
        const ssize_t got = read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return os_error(errno);
        if (got == 0)
            break;
        content->append(buffer, static_cast<size_t>(got));
        if (content->size() > limits.size)
            return ERROR_FILE_TOO_LARGE;
    }
    return content->size() == size ? ERROR_SUCCESS : ERROR_HANDLE_EOF;
}

}  // namespace

int system_read_file(const char *path, const FileLimits &limits, std::string *content)
{
    content->clear();
    // O_NONBLOCK: a FIFO without a writer would hold the open up for good.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : os_error(errno);
    const int code = read_open_file(fd, limits, content);
    close(fd);  // read-only: a failing close loses nothing
    if (code != ERROR_SUCCESS)
        content->clear();
    return code;
}

std::string system_error_text(int code)
{
    if (code == ERROR_FILE_NOT_FOUND)
        return std::strerror(ENOENT);
    if (code > OS_ERROR_BASE)
        return std::strerror(code - OS_ERROR_BASE);
    return "error " + std::to_string(code);
}
