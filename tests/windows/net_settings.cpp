// Settings under wine: a device keeps the interface it answered on, so its
// settings go out of that segment only; a wrong password is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/settings_write.h"
#include "comm/transport.h"
#include "segment_support.h"

namespace {

// The whole field is zeroed first, so no tail of a longer old text stays; the text must be shorter
// than RECORD_TEXT_SIZE to keep a terminating zero.
void set_text(char *field, const std::string &text)
{
    std::memset(field, 0, RECORD_TEXT_SIZE);
    std::memcpy(field, text.data(), text.size());
}

// Counts datagrams as received, so a repeated request counts again.
size_t settings_requests(int segment)
{
    size_t count = 0;
    for (const nlohmann::json &event : segment_log(segment))
        if (event.value("event", "") == "recv" && event.value("kind", "") == "settings")
            ++count;
    return count;
}

TEST(WindowsSettings, NewNameReachesTheDeviceThroughItsOwnSegmentOnly)
{
    for (const char *mac : {"02-54-52-00-20-01", "02-54-52-00-20-02"}) {
        SCOPED_TRACE(mac);
        DeviceRecord *record = search_for(mac, 2);
        ASSERT_NE(record, nullptr);
        ASSERT_STREQ(record->interface_name, "seg2");
        // Index 16 is the last digit of the MAC, so the two devices get "Nowa 1" and "Nowa 2".
        const std::string fresh = std::string("Nowa ") + mac[16];
        set_text(record->name, fresh);
        EXPECT_EQ(write_settings(record), ERROR_SUCCESS);
        // The local record already holds the new name; a fresh search shows what the device kept.
        record = search_for(mac, 2);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::string(record->name), fresh);
    }
    EXPECT_EQ(settings_requests(1), 0u);
    // At least one request for each of the two devices; repeats may add more.
    EXPECT_GE(settings_requests(2), 2u);
}

TEST(WindowsSettings, WrongPasswordIsRefusedAndNothingChanges)
{
    DeviceRecord *record = search_for("02-54-52-00-10-05", 3);
    ASSERT_NE(record, nullptr);
    set_text(record->current_password, "zle");
    set_text(record->name, "Obca");
    EXPECT_EQ(write_settings(record), ERROR_INVALID_PASSWORD);
    record = search_for("02-54-52-00-10-05", 3);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "Rozdzielnia");
}

}  // namespace
