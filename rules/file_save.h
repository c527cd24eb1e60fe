// A file written whole or not at all: the device list the window saves.
#pragma once

#include <string>

#include <wx/string.h>

// Writes bytes to a temporary file beside path, flushes it to the disk and
// renames it over path, so that a full disk, a write error or a crash
// leaves the file that stood there whole; the temporary file is removed
// after a failure. A path that is a symbolic link names the file it points
// to, which is the one replaced; an existing file's permissions are kept
// (POSIX). Returns 0, or the system's code (POSIX: os_error(errno); Windows:
// GetLastError's).
int save_file_whole(const wxString &path, const std::string &bytes);

// What a failed save shows, its code and the system's words for it:
// "error code #10028: No space left on device".
wxString save_error_text(int code);
