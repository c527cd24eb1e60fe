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
    return message.empty() ? tr_format("błąd %s", std::to_string(code)) : message;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool read_input_file(const std::string &path, const InputFile &kind, std::string *content,
                     std::string *error)
{
    const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1,
                                                nullptr, 0);
    if (wide_length <= 0)
        return refuse(path, system_message(ERROR_FILE_NOT_FOUND), error);
    std::wstring wide(static_cast<size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), wide_length);

    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refuse(path, tr("to nie jest zwykły plik"), error);
        return refuse(path, system_message(code), error);
    }
    const auto fail = [&](const std::string &why) {
        CloseHandle(file);
        return refuse(path, why, error);
    };
    if (GetFileType(file) != FILE_TYPE_DISK)
        return fail(tr("to nie jest zwykły plik"));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return fail(system_message(GetLastError()));
    if (size.QuadPart == 0)
        return fail(tr("plik jest pusty"));
    if (static_cast<unsigned long long>(size.QuadPart) > kind.limit)
        return fail(tr_format("większy niż %lu bajtów", static_cast<unsigned long>(kind.limit)));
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
                return fail(tr_format("większy niż %lu bajtów", static_cast<unsigned long>(kind.limit)));
        }
    }
    CloseHandle(file);
    return true;
}

std::string path_beside(const std::string &base, const std::string &path)
{
    // Absolute: from the root of a drive or a share, or with a drive letter.
    if (path.empty() || is_separator(path[0]) || (path.size() >= 2 && path[1] == ':'))
        return path;
    const size_t slash = base.find_last_of("/\\");
    return slash == std::string::npos ? path : base.substr(0, slash + 1) + path;
}
