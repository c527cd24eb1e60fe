// Error codes returned by every function of the communication layer.
// The numbers are those of the Win32 table the devices' tools have always
// used; a failure of the operating system (a socket call, a file call) is
// reported as OS_ERROR_BASE + errno, so it never coincides with one of them.
// On Windows a socket call's code is the system's own, which is that same
// number there (10051 is the unreachable network on both).
#pragma once

#ifdef _WIN32
// <winerror.h> defines these names as macros of the same values. It is read
// here once, so that no later inclusion defines them again, and its macros
// give way to the typed constants below.
#include <winerror.h>
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_ACCESS_DENIED
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_INVALID_DATA
#undef ERROR_GEN_FAILURE
#undef ERROR_HANDLE_EOF
#undef ERROR_BAD_FILE_TYPE
#undef ERROR_FILE_TOO_LARGE
#undef ERROR_INVALID_PASSWORD
#undef ERROR_OPERATION_ABORTED
#undef ERROR_TIMEOUT
#undef ERROR_BUSY
#endif

constexpr int ERROR_SUCCESS = 0;
constexpr int ERROR_FILE_NOT_FOUND = 2;
// A file meant to be private (a password file) that other users may use.
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int ERROR_INVALID_DATA = 13;
constexpr int ERROR_GEN_FAILURE = 31;
// A file that held other than the size the system reported for it.
constexpr int ERROR_HANDLE_EOF = 38;
constexpr int ERROR_INVALID_PASSWORD = 86;
// Another program holds the device for a settings write or an upload.
constexpr int ERROR_BUSY = 170;
// Not a regular file: a folder, a device, a FIFO or a socket.
constexpr int ERROR_BAD_FILE_TYPE = 222;
// A file larger than its kind may be.
constexpr int ERROR_FILE_TOO_LARGE = 223;
constexpr int ERROR_OPERATION_ABORTED = 995;
constexpr int ERROR_TIMEOUT = 1460;

constexpr int OS_ERROR_BASE = 10000;

// The code for a failed system call whose errno is err.
inline int os_error(int err) { return OS_ERROR_BASE + err; }
