// The Windows side of the input files: the path is UTF-8 and opened as a
// wide string, the open never waits (a busy pipe fails at once), and only a
// file on a disk is read (no console, pipe or folder). Windows has no mode
// bits that say a password file is private: its folder's access list decides
// that, so no check of its own is made here.
#include "cli/input_files.h"

#include <windows.h>

#include "cli/cli_text.h"

namespace {

bool refuse(const std::string &path, const std::string &why, std::string *error)
{
    *error = terminal_safe(path) + ": " + why;
    return false;
}

// The system's own words for a Win32 error code, in UTF-8, or its number.
std::string system_message(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message;
    if (length > 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        message.resize(static_cast<size_t>(size > 0 ? size : 0));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size,
                            nullptr, nullptr);
    }
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// A UTF-8 text as UTF-16; false when it is not UTF-8.
bool wide_text(const std::string &text, std::wstring *wide)
{
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return false;
    wide->assign(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide->data(), length);
    wide->pop_back();  // the terminator
    return true;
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

bool read_input_file(const std::string &path, const InputFile &kind, std::string *content,
                     std::string *error)
{
    std::wstring wide;
    if (!wide_text(path, &wide))
        return refuse(path, system_message(ERROR_FILE_NOT_FOUND), error);

    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refuse(path, "not a regular file", error);
        return refuse(path, system_message(code), error);
    }
    const auto fail = [&](const std::string &why) {
        CloseHandle(file);
        return refuse(path, why, error);
    };
    if (GetFileType(file) != FILE_TYPE_DISK)
        return fail("not a regular file");
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return fail(system_message(GetLastError()));
    if (size.QuadPart == 0)
        return fail("the file is empty");
    if (static_cast<unsigned long long>(size.QuadPart) > kind.limit)
        return fail("larger than " + std::to_string(kind.limit) + " bytes");
    if (content != nullptr) {
        content->clear();
        // One byte beyond the limit tells a file that grew since it was looked at.
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
                return fail(system_message(GetLastError()));
            if (got == 0)
                break;
            content->append(buffer, got);
            if (content->size() > kind.limit)
                return fail("larger than " + std::to_string(kind.limit) + " bytes");
        }
    }
    CloseHandle(file);
    return true;
}

const char *const PASSWORD_FILE_RULE =
    "a password file named in an apply file must lie in the apply file's folder or below it "
    "(after .. and links), on no share; --password-file names one anywhere";

bool password_file_beside(const std::string &base, const std::string &path,
                          std::string *resolved, std::string *error)
{
    std::wstring named, base_wide;
    if (!wide_text(path, &named) || named.empty() || !wide_text(base, &base_wide))
        return refuse(path, system_message(ERROR_FILE_NOT_FOUND), error);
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
        return refuse(path, system_message(ERROR_FILE_NOT_FOUND), error);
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
        return refuse(path, system_message(GetLastError()), error);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool is_link = !GetFileInformationByHandle(opened, &information) ||
                         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const std::wstring file_final = final_path(opened);
    CloseHandle(opened);
    const HANDLE folder_handle =
        CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder_handle == INVALID_HANDLE_VALUE)
        return refuse(path, system_message(GetLastError()), error);
    const std::wstring folder_final = final_path(folder_handle);
    CloseHandle(folder_handle);
    if (is_link || !lies_below(file_final, folder_final))
        return refuse(path, PASSWORD_FILE_RULE, error);
    const int size = WideCharToMultiByte(CP_UTF8, 0, file.c_str(), static_cast<int>(file.size()),
                                         nullptr, 0, nullptr, nullptr);
    resolved->assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, file.c_str(), static_cast<int>(file.size()), resolved->data(),
                        size, nullptr, nullptr);
    return true;
}
