// The plan on Windows: %LOCALAPPDATA%\trnetcfg, one WriteFile on a handle
// opened for appending only (the system appends it whole, so two programs'
// lines never mix), the hash by the system's CNG, and the system's own
// resolution of a password file's path.
#include "rules/language.h"
#include "plan/plan_system.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <vector>

#include "comm/errors.h"
#include "comm/system.h"
#include "plan/plan_text.h"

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

std::string last_error_text()
{
    return system_error_text(int(GetLastError()));
}

bool refuse(const std::string &path, const std::string &why, std::string *error)
{
    *error = terminal_safe(path) + ": " + why;
    return false;
}

bool is_separator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// The absolute form of a path with "." and ".." taken away, as the system
// would open it; empty on failure.
std::wstring full_path(const std::wstring &path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return {};
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return {};
    full.resize(written);
    return full;
}

// The path of an open file or folder with every link and junction resolved.
std::wstring final_path(HANDLE handle)
{
    const DWORD length = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length == 0)
        return {};
    std::wstring path(length, L'\0');
    const DWORD written =
        GetFinalPathNameByHandleW(handle, path.data(), length, FILE_NAME_NORMALIZED);
    if (written == 0 || written >= length)
        return {};
    path.resize(written);
    return path;
}

// Whether path lies below folder (both absolute), letters compared without case.
bool lies_below(std::wstring path, std::wstring folder)
{
    if (folder.empty() || path.empty())
        return false;
    if (!is_separator(folder.back()))
        folder += L'\\';
    if (path.size() <= folder.size())
        return false;
    path.resize(folder.size());
    return CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

const char *const AUDIT_FILE = "\\audit.jsonl";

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
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end,
    // whatever the file pointer; reading serves the look at the last byte.
    const HANDLE file = CreateFileW(
        wide(folder + AUDIT_FILE).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = last_error_text();
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *error = tr("to nie jest zwykły plik");
        return false;
    }
    // A write cut short (a full disk) leaves half a line: end it first, so
    // the next line stays a line of its own.
    char last = '\n';
    LARGE_INTEGER size{}, end{};
    DWORD read = 0;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        end.QuadPart = size.QuadPart - 1;
        if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) ||
            !ReadFile(file, &last, 1, &read, nullptr) || read != 1)
            last = '\n';
    }
    const std::string text = last == '\n' ? line : "\n" + line;
    DWORD written = 0;
    const bool good = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
                      written == text.size();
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

void utc_calendar(std::time_t seconds, std::tm *utc)
{
    gmtime_s(utc, &seconds);
}

bool sha256(const std::string &bytes, uint8_t (&digest)[32])
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool good = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    // BCryptHashData takes at most 4 GiB a call; files are far smaller.
    good = good &&
           BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char *>(bytes.data())),
                          ULONG(bytes.size()), 0) == 0 &&
           BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    if (algorithm != nullptr)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    return good;
}

const char *const PASSWORD_FILE_RULE =
    wxTRANSLATE("plik hasła podany w pliku apply musi leżeć w katalogu pliku apply lub niżej "
                "(po rozwinięciu .. i dowiązań), nie w udziale sieciowym");

bool password_file_beside(const std::string &base, const std::string &path, std::string *resolved,
                          std::string *error)
{
    std::wstring named, base_wide;
    if (!utf8_to_wide(path, &named) || named.empty() || !utf8_to_wide(base, &base_wide))
        return refuse(path, system_error_text(ERROR_FILE_NOT_FOUND), error);
    // \\server\share, \\?\UNC\..., \\.\device: refused before anything opens them.
    if (named.size() >= 2 && is_separator(named[0]) && is_separator(named[1]))
        return refuse(path, tr(PASSWORD_FILE_RULE), error);
    const size_t slash = base_wide.find_last_of(L"/\\");
    const std::wstring folder = full_path(
        slash == std::wstring::npos ? std::wstring(L".") : base_wide.substr(0, slash + 1));
    // Absolute: from the root of a drive, or with a drive letter (C:x is
    // relative to that drive's folder, and lands outside all the same).
    const bool absolute = is_separator(named[0]) || (named.size() >= 2 && named[1] == L':');
    const std::wstring file = full_path(absolute ? named : folder + L"\\" + named);
    if (folder.empty() || file.empty())
        return refuse(path, system_error_text(ERROR_FILE_NOT_FOUND), error);
    if (!lies_below(file, folder))
        return refuse(path, tr(PASSWORD_FILE_RULE), error);
    // The file itself must be no link (opening one would follow it, to a
    // share perhaps); then links and junctions on the way are resolved on
    // both sides and compared once more.
    const HANDLE opened = CreateFileW(
        file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return refuse(path, system_error_text(int(GetLastError())), error);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool is_link = !GetFileInformationByHandle(opened, &information) ||
                         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const std::wstring file_final = final_path(opened);
    CloseHandle(opened);
    const HANDLE folder_handle =
        CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder_handle == INVALID_HANDLE_VALUE)
        return refuse(path, system_error_text(int(GetLastError())), error);
    const std::wstring folder_final = final_path(folder_handle);
    CloseHandle(folder_handle);
    if (is_link || !lies_below(file_final, folder_final))
        return refuse(path, tr(PASSWORD_FILE_RULE), error);
    std::string utf8;
    if (!wide_to_utf8(file, &utf8))
        return refuse(path, system_error_text(ERROR_FILE_NOT_FOUND), error);
    *resolved = utf8;
    return true;
}
