// A noisy segment under wine: every reply comes with malformed near-copies,
// stale copies and duplicates. The search lists the
// genuine devices only, and settings still go through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/discovery.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "segment_support.h"

namespace {

TEST(WindowsHostile, NoiseHidesNoDeviceAndAddsNone)
{
    device_list_free();
    ASSERT_EQ(device_discover(nullptr, 4, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(listed_devices(), 2u);
    for (const char *mac : {"02-54-52-00-30-01", "02-54-52-00-30-02"})
        EXPECT_NE(device_list_find(mac_bytes(mac).data()), nullptr) << mac;
}

TEST(WindowsHostile, SettingsGoThroughTheNoise)
{
    DeviceRecord *record = search_for("02-54-52-00-30-02", 4);
    ASSERT_NE(record, nullptr);
    std::strcpy(record->name, "Cisza");
    EXPECT_EQ(write_settings(record), ERROR_SUCCESS);
    record = search_for("02-54-52-00-30-02", 4);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "Cisza");
}

}  // namespace
