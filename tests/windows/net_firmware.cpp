// Firmware under wine: a file in a folder named with Polish letters loads
// (the path goes to the system in its wide form) and reaches the device
// byte for byte; a file that is not there is reported so, before any send.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comm/firmware.h"
#include "comm/system.h"
#include "comm/transport.h"
#include "segment_support.h"

namespace {

std::wstring wide(const std::string &utf8)
{
    std::wstring text;
    EXPECT_TRUE(utf8_to_wide(utf8, &text)) << utf8;
    return text;
}

TEST(WindowsFirmware, RawFileFromAFolderWithPolishLettersReachesTheDevice)
{
    const std::string folder = segment_path(1, "Łódź żółć");
    ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
    const std::string path = folder + "\\oprogramowanie.bin";
    std::vector<uint8_t> content(1000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i * 7 + 3);
    FILE *file = _wfopen(wide(path).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    ASSERT_EQ(std::fclose(file), 0);

    DeviceRecord *record = search_for("02-54-52-00-10-05", 3);
    ASSERT_NE(record, nullptr);
    std::strcpy(record->current_password, "tajne");
    EXPECT_EQ(firmware_load(record, path.c_str(), nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(file_bytes(segment_path(1, "out\\02-54-52-00-10-05.raw")), content);
}

TEST(WindowsFirmware, MissingFileIsNotFound)
{
    DeviceRecord *record = search_for("02-54-52-00-10-05", 3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(firmware_load(record, segment_path(1, "brak.bin").c_str(), nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(firmware_load(record, "\xff\xfe", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

}  // namespace
