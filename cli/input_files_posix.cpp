#include "cli/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/cli_text.h"

namespace {

bool refuse(const std::string &path, const std::string &why, std::string *error)
{
    *error = terminal_safe(path) + ": " + why;
    return false;
}

}  // namespace

bool read_input_file(const std::string &path, const InputFile &kind, std::string *content,
                     std::string *error)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; fstat then refuses both.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(path, std::strerror(errno), error);
    struct stat status {};
    // The reason is built before close runs, so close cannot change the errno it reports.
    const auto fail = [&](const std::string &why) {
        close(fd);
        return refuse(path, why, error);
    };
    if (fstat(fd, &status) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return fail("not a regular file");
    if (status.st_size == 0)
        return fail("the file is empty");
    if (static_cast<unsigned long long>(status.st_size) > kind.limit)
        return fail("larger than " + std::to_string(kind.limit) + " bytes");
    if (kind.secret && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail("other users than its owner may use this password file; make it private "
                    "with: chmod 600 " + terminal_safe(path));
    if (content != nullptr) {
        content->clear();
        // One byte beyond the limit tells a file that grew since it was looked at.
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(std::strerror(errno));
            if (got == 0)
                break;
            content->append(buffer, static_cast<size_t>(got));
            if (content->size() > kind.limit)
                return fail("larger than " + std::to_string(kind.limit) + " bytes");
        }
    }
    close(fd);
    return true;
}

const char *const PASSWORD_FILE_RULE =
    "a password file named in an apply file must lie in the apply file's folder or below it "
    "(after .. and symbolic links); --password-file names one anywhere";

bool password_file_beside(const std::string &base, const std::string &path,
                          std::string *resolved, std::string *error)
{
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : base.substr(0, slash + 1);
    const std::string named = !path.empty() && path[0] == '/' ? path : folder + "/" + path;
    // realpath resolves every "..", "." and symbolic link, the last component's too.
    const auto real = [](const std::string &text, std::string *out) {
        char *found = realpath(text.c_str(), nullptr);
        if (found == nullptr)
            return false;
        *out = found;
        std::free(found);
        return true;
    };
    std::string root, file;
    if (!real(folder, &root))
        return refuse(folder, std::strerror(errno), error);
    if (!real(named, &file))
        return refuse(path, std::strerror(errno), error);
    if (root.back() != '/')
        root += '/';
    if (file.compare(0, root.size(), root) != 0)
        return refuse(path, PASSWORD_FILE_RULE, error);
    *resolved = file;
    return true;
}
