// A folder of a test's own in the temporary folder, named with Polish
// letters so that every path into it needs the wide calls; the files written
// into it and the folder go at the end.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "comm/system.h"

inline std::wstring wide(const std::string &utf8)
{
    std::wstring text;
    EXPECT_TRUE(utf8_to_wide(utf8, &text)) << utf8;
    return text;
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH];
        EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        EXPECT_TRUE(wide_to_utf8(std::wstring(temp), &path_));
        path_ += "trnetcfg-" + std::to_string(GetCurrentProcessId()) + "-Zażółć";
        EXPECT_TRUE(CreateDirectoryW(wide(path_).c_str(), nullptr)) << path_;
    }
    ~ScratchFolder()
    {
        for (const std::string &file : files_)
            DeleteFileW(wide(file).c_str());
        RemoveDirectoryW(wide(path_).c_str());
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Writes a file of these bytes in the folder; its path.
    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string file = path_ + "\\" + name;
        const HANDLE handle = CreateFileW(wide(file).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << file;
        DWORD written = 0;
        if (!bytes.empty()) {
            EXPECT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                  nullptr));
        }
        CloseHandle(handle);
        files_.push_back(file);
        return file;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};
