// The POSIX side of the input files' paths: a slash starts an absolute one.
#include "cli/input_files.h"

std::string path_beside(const std::string &base, const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    const size_t slash = base.rfind('/');
    return slash == std::string::npos ? path : base.substr(0, slash + 1) + path;
}
