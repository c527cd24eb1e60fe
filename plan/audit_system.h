// The system's side of the change log: where it lies, who and where the
// user is, and the one append of a line.
#pragma once

#include <string>

// The log's folder, or "" when none can be named (no home folder known).
std::string audit_folder();
// Creates the folder when missing (for this user alone) and appends the
// line with one write in append mode; false with the system's message.
bool audit_append(const std::string &folder, const std::string &line, std::string *error);
std::string audit_user();
std::string audit_host();
// The lowercase hex SHA-256 of the bytes.
std::string sha256_hex(const std::string &bytes);
