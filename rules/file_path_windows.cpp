#include "rules/file_path.h"

std::string system_path(const wxString &path) { return path.utf8_string(); }
