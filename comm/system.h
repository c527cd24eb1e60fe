// The operating system's services that the communication layer and both
// front ends share: one bounded read of a whole file, the system's own words
// for an error code, and on Windows the conversion between UTF-8 and the
// UTF-16 of its wide calls. system_posix.cpp and system_windows.cpp
// implement it; the build takes the one of the system it builds for. Error
// codes are those of errors.h.
#pragma once

#include <cstddef>
#include <string>

// What a read asks of the file besides being there.
struct FileLimits {
    // Larger files are refused before anything is read; one that grows past
    // it while it is read is refused too.
    size_t size;
    // No other user may read or write it (POSIX: no group or other mode bits,
    // as ssh asks of a private key). Windows has no such bits: the folder's
    // access list decides, and nothing is checked.
    bool private_only = false;
};

// Reads the whole file at path into content through one descriptor (handle),
// so the file checked is the file read whatever comes to stand at the path
// meanwhile. The open never waits (a FIFO or a busy pipe cannot hold it up)
// and never makes a terminal the program's own. The path is in the file system's encoding on
// POSIX and UTF-8 on Windows, where it is opened by its wide form so that any
// letter in it is found. Returns
//   ERROR_SUCCESS            content holds the file;
//   ERROR_FILE_NOT_FOUND     nothing is there (or, on Windows, the path is not UTF-8);
//   ERROR_BAD_FILE_TYPE      not a regular file: a folder, device, FIFO or socket;
//   ERROR_INVALID_DATA       the file is empty (so are the pseudo-files of
//                            /proc, which report no size);
//   ERROR_FILE_TOO_LARGE     larger than limits.size;
//   ERROR_ACCESS_DENIED      limits.private_only and other users may use it
//                            (a refused open is the system's code, below);
//   ERROR_HANDLE_EOF         it held other than the size the system reported
//                            (changed while it was read, or a file of /sys
//                            that claims a page and holds a line);
//   ERROR_NOT_ENOUGH_MEMORY  no room for its bytes;
//   the system's code        any other failure of the open or a read (POSIX:
//                            os_error(errno); Windows: GetLastError()).
// content is cleared on every failure.
int system_read_file(const char *path, const FileLimits &limits, std::string *content);

// The system's own words for an error code of errors.h that names a system
// failure (POSIX: os_error(errno) and ERROR_FILE_NOT_FOUND; Windows: any
// Win32 or Windows Sockets code), in UTF-8 without a closing full stop;
// "error N" when the system has none.
std::string system_error_text(int code);

#ifdef _WIN32
// UTF-8 into UTF-16 and back for the system's wide calls. False when the
// text is not well formed (invalid UTF-8, an unpaired surrogate): nothing is
// replaced by a look-alike or U+FFFD, so a path or a password is never
// changed into another one.
bool utf8_to_wide(const std::string &text, std::wstring *wide);
bool wide_to_utf8(const wchar_t *text, size_t length, std::string *utf8);
inline bool wide_to_utf8(const std::wstring &text, std::string *utf8)
{
    return wide_to_utf8(text.data(), text.size(), utf8);
}
#endif
