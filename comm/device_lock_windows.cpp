// The lock file of the Windows side: LockFileEx on a file in
// %ProgramData%\trnetcfg, in which every user of the machine can make files
// and read those of the others.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_lock.h"
#include "errors.h"
#include "system.h"

namespace {

std::wstring folder_for_tests;

std::wstring lock_folder()
{
    if (!folder_for_tests.empty())
        return folder_for_tests;
    const wchar_t *shared = _wgetenv(L"ProgramData");
    if (shared == nullptr || shared[0] == L'\0')
        return std::wstring();
    std::wstring folder = std::wstring(shared) + L"\\trnetcfg";
    // Made by the first user; it takes the access rules of %ProgramData%,
    // under which every user can make files in it and read the others'.
    CreateDirectoryW(folder.c_str(), nullptr);  // there already is no failure
    return folder;
}

// Opens the device's lock file for reading, which is all LockFileEx needs
// and all a user has on a file another user made; a new one is created
// exclusively. Shared for reading, writing and deleting, so that another
// program opens it too and finds the lock held; never inherited by a child
// process. INVALID_HANDLE_VALUE with the code left for GetLastError.
HANDLE open_lock_file(const std::wstring &folder, const uint8_t (&mac)[6])
{
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0],
                  L"\\trnetcfg-%02X-%02X-%02X-%02X-%02X-%02X.lock", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    const std::wstring path = folder + name;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (;;) {
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
            return handle;
        handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
        // Another program made it meanwhile: open that one.
    }
}

}  // namespace

int DeviceLock::take(const uint8_t (&mac)[6])
{
    release();
    const std::wstring folder = lock_folder();
    if (folder.empty())
        return ERROR_PATH_NOT_FOUND;
    HANDLE handle = open_lock_file(folder, mac);
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    // One byte at the start, exclusively and without waiting; the system
    // ends the lock with the handle, however the process ends.
    OVERLAPPED start{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        const DWORD err = GetLastError();
        CloseHandle(handle);
        return err == ERROR_LOCK_VIOLATION ? ERROR_BUSY : static_cast<int>(err);
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    return ERROR_SUCCESS;
}

void DeviceLock::release()
{
    if (handle_ == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // ends the lock
    handle_ = -1;
}

void set_device_lock_folder(const char *folder)
{
    folder_for_tests.clear();
    if (folder != nullptr && !utf8_to_wide(folder, &folder_for_tests))
        folder_for_tests.clear();
}
