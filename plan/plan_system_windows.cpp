// The plan on Windows: %LOCALAPPDATA%\trnetcfg, one WriteFile on a handle
// opened for appending only (the system appends it whole, so two programs'
// lines never mix), a move over the target, and the hash by the system's CNG.
#include "plan/plan_system.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "comm/system.h"

namespace {

std::wstring wide(const std::string &text)
{
    std::wstring result;
    utf8_to_wide(text, &result);
    return result;
}

std::string narrow(const std::wstring &text)
{
    std::string result;
    wide_to_utf8(text, &result);
    return result;
}

std::string last_error_text() { return system_error_text(int(GetLastError())); }

}  // namespace

std::string audit_folder()
{
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (length == 0)
        return "";
    std::wstring folder(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), length);
    if (written == 0 || written >= length)
        return "";
    folder.resize(written);
    return narrow(folder) + "\\trnetcfg";
}

bool audit_append(const std::string &folder, const std::string &line, std::string *error)
{
    const std::wstring path = wide(folder);
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = folder + ": " + last_error_text();
        return false;
    }
    const HANDLE file = CreateFileW((path + L"\\audit.jsonl").c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = last_error_text();
        return false;
    }
    DWORD written = 0;
    const bool good = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr) &&
                      written == line.size();
    if (!good)
        *error = last_error_text();
    CloseHandle(file);
    return good;
}

std::string audit_user()
{
    wchar_t name[256 + 1];
    DWORD length = sizeof name / sizeof name[0];
    return GetUserNameW(name, &length) && length > 0 ? narrow(std::wstring(name, length - 1))
                                                     : std::string();
}

std::string audit_host()
{
    wchar_t name[256];
    DWORD length = sizeof name / sizeof name[0];
    return GetComputerNameExW(ComputerNameDnsHostname, name, &length)
               ? narrow(std::wstring(name, length))
               : std::string();
}

bool sha256(const std::string &bytes, uint8_t (&digest)[32])
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool good = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    // BCryptHashData takes at most 4 GiB a call; files are far smaller.
    good = good && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char *>(bytes.data())),
                                  ULONG(bytes.size()), 0) == 0 &&
           BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    if (algorithm != nullptr)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    return good;
}

bool write_file_whole(const std::string &path, const std::string &text, std::string *error)
{
    const std::wstring target = wide(path);
    const std::wstring temporary = target + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = path + ": " + last_error_text();
        return false;
    }
    DWORD written = 0;
    bool good = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
                written == text.size() && FlushFileBuffers(file);
    if (!good)
        *error = path + ": " + last_error_text();
    CloseHandle(file);
    if (good && !MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = path + ": " + last_error_text();
        good = false;
    }
    if (!good)
        DeleteFileW(temporary.c_str());
    return good;
}
