// The Windows side of the input files' paths: a drive letter or either
// slash starts an absolute one.
#include "cli/input_files.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string path_beside(const std::string &base, const std::string &path)
{
    // Absolute: from the root of a drive or a share, or with a drive letter.
    if (path.empty() || is_separator(path[0]) || (path.size() >= 2 && path[1] == ':'))
        return path;
    const size_t slash = base.find_last_of("/\\");
    return slash == std::string::npos ? path : base.substr(0, slash + 1) + path;
}
