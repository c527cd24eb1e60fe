// Checks on a device record's settings block shared by the tests of the
// port and input pages, with and without a display.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/device_record.h"

// The 8-byte name slot of an input (0 to 7) as it stands in the block.
inline std::string input_name_slot(const DeviceRecord &record, int input)
{
    return std::string(
        reinterpret_cast<const char *>(record.settings + SETTINGS_INPUT_NAMES + 8 * input), 8);
}

// The whole record but for the listed settings bytes is as it was.
inline void expect_only_changed(const DeviceRecord &before, const DeviceRecord &after,
                                const std::vector<int> &edited)
{
    DeviceRecord expected = before;
    for (int i : edited)
        expected.settings[i] = after.settings[i];
    for (int i = 0; i < SETTINGS_SIZE; ++i)
        EXPECT_EQ(after.settings[i], expected.settings[i]) << "settings byte " << i;
    EXPECT_EQ(std::memcmp(&expected, &after, sizeof after), 0);
}
