// The Windows side of the input files' paths: a drive letter or either
// slash starts an absolute one; a password file's path is resolved by the
// system (GetFullPathName, then the final path of the opened file) before it
// is judged, and a share is refused before anything opens it.
#include "cli/input_files.h"

#include <windows.h>

#include "cli/cli_text.h"
#include "comm/errors.h"
#include "comm/system.h"

namespace {

bool refuse(const std::string &path, const std::string &why, std::string *error)
{
    *error = terminal_safe(path) + ": " + why;
    return false;
}

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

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

const char *const PASSWORD_FILE_RULE =
    "a password file named in an apply file must lie in the apply file's folder or below it "
    "(after .. and links), on no share; --password-file names one anywhere";

bool password_file_beside(const std::string &base, const std::string &path,
                          std::string *resolved, std::string *error)
{
    std::wstring named, base_wide;
    if (!utf8_to_wide(path, &named) || named.empty() || !utf8_to_wide(base, &base_wide))
        return refuse(path, system_error_text(ERROR_FILE_NOT_FOUND), error);
    // \\server\share, \\?\UNC\..., \\.\device: refused before anything opens them.
    if (named.size() >= 2 && is_separator(named[0]) && is_separator(named[1]))
        return refuse(path, PASSWORD_FILE_RULE, error);
    const size_t slash = base_wide.find_last_of(L"/\\");
    const std::wstring folder =
        full_path(slash == std::wstring::npos ? std::wstring(L".") : base_wide.substr(0, slash + 1));
    // Absolute: from the root of a drive, or with a drive letter (C:x is
    // relative to that drive's folder, and lands outside all the same).
    const bool absolute = is_separator(named[0]) || (named.size() >= 2 && named[1] == L':');
    const std::wstring file = full_path(absolute ? named : folder + L"\\" + named);
    if (folder.empty() || file.empty())
        return refuse(path, system_error_text(ERROR_FILE_NOT_FOUND), error);
    if (!lies_below(file, folder))
        return refuse(path, PASSWORD_FILE_RULE, error);
    // The file itself must be no link (opening one would follow it, to a
    // share perhaps); then links and junctions on the way are resolved on
    // both sides and compared once more.
    const HANDLE opened =
        CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                    nullptr);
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
        return refuse(path, PASSWORD_FILE_RULE, error);
    std::string utf8;
    if (!wide_to_utf8(file, &utf8))
        return refuse(path, system_error_text(ERROR_FILE_NOT_FOUND), error);
    *resolved = utf8;
    return true;
}
