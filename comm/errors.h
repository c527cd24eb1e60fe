// Error codes returned by every function of the communication layer.
// The numbers are those of the Win32 table the devices' tools have always
// used; a failure of the operating system (a socket call, a file call) is
// reported as OS_ERROR_BASE + errno, so it never coincides with one of them.
#pragma once

constexpr int ERROR_SUCCESS = 0;
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int ERROR_INVALID_DATA = 13;
constexpr int ERROR_GEN_FAILURE = 31;
// A firmware file read that came short without the system naming a cause.
constexpr int ERROR_HANDLE_EOF = 38;
constexpr int ERROR_INVALID_PASSWORD = 86;
// Another program holds the device for a settings write or an upload.
constexpr int ERROR_BUSY = 170;
constexpr int ERROR_OPERATION_ABORTED = 995;
constexpr int ERROR_TIMEOUT = 1460;

constexpr int OS_ERROR_BASE = 10000;

// The code for a failed system call whose errno is err.
inline int os_error(int err) { return OS_ERROR_BASE + err; }
