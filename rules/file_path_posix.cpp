#include "rules/file_path.h"

std::string system_path(const wxString &path)
{
    const wxScopedCharBuffer bytes = path.fn_str();
    return bytes.data() != nullptr ? std::string(bytes.data(), bytes.length()) : std::string();
}

wxString path_from_system(const std::string &path) { return wxString(path.c_str(), *wxConvFileName); }
