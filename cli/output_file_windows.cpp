/*
 * Writes text to a new file named after the target and the process id, flushes it and moves it
 * over the target; a failure after creation deletes the temporary file.
 */
#include "cli/output_file.h"

#include <windows.h>

#include "plan/plan_text.h"

namespace {

std::wstring wide(const std::string &text)
{
    // The first call only measures and the second fills. The length is passed explicitly, so no
    // terminating null is counted, and a conversion that fails here gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string error_text(DWORD code) { return "error " + std::to_string(code); }

}  // namespace

bool write_file_whole(const std::string &path, const std::string &text, std::string *error)
{
    const std::wstring target = wide(path);
    const std::wstring temporary = target + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = terminal_safe(path) + ": " + error_text(GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool good = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
                      written == text.size() && FlushFileBuffers(file);
    // Saved before CloseHandle can replace it. It serves a failed write; a failed move reads its
    // own code.
    const DWORD code = GetLastError();
    // The file was opened with share mode 0, so it could not be moved while this handle is open.
    CloseHandle(file);
    if (!good || !MoveFileExW(temporary.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = terminal_safe(path) + ": " + error_text(good ? GetLastError() : code);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
