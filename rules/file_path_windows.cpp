#include "rules/file_path.h"

std::string system_path(const wxString &path) { return path.utf8_string(); }

wxString path_from_system(const std::string &path) { return wxString::FromUTF8(path); }
