// The files the command line and apply files name, read so that no file can
// stop, crash or mislead the program: opened without blocking (a FIFO cannot
// hold it up), a regular file only (no device, folder or FIFO), not empty
// (the pseudo-files of /proc and /sys report no size) and read whole only
// below a limit of its kind.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t APPLY_FILE_LIMIT = 4 << 20;
constexpr size_t PASSWORD_FILE_LIMIT = 4 << 10;
constexpr size_t FIRMWARE_FILE_LIMIT = 16 << 20;

struct InputFile {
    size_t limit;
    // A secret (a password file) must be the owner's alone, as ssh wants a
    // private key: no other user may read or write it.
    bool secret = false;
};

// The bytes of the file at path, or only its checks when content is null.
// False with the reason in error, which starts with the path as a terminal
// may show it.
bool read_input_file(const std::string &path, const InputFile &kind, std::string *content,
                     std::string *error);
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
bool password_file_beside(const std::string &base, const std::string &path,
                          std::string *resolved, std::string *error);
