// The system's side of the plan: where the change log lies, who and where
// the user is, the one append of a log line, the hash of a firmware file,
// and where a password file that an apply file names may lie.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The log file's name with the system's separator before it ("/audit.jsonl").
extern const char *const AUDIT_FILE;

// The log's folder, or "" when none can be named (no home folder known).
std::string audit_folder();
// Creates the folder when missing (for this user alone) and appends the
// line with one write in append mode, a "\n" before it when the file's last
// line was cut short; anything but a regular file (a FIFO, a device) is
// refused without waiting. False with the system's message.
bool audit_append(const std::string &folder, const std::string &line, std::string *error);
std::string audit_user();
std::string audit_host();
// The calendar time in UTC of a count of seconds since 1970 (thread-safe).
void utc_calendar(std::time_t seconds, std::tm *utc);
// The SHA-256 digest of the bytes; false when the system could not make it.
bool sha256(const std::string &bytes, uint8_t (&digest)[32]);

// The rule for a password file that an apply file names (such a file often
// comes from someone else, and the file's first line goes to a device).
extern const char *const PASSWORD_FILE_RULE;
// A password file named inside the apply file at base: a relative path is
// taken from base's folder, and the file, after "..", "." and symbolic links
// are resolved, must lie in that folder or below it; on Windows a path that
// starts with two separators (a share, \\?\ or \\.\) is refused before anything
// opens it, as opening it would hand the user's credentials to another host.
// True with *resolved the path to read; false with the reason in error and
// nothing read.
bool password_file_beside(const std::string &base, const std::string &path, std::string *resolved,
                          std::string *error);
