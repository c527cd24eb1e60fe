#include "cli/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(path, std::strerror(errno), error);
    struct stat status {};
    const auto fail = [&](const std::string &why) {
        close(fd);
        return refuse(path, why, error);
    };
    if (fstat(fd, &status) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return fail(tr("to nie jest zwykły plik"));
    if (status.st_size == 0)
        return fail(tr("plik jest pusty"));
    if (static_cast<unsigned long long>(status.st_size) > kind.limit)
        return fail(tr_format("większy niż %lu bajtów", static_cast<unsigned long>(kind.limit)));
    if (kind.secret && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail(tr_format("do tego pliku hasła mają dostęp inni użytkownicy niż jego "
                              "właściciel; ogranicz go poleceniem: chmod 600 %s",
                              terminal_safe(path)));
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
                return fail(tr_format("większy niż %lu bajtów", static_cast<unsigned long>(kind.limit)));
        }
    }
    close(fd);
    return true;
}

std::string path_beside(const std::string &base, const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    const size_t slash = base.rfind('/');
    return slash == std::string::npos ? path : base.substr(0, slash + 1) + path;
}
