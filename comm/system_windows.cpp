// The Windows side of the shared system services. A path is UTF-8 and
// opened by its wide form; the conversions refuse what is not well formed.
#include "system.h"

#include <windows.h>

#include <new>

#include "errors.h"

namespace {

// Everything after the open: the checks on the handle, then the read.
int read_open_file(HANDLE file, const FileLimits &limits, std::string *content)
{
    // A console, a pipe or a printer port is no file on a disk.
    if (GetFileType(file) != FILE_TYPE_DISK)
        return ERROR_BAD_FILE_TYPE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return static_cast<int>(GetLastError());
    if (size.QuadPart == 0)
        return ERROR_INVALID_DATA;
    const auto length = static_cast<unsigned long long>(size.QuadPart);
    if (length > limits.size)
        return ERROR_FILE_TOO_LARGE;
    try {
        content->reserve(static_cast<size_t>(length));
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Read to the end, one byte past the limit at most: a file that grew
    // since it was looked at is caught.
    char buffer[65536];
    for (;;) {
        const size_t room = limits.size + 1 - content->size();
        DWORD got = 0;
        if (!ReadFile(file, buffer, static_cast<DWORD>(room < sizeof buffer ? room : sizeof buffer),
                      &got, nullptr))
            return static_cast<int>(GetLastError());
        if (got == 0)
            break;
        content->append(buffer, got);
        if (content->size() > limits.size)
            return ERROR_FILE_TOO_LARGE;
    }
    return content->size() == length ? ERROR_SUCCESS : ERROR_HANDLE_EOF;
}

}  // namespace

bool utf8_to_wide(const std::string &text, std::wstring *wide)
{
    wide->clear();
    if (text.empty())
        return true;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide->resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide->data(), length);
    return true;
}

bool wide_to_utf8(const wchar_t *text, size_t length, std::string *utf8)
{
    utf8->clear();
    if (length == 0)
        return true;
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                         static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    utf8->resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length),
                        utf8->data(), size, nullptr, nullptr);
    return true;
}

int system_read_file(const char *path, const FileLimits &limits, std::string *content)
{
    content->clear();
    std::wstring wide;
    // A path that is not UTF-8 names no file.
    if (!utf8_to_wide(path, &wide) || wide.empty())
        return ERROR_FILE_NOT_FOUND;
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a busy pipe
    // fails at once instead of waiting.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return ERROR_FILE_NOT_FOUND;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return ERROR_BAD_FILE_TYPE;
        return static_cast<int>(code);
    }
    const int code = read_open_file(file, limits, content);
    CloseHandle(file);
    if (code != ERROR_SUCCESS)
        content->clear();
    return code;
}

std::string system_error_text(int code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message;
    if (length == 0 || !wide_to_utf8(text, length, &message))
        message.clear();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}
