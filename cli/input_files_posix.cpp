// The POSIX side of the input files' paths: a slash starts an absolute one,
// and realpath resolves a password file's path before it is judged.
#include "cli/input_files.h"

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
