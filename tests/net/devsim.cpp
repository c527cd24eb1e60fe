// The simulator's devices taking settings and firmware from the tool: what
// they apply, what they refuse, and the images and files they put together.
// The simulator has its own encoders, so these also hold the tool's frames
// to the layouts from the other side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/firmware.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class DevsimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    Simulator sim;
};

int no_progress(void *, unsigned) { return 0; }

void set_text(char *field, const std::string &text)
{
    std::memset(field, 0, RECORD_TEXT_SIZE);
    std::memcpy(field, text.data(), text.size());
}

SimDevice protected_device(SimDevice device, const std::string &password)
{
    device.password = password;
    device.settings[0] = 2;  // a block of version 2, sent whole by models 615
    return device;
}

// Every generation and frame version takes new settings, and the next search
// shows them: addressing, name, link mode, block and password.
TEST_F(DevsimTest, SettingsAreAppliedAndShownByTheNextSearch)
{
    sim.devices = {protected_device(boot_device(1, 615, 11, sim_mac(1)), "stare1"),
                   protected_device(boot_device(2, 615, 12, sim_mac(2)), "stare2"),
                   protected_device(boot_device(3, 615, 13, sim_mac(3)), "stare3"),
                   protected_device(option_device(sim_mac(4)), "stare dlugie haslo")};
    ASSERT_TRUE(sim.start());

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = search_for(device.mac, 1);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->password_protected, 1);
        set_text(record->current_password, device.password);
        set_text(record->new_password, "nowe" + std::to_string(device.mac[5]));
        record->set_new_password = 1;
        set_text(record->name, "Nowa " + std::to_string(device.mac[5]));
        record->address_mode = 0;
        const uint8_t ip[4] = {10, 9, 8, device.mac[5]};
        const uint8_t mask[4] = {255, 255, 255, 0};
        const uint8_t gateway[4] = {10, 9, 8, 254};
        const uint8_t restricted[4] = {10, 9, 8, 100};
        std::memcpy(record->ip_address, ip, 4);
        std::memcpy(record->subnet_mask, mask, 4);
        std::memcpy(record->gateway, gateway, 4);
        std::memcpy(record->restrict_ip, restricted, 4);
        if (record->generation == GENERATION_BOOT) {
            record->ethernet_mode = 5;
            for (int i = 2; i < SETTINGS_SIZE; ++i)
                record->settings[i] = static_cast<uint8_t>(0xC0 + i);
        }
        DeviceRecord sent = *record;

        ASSERT_EQ(write_settings(record), ERROR_SUCCESS);
        std::vector<json> applied = sim.events("settings", device.mac.data());
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].at("result"), "applied");
        EXPECT_EQ(applied[0].at("password_changed"), true);
        EXPECT_EQ(applied[0].at("protected"), true);
        // The log tells that the password changed, never what it is.
        std::ifstream log_file(sim.log_path());
        const std::string log_text((std::istreambuf_iterator<char>(log_file)),
                                   std::istreambuf_iterator<char>());
        EXPECT_EQ(log_text.find(sent.new_password), std::string::npos);
        EXPECT_EQ(log_text.find(device.password), std::string::npos);
        if (device.generation == 1) {
            // The block the device now holds: what the frame carried, the rest as it was.
            const size_t carried = device.frame_version == 1 ? 23 : SETTINGS_SIZE;
            std::string block;
            for (size_t i = 0; i < SETTINGS_SIZE; ++i) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02X",
                              i < carried ? sent.settings[i] : device.settings[i]);
                block += digits;
            }
            EXPECT_EQ(applied[0].at("settings"), block);
        }

        DeviceRecord *again = search_for(device.mac, 1);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->password_protected, 1);
        EXPECT_EQ(0, std::memcmp(again->ip_address, ip, 4));
        EXPECT_EQ(0, std::memcmp(again->subnet_mask, mask, 4));
        EXPECT_EQ(0, std::memcmp(again->gateway, gateway, 4));
        EXPECT_EQ(0, std::memcmp(again->restrict_ip, restricted, 4));
        EXPECT_EQ(again->address_mode, 0);
        // Frame version 1 carries no name, and only bytes 0 to 22 of the block.
        EXPECT_STREQ(again->name,
                     device.frame_version == 1 && device.generation == 1 ? "" : sent.name);
        if (device.generation == 1) {
            EXPECT_EQ(again->ethernet_mode, 5);
            int carried = device.frame_version == 1 ? 23 : SETTINGS_SIZE;
            EXPECT_EQ(0, std::memcmp(again->settings, sent.settings, static_cast<size_t>(carried)));
        }
    }
}

// A wrong password changes nothing. The tool reports it as refused, except
// for frame version 3, whose acknowledgement carries no status it reads.
TEST_F(DevsimTest, WrongPasswordIsRefusedAndChangesNothing)
{
    SimDevice open_but_refusing = boot_device(2, 616, 5, sim_mac(5));
    open_but_refusing.faults = {{"refuse_password", true}};
    sim.devices = {protected_device(boot_device(1, 615, 1, sim_mac(1)), "dobre"),
                   protected_device(boot_device(2, 615, 2, sim_mac(2)), "dobre"),
                   protected_device(boot_device(3, 615, 3, sim_mac(3)), "dobre"),
                   protected_device(option_device(sim_mac(4)), "dobre"), open_but_refusing};
    ASSERT_TRUE(sim.start());

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = search_for(device.mac, 1);
        ASSERT_NE(record, nullptr);
        set_text(record->current_password, "zle");
        set_text(record->name, "Zmieniona");
        record->ip_address[0] = 99;

        int expected = device.generation == 1 && device.frame_version == 3 ? ERROR_SUCCESS
                                                                           : ERROR_INVALID_PASSWORD;
        EXPECT_EQ(write_settings(record), expected);
        std::vector<json> settings = sim.events("settings", device.mac.data());
        ASSERT_EQ(settings.size(), 1u);
        EXPECT_EQ(settings[0].at("result"), "refused");

        DeviceRecord *again = search_for(device.mac, 1);
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->name, "");
        EXPECT_EQ(again->ip_address[0], 0);
    }
}

// The image path: 480 blocks and the closing block are put together into the
// image the file describes, and the closing signature, the model word and
// the checksum all pass the device's checks.
TEST_F(DevsimTest, ImageUploadIsReassembledAndPassesTheDevicesChecks)
{
    ScratchDir dir;
    sim.devices = {protected_device(boot_device(1, 616, 1, sim_mac(1)), "fw"),
                   boot_device(2, 615, 2, sim_mac(2))};
    ASSERT_TRUE(sim.start());

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        std::vector<uint8_t> image;
        std::string file =
            make_image_file(dir, "model.fw", static_cast<int>(device.model),
                            random_bytes(40000, device.mac[5]), {"--shuffle", "7"}, &image);
        DeviceRecord *record = search_for(device.mac, 1);
        ASSERT_NE(record, nullptr);
        set_text(record->current_password, device.password);

        ASSERT_EQ(firmware_load(record, file.c_str(), no_progress, nullptr), ERROR_SUCCESS);

        std::vector<json> checks = sim.events("image", device.mac.data());
        ASSERT_EQ(checks.size(), 1u);
        for (const char *check : {"complete", "signature", "filler", "model", "crc"})
            EXPECT_EQ(checks[0].at(check), true) << check;
        EXPECT_EQ(sim.events("block", device.mac.data()).size(), 481u);
        EXPECT_EQ(sim.output(device.mac.data(), ".image"), image);
    }
}

// The raw path, for second-generation devices and first-generation models
// without an image alike: the blocks make up the file, then the end marker.
TEST_F(DevsimTest, RawUploadIsReassembled)
{
    ScratchDir dir;
    SimDevice protected_second = protected_device(option_device(sim_mac(1)), "raw haslo");
    sim.devices = {protected_second, boot_device(2, 842, 2, sim_mac(2))};
    ASSERT_TRUE(sim.start());

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        std::vector<uint8_t> content = random_bytes(1000, device.mac[5]);
        write_bytes(dir.path("raw.fw"), content);
        DeviceRecord *record = search_for(device.mac, 1);
        ASSERT_NE(record, nullptr);
        set_text(record->current_password, device.password);

        ASSERT_EQ(firmware_load(record, dir.path("raw.fw").c_str(), no_progress, nullptr),
                  ERROR_SUCCESS);

        std::vector<json> ends = sim.events("raw", device.mac.data());
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].at("complete"), true);
        EXPECT_EQ(ends[0].at("size"), 1000);
        EXPECT_EQ(ends[0].at("blocks"), 4);
        EXPECT_EQ(sim.output(device.mac.data(), ".raw"), content);
    }
}

TEST_F(DevsimTest, FirmwareWithAWrongPasswordIsRefused)
{
    ScratchDir dir;
    sim.devices = {protected_device(boot_device(2, 615, 1, sim_mac(1)), "dobre"),
                   protected_device(option_device(sim_mac(2)), "dobre")};
    ASSERT_TRUE(sim.start());
    write_bytes(dir.path("raw.fw"), random_bytes(300, 1));
    std::string image_file = make_image_file(dir, "image.fw", 615, random_bytes(1000, 2), {});

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = search_for(device.mac, 1);
        ASSERT_NE(record, nullptr);
        set_text(record->current_password, "zle");
        std::string file = device.generation == 1 ? image_file : dir.path("raw.fw");

        EXPECT_EQ(firmware_load(record, file.c_str(), no_progress, nullptr),
                  ERROR_INVALID_PASSWORD);

        std::vector<json> blocks = sim.events("block", device.mac.data());
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].at("result"), "refused");
        EXPECT_FALSE(sim.has_output(device.mac.data(), device.generation == 1 ? ".image" : ".raw"));
    }
}

// Lost replies are capped: each exchange loses one reply, the device has
// already stored the block, and the tool's next attempt goes through.
TEST_F(DevsimTest, LostRepliesUpToTheCapLeaveAWholeFile)
{
    ScratchDir dir;
    SimDevice lossy = option_device(sim_mac(1));
    lossy.faults = {{"drop_replies", 1.0}, {"max_drops_in_row", 1}};
    sim.devices = {lossy};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> content = random_bytes(1, 3);
    write_bytes(dir.path("one.fw"), content);
    DeviceRecord *record = search_for(lossy.mac, 2);  // the first reply is lost, the second is not
    ASSERT_NE(record, nullptr);

    ASSERT_EQ(firmware_load(record, dir.path("one.fw").c_str(), no_progress, nullptr),
              ERROR_SUCCESS);

    std::vector<json> blocks = sim.events("block", lossy.mac.data());
    ASSERT_EQ(blocks.size(), 4u);  // the block twice, the end marker twice
    EXPECT_EQ(blocks[0].at("repeat"), false);
    EXPECT_EQ(blocks[1].at("repeat"), true);
    EXPECT_EQ(blocks[2].at("result"), "end");
    EXPECT_EQ(blocks[3].at("result"), "end");
    EXPECT_EQ(sim.events("drop", lossy.mac.data()).size(), 3u);
    EXPECT_EQ(sim.output(lossy.mac.data(), ".raw"), content);
}

}  // namespace
