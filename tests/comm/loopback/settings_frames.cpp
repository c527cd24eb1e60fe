// The settings write against a stand-in device on loopback: how each
// acknowledgement is judged, including answers no well-behaved device gives,
// and what reaches the wire.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comm/boot_frame.h"
#include "comm/option_message.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "support/loopback_peer.h"

namespace {

const uint8_t DEVICE_MAC[6] = {0x02, 0x54, 0x52, 0x00, 0x06, 0x16};

DeviceRecord make_device(int generation, int frame_version)
{
    DeviceRecord record{};
    record.generation = generation;
    record.port = generation == GENERATION_BOOT ? BOOT_PORT : OPTION_PORT;
    record.frame_version = frame_version;
    record.model = 616;
    memcpy(record.mac, DEVICE_MAC, 6);
    memcpy(record.boot_frame + BOOT_OFFSET_CHADDR, DEVICE_MAC, 6);
    strcpy(record.name, "Hala 3");
    record.settings[0] = 2;
    return record;
}

using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t> &request)>;

Answer boot_status(int offset, uint8_t status)
{
    return [=](const std::vector<uint8_t> &request) { return boot_reply(request, offset, status); };
}

Answer option_status_ack(unsigned status)
{
    return [=](const std::vector<uint8_t> &request) { return option_ack(request, status); };
}

class SettingsFrames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open("127.0.0.1"), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }
};

TEST_F(SettingsFrames, AcknowledgementIsJudgedByGenerationAndFrameVersion)
{
    struct Case {
        const char *name;
        int generation;
        int frame_version;
        Answer answer;
        int expected;
    } cases[] = {
        {"v1 accepted", GENERATION_BOOT, 1, boot_status(243, 0), ERROR_SUCCESS},
        {"v1 refused", GENERATION_BOOT, 1, boot_status(243, 1), ERROR_INVALID_PASSWORD},
        {"v1 any nonzero status", GENERATION_BOOT, 1, boot_status(243, 0x80),
         ERROR_INVALID_PASSWORD},
        // The status of version 1 is at 243 only: byte 44 means nothing there.
        {"v1 byte 44 set", GENERATION_BOOT, 1, boot_status(44, 1), ERROR_SUCCESS},
        {"v2 accepted", GENERATION_BOOT, 2, boot_status(44, 0), ERROR_SUCCESS},
        {"v2 refused", GENERATION_BOOT, 2, boot_status(44, 1), ERROR_INVALID_PASSWORD},
        {"v2 byte 243 set", GENERATION_BOOT, 2, boot_status(243, 1), ERROR_SUCCESS},
        // Version 3 acknowledgements carry no status that is read.
        {"v3 byte 44 set", GENERATION_BOOT, 3, boot_status(44, 1), ERROR_SUCCESS},
        {"status 0", GENERATION_OPTION, 0, option_status_ack(0), ERROR_SUCCESS},
        {"status 100", GENERATION_OPTION, 0, option_status_ack(100), ERROR_INVALID_PASSWORD},
        {"status 1", GENERATION_OPTION, 0, option_status_ack(1), ERROR_INVALID_DATA},
        {"status 0x0100", GENERATION_OPTION, 0, option_status_ack(0x0100), ERROR_INVALID_DATA},
        {"client id before status 0", GENERATION_OPTION, 0,
         [](const std::vector<uint8_t> &request) {
             std::vector<uint8_t> ack(request.begin(), request.begin() + 18);  // header, client id
             ack[0] = OPTION_TYPE_ACK;
             ack.insert(ack.end(), {0, 13, 0, 2, 0, 0});
             return ack;
         },
         ERROR_INVALID_DATA},
        {"header only", GENERATION_OPTION, 0,
         [](const std::vector<uint8_t> &request) {
             std::vector<uint8_t> ack = option_ack(request, 0);
             ack.resize(4);
             return ack;
         },
         ERROR_INVALID_DATA},
    };
    for (const Case &c : cases) {
        const Answer answer = c.answer;
        LoopbackPeer peer([answer](const PeerRequest &request, size_t) {
            return std::optional<std::vector<uint8_t>>(answer(request.bytes));
        });
        DeviceRecord device = make_device(c.generation, c.frame_version);
        EXPECT_EQ(write_settings(&device), c.expected) << c.name;
        const std::vector<PeerRequest> requests = peer.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].port, device.port) << c.name;
    }
}

// The request on the wire is the codec's, sent once to the record's port.
TEST_F(SettingsFrames, RequestIsTheCodecsFrame)
{
    for (int generation : {GENERATION_BOOT, GENERATION_OPTION}) {
        LoopbackPeer peer(accept_all);
        DeviceRecord device = make_device(generation, generation == GENERATION_BOOT ? 2 : 0);
        ASSERT_EQ(write_settings(&device), ERROR_SUCCESS);
        const uint32_t sent_with = transaction_counter;

        uint8_t expected[UDP_BUFFER_SIZE];
        transaction_counter = sent_with - 1;
        const int length = generation == GENERATION_BOOT ? build_boot_settings(expected, &device)
                                                         : build_option_settings(expected, &device);
        const std::vector<PeerRequest> requests = peer.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].port, device.port);
        EXPECT_EQ(requests[0].bytes, std::vector<uint8_t>(expected, expected + length));
    }
}

// The password state follows a new password only when the device took it.
TEST_F(SettingsFrames, PasswordStateChangesOnlyOnSuccess)
{
    struct Case {
        const char *name;
        int was_protected;
        int set_new_password;
        const char *new_password;
        unsigned status;
        int expected_protected;
    } cases[] = {
        {"new password set", 0, 1, "tajne", 0, 1}, {"password removed", 1, 1, "", 0, 0},
        {"password kept", 1, 0, "", 0, 1},         {"not protected, kept", 0, 0, "tajne", 0, 0},
        {"refused", 0, 1, "tajne", 100, 0},        {"invalid", 1, 1, "", 3, 1},
    };
    for (const Case &c : cases) {
        const unsigned status = c.status;
        LoopbackPeer peer([status](const PeerRequest &request, size_t) {
            return std::optional<std::vector<uint8_t>>(option_ack(request.bytes, status));
        });
        DeviceRecord device = make_device(GENERATION_OPTION, 0);
        device.password_protected = c.was_protected;
        device.set_new_password = c.set_new_password;
        strcpy(device.current_password, "stare");
        strcpy(device.new_password, c.new_password);
        DeviceRecord before = device;
        write_settings(&device);
        EXPECT_EQ(device.password_protected, c.expected_protected) << c.name;
        // Nothing else of the record moves.
        before.password_protected = device.password_protected;
        EXPECT_EQ(memcmp(&before, &device, sizeof device), 0) << c.name;
    }
}

TEST_F(SettingsFrames, UnknownPortSendsNothing)
{
    LoopbackPeer peer(accept_all);
    DeviceRecord device = make_device(GENERATION_BOOT, 2);
    device.port = 67;
    const uint32_t counter = transaction_counter;
    EXPECT_EQ(write_settings(&device), ERROR_GEN_FAILURE);
    EXPECT_EQ(send_settings(&device), ERROR_GEN_FAILURE);
    EXPECT_EQ(transaction_counter, counter);
    EXPECT_TRUE(peer.requests_after_quiet().empty());
}

}  // namespace
