// The lock file of the Windows side: LockFileEx on a file in
// %ProgramData%\trnetcfg, which every user of the machine can make files in.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_lock.h"
#include "errors.h"

namespace {

// Opens (creating) the lock file of a device in folder, or
// INVALID_HANDLE_VALUE with the system's code left for GetLastError.
HANDLE open_lock_file(const std::wstring &folder, const uint8_t (&mac)[6])
{
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0],
                  L"\\trnetcfg-%02X-%02X-%02X-%02X-%02X-%02X.lock", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    // Shared for reading and writing, so that another program opens it too
    // and finds the lock held; never inherited by a child process.
    return CreateFileW((folder + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring environment_folder(const wchar_t *variable)
{
    const wchar_t *value = _wgetenv(variable);
    return value != nullptr ? std::wstring(value) : std::wstring();
}

}  // namespace

int device_lock_take(const uint8_t (&mac)[6], DeviceLock *lock)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const std::wstring shared = environment_folder(L"ProgramData");
    if (!shared.empty()) {
        const std::wstring folder = shared + L"\\trnetcfg";
        CreateDirectoryW(folder.c_str(), nullptr);  // there already is no failure
        handle = open_lock_file(folder, mac);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD shared_failure = shared.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
        const std::wstring own = environment_folder(L"TEMP");
        if (own.empty())
            return static_cast<int>(shared_failure);
        handle = open_lock_file(own, mac);
        if (handle == INVALID_HANDLE_VALUE)
            return static_cast<int>(GetLastError());
    }
    // One byte at the start, exclusively and without waiting; the system
    // ends the lock with the handle, however the process ends.
    OVERLAPPED start{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        const DWORD err = GetLastError();
        CloseHandle(handle);
        return err == ERROR_LOCK_VIOLATION ? ERROR_BUSY : static_cast<int>(err);
    }
    lock->handle = reinterpret_cast<intptr_t>(handle);
    return ERROR_SUCCESS;
}

void device_lock_release(DeviceLock *lock)
{
    if (lock->handle == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(lock->handle));  // ends the lock
    lock->handle = -1;
}
