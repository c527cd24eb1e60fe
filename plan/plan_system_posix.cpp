// The plan on POSIX: the XDG state folder, one write() with O_APPEND (the
// kernel appends it whole, so two programs' lines never mix), the hash by
// nettle, and realpath for a password file's place.
#include "rules/language.h"
#include "plan/plan_system.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plan/plan_text.h"

namespace {

std::string home_folder()
{
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd *entry = getpwuid(geteuid());
    return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir
                                                                                   : "";
}

// Makes every missing folder of the path, for the user alone.
bool make_folders(const std::string &path, std::string *error)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

bool refuse(const std::string &path, const std::string &why, std::string *error)
{
    *error = terminal_safe(path) + ": " + why;
    return false;
}

}  // namespace

const char *const AUDIT_FILE = "/audit.jsonl";

std::string audit_folder()
{
    // A relative XDG_STATE_HOME is to be ignored, as the base-directory rules say.
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/trnetcfg";
    const std::string home = home_folder();
    return home.empty() ? home : home + "/.local/state/trnetcfg";
}

bool audit_append(const std::string &folder, const std::string &line, std::string *error)
{
    if (!make_folders(folder, error))
        return false;
    const std::string path = folder + AUDIT_FILE;
    // O_NONBLOCK: a FIFO in the log's place must not hang the program; only
    // a regular file is written.
    const int fd =
        open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *error = tr("to nie jest zwykły plik");
        return false;
    }
    // A write cut short (a full disk) leaves half a line: end it first, so
    // the next line stays a line of its own.
    char last = '\n';
    if (status.st_size > 0 && pread(fd, &last, 1, status.st_size - 1) != 1)
        last = '\n';
    const std::string text = last == '\n' ? line : "\n" + line;
    ssize_t written;
    do
        written = write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    const int write_error = errno;
    const bool closed = close(fd) == 0;
    if (written != static_cast<ssize_t>(text.size()) || !closed) {
        *error = written < 0 ? std::string(std::strerror(write_error))
                             : tr("wiersz nie został zapisany w całości");
        return false;
    }
    return true;
}

std::string audit_user()
{
    const passwd *entry = getpwuid(geteuid());
    if (entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return "uid " + std::to_string(geteuid());
}

std::string audit_host()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

void utc_calendar(std::time_t seconds, std::tm *utc)
{
    gmtime_r(&seconds, utc);
}

bool sha256(const std::string &bytes, uint8_t (&digest)[32])
{
    static_assert(sizeof digest == SHA256_DIGEST_SIZE);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
    sha256_digest(&context, sizeof digest, digest);
    return true;
}

const char *const PASSWORD_FILE_RULE =
    wxTRANSLATE("plik hasła podany w pliku apply musi leżeć w katalogu pliku apply lub niżej "
                "(po rozwinięciu .. i dowiązań symbolicznych)");

bool password_file_beside(const std::string &base, const std::string &path, std::string *resolved,
                          std::string *error)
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
        return refuse(path, tr(PASSWORD_FILE_RULE), error);
    *resolved = file;
    return true;
}
