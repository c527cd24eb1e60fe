// The whole-file save on Windows: CreateFileW(CREATE_NEW) beside the target,
// WriteFile, FlushFileBuffers, MoveFileExW over the target.
#include <windows.h>

#include <algorithm>
#include <string>

#include "comm/errors.h"
#include "rules/file_save.h"

namespace {

bool write_all(HANDLE file, const std::string &bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
        DWORD count = 0;
        if (!WriteFile(file, bytes.data() + written, chunk, &count, nullptr))
            return false;
        if (count == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        written += count;
    }
    return true;
}

}  // namespace

int save_file_whole(const wxString &path, const std::string &bytes)
{
    // The toolkit holds the path in UTF-16, as the system names files.
    const std::wstring target = path.ToStdWstring();
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(attempt);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return static_cast<int>(GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE)
        return static_cast<int>(ERROR_FILE_EXISTS);

    bool done = write_all(file, bytes) && FlushFileBuffers(file);
    DWORD code = done ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(file) && done) {
        done = false;
        code = GetLastError();
    }
    // One step that either leaves the old file or puts the new one in its place.
    if (done && !MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done = false;
        code = GetLastError();
    }
    if (!done) {
        DeleteFileW(temporary.c_str());
        return static_cast<int>(code);
    }
    return ERROR_SUCCESS;
}
