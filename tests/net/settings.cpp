// The settings write end to end with simulated devices: acknowledgements
// that do not match do not end the wait, the password state follows what the
// device took, and a device that does not answer leaves the edits in place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "comm/discovery.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class Settings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    Simulator sim;
};

void set_text(char *field, const std::string &text)
{
    memset(field, 0, RECORD_TEXT_SIZE);
    memcpy(field, text.data(), text.size());
}

// Every device sends malformed near-copies of its acknowledgement, a copy
// with the previous request's transaction id, and duplicates, all of them
// reporting a refused password. Only the genuine acknowledgement counts.
TEST_F(Settings, OnlyTheMatchingAcknowledgementCounts)
{
    const json boot_noise = {"wrong_magic", "short_frame", "long_frame", "wrong_command"};
    const json option_noise = {"wrong_type", "three_bytes"};
    sim.devices = {boot_device(1, 615, 1, sim_mac(1)), boot_device(2, 616, 2, sim_mac(2)),
                   option_device(sim_mac(3))};
    for (SimDevice &device : sim.devices)
        device.faults = {{"noise", device.generation == 1 ? boot_noise : option_noise},
                         {"stale_reply", true},
                         {"duplicates", 2},
                         {"delay_ms", 20}};
    ASSERT_TRUE(sim.start());

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = search_for(device.mac, 2);
        ASSERT_NE(record, nullptr);
        set_text(record->name, "Po szumie");
        record->ip_address[3] = 77;
        // A search and a write before this one give the stale copy a
        // transaction id of its own.
        ASSERT_EQ(write_settings(record), ERROR_SUCCESS);
        ASSERT_EQ(write_settings(record), ERROR_SUCCESS);
        EXPECT_GE(sim.events("noise", device.mac.data()).size(), 2u);
        EXPECT_GE(sim.events("stale", device.mac.data()).size(), 2u);

        DeviceRecord *again = search_for(device.mac, 2);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->ip_address[3], 77);
    }
}

// The record's password state follows a new password once the device has
// taken it, and the next search agrees.
TEST_F(Settings, PasswordStateFollowsTheDevice)
{
    SimDevice first = boot_device(2, 615, 1, sim_mac(1)), second = option_device(sim_mac(2));
    first.password = second.password = "stare";
    sim.devices = {first, second};
    ASSERT_TRUE(sim.start());

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        std::string current = device.password;
        for (const char *fresh : {"", "nowe", ""}) {
            DeviceRecord *record = search_for(device.mac, 2);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->password_protected, current.empty() ? 0 : 1);
            set_text(record->current_password, current);
            record->set_new_password = 1;
            set_text(record->new_password, fresh);
            ASSERT_EQ(write_settings(record), ERROR_SUCCESS) << "new password '" << fresh << "'";
            EXPECT_EQ(record->password_protected, fresh[0] != '\0' ? 1 : 0);
            current = fresh;
        }
        DeviceRecord *last = search_for(device.mac, 2);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->password_protected, 0);
    }
}

// No device answers: the write gives up after its budget and the record
// keeps the user's edits.
TEST_F(Settings, NoAnswerTimesOutAndKeepsTheEdits)
{
    sim.devices = {option_device(sim_mac(1))};
    ASSERT_TRUE(sim.start());
    DeviceRecord *record = search_for(sim.devices[0].mac, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(sim.stop(), 0);

    set_text(record->name, "Nie dotarlo");
    record->ip_address[0] = 10;
    record->set_new_password = 1;
    set_text(record->new_password, "haslo");
    const DeviceRecord edited = *record;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_settings(record), ERROR_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(SETTINGS_ACK_BUDGET_MS - 50));
    EXPECT_EQ(memcmp(&edited, record, sizeof edited), 0);
}

}  // namespace
