// The files the command line and apply files name, read so that no file can
// stop, crash or mislead the program: opened without blocking (a FIFO cannot
// hold it up), a regular file only (no device, folder or FIFO), not empty
// (the pseudo-files of /proc and /sys report no size) and read whole only
// below a limit of its kind.
#pragma once

#include <cstddef>
#include <string>

#include "plan/settings_change.h"  // APPLY_FILE_LIMIT, PASSWORD_FILE_LIMIT
// A firmware file's is comm/firmware.h's FIRMWARE_FILE_LIMIT.

struct InputFile {
    size_t limit;
    // A secret (a password file) must be the owner's alone, as ssh wants a
    // private key: no other user may read or write it.
    bool secret = false;
};

// The bytes of the file at path, read once through one descriptor
// (system_read_file). False with the reason in error, which starts with the
// path as a terminal may show it.
bool read_input_file(const std::string &path, const InputFile &kind, std::string *content,
                     std::string *error);
