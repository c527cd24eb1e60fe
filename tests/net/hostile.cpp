// Stray and hostile datagrams in the private network, from a sender of the
// tests' own beside the simulator: answers from the other generation's port,
// datagrams longer than any reply, and floods of forged discovery replies.
// None of them may decide an exchange, end it, or hide a device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "comm/boot_frame.h"
#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/option_message.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/hostile_responder.h"
#include "support/simulator.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool is_probe(const PeerRequest &request)
{
    if (request.port == 546)
        return !request.bytes.empty() && request.bytes[0] == OPTION_TYPE_DISCOVER;
    return request.bytes.size() == 300 && request.bytes[BOOT_OFFSET_COMMAND] == BOOT_COMMAND_DISCOVER;
}

// Every request but a probe is answered from the other generation's port,
// in every form that would match the request there: from 546 a firmware
// reply and an acknowledgement with status 0; from 68 frames with status 0
// for each command and every possible top byte of the transaction id.
std::vector<HostileDatagram> answer_from_the_wrong_port(const PeerRequest &request, size_t)
{
    if (is_probe(request))
        return {};
    if (request.port == 68)
        return {{546, forged_option_ack(request.bytes, OPTION_TYPE_FIRMWARE)},
                {546, forged_option_ack(request.bytes, OPTION_TYPE_ACK)}};
    std::vector<HostileDatagram> frames;
    for (uint8_t command : {BOOT_COMMAND_SETTINGS, BOOT_COMMAND_FIRMWARE}) {
        std::vector<HostileDatagram> acks = forged_boot_acks(request.bytes, command, 2);
        frames.insert(frames.end(), acks.begin(), acks.end());
    }
    return frames;
}

DeviceRecord *find_listed(const SimMac &mac)
{
    return device_list_find(mac.data());
}

size_t list_length()
{
    size_t count = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        ++count;
    return count;
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    Simulator sim;
    ScratchDir dir;
};

// With nothing but wrong-port answers, a first-generation write and image
// upload and a second-generation write and raw upload wait out their time
// as if no device had answered.
TEST_F(Hostile, AnswersFromTheWrongPortAloneAreNoAnswer)
{
    HostileThread hostile(answer_from_the_wrong_port);
    const SimMac mac = sim_mac(0x616);
    const std::string image_file =
        make_image_file(dir, "image.fw", 615, random_bytes(2000, 3), {});
    write_bytes(dir.path("raw.fw"), random_bytes(300, 4));

    struct Case {
        const char *label;
        int generation;
        bool upload;
    };
    const Case cases[] = {{"first generation, settings", GENERATION_BOOT, false},
                          {"first generation, image", GENERATION_BOOT, true},
                          {"second generation, settings", GENERATION_OPTION, false},
                          {"second generation, raw file", GENERATION_OPTION, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DeviceRecord record{};
        record.generation = c.generation;
        record.port = c.generation == GENERATION_BOOT ? BOOT_PORT : OPTION_PORT;
        record.frame_version = c.generation == GENERATION_BOOT ? 2 : 0;
        record.model = c.generation == GENERATION_BOOT ? 615 : 0;
        std::memcpy(record.mac, mac.data(), 6);
        if (c.generation == GENERATION_BOOT)
            std::memcpy(record.boot_frame + BOOT_OFFSET_CHADDR, mac.data(), 6);
        const size_t sent_before = hostile.responder().datagrams_sent();
        if (c.upload) {
            const std::string &file =
                c.generation == GENERATION_BOOT ? image_file : dir.path("raw.fw");
            EXPECT_EQ(firmware_load(&record, file.c_str(), nullptr, nullptr), ERROR_TIMEOUT);
        } else {
            EXPECT_EQ(write_settings(&record), ERROR_TIMEOUT);
        }
        EXPECT_GT(hostile.responder().datagrams_sent(), sent_before) << "nothing was forged";
    }
}

// The simulator's genuine answers come a little after the forged ones and
// are the ones taken: a refusal stays a refusal, an upload ends with the
// right image in the device.
TEST_F(Hostile, GenuineAnswersAreTakenWithForgedOnesMixedIn)
{
    SimDevice refusing_boot = boot_device(2, 616, 1, sim_mac(1));
    SimDevice refusing_option = option_device(sim_mac(2));
    for (SimDevice *device : {&refusing_boot, &refusing_option}) {
        device->password = "dobre";
        device->faults = {{"delay_ms", 30}};
    }
    SimDevice loaded = boot_device(2, 615, 3, sim_mac(3));
    sim.devices = {refusing_boot, refusing_option, loaded};
    ASSERT_TRUE(sim.start());
    HostileThread hostile(answer_from_the_wrong_port);

    for (const SimDevice &device : {refusing_boot, refusing_option}) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = search_for(device.mac, 2);
        ASSERT_NE(record, nullptr);
        std::strcpy(record->current_password, "zle");
        EXPECT_EQ(write_settings(record), ERROR_INVALID_PASSWORD);
        std::strcpy(record->current_password, "dobre");
        EXPECT_EQ(write_settings(record), ERROR_SUCCESS);
    }

    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "image.fw", 615, random_bytes(61000, 9), {}, &image);
    DeviceRecord *record = search_for(loaded.mac, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(firmware_load(record, file.c_str(), nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(sim.output(loaded.mac.data(), ".image"), image);
    EXPECT_GT(hostile.responder().datagrams_sent(), 0u);
}

// Datagrams of 577 bytes (one past the largest reply) and of 65,507 bytes
// (the largest IPv4 carries) during a search, a settings wait and block 100
// of an upload are dropped, and every exchange goes on.
TEST_F(Hostile, OversizedDatagramsEndNoExchange)
{
    sim.devices = {boot_device(1, 616, 1, sim_mac(1)), option_device(sim_mac(2)),
                   boot_device(2, 615, 3, sim_mac(3)), option_device(sim_mac(4))};
    sim.devices[1].faults = {{"delay_ms", 30}};  // its acknowledgement comes after them
    ASSERT_TRUE(sim.start());
    const unsigned BLOCK_100 = 100 * FIRMWARE_IMAGE_BLOCK;
    HostileThread hostile([&](const PeerRequest &request, size_t) {
        const Bytes &bytes = request.bytes;
        const bool settings = request.port == 546 ? bytes.at(0) == OPTION_TYPE_SETTINGS
                                                  : bytes.size() == 300 &&
                                                        bytes[BOOT_OFFSET_COMMAND] == BOOT_COMMAND_SETTINGS;
        const bool block_100 = request.port == 68 && bytes.size() == 300 &&
                               bytes[BOOT_OFFSET_COMMAND] == BOOT_COMMAND_FIRMWARE &&
                               (bytes[52] << 8 | bytes[53]) == static_cast<int>(BLOCK_100);
        if (!is_probe(request) && !settings && !block_100)
            return std::vector<HostileDatagram>{};
        return std::vector<HostileDatagram>{{request.port, Bytes(577, 0xA5)},
                                            {request.port, Bytes(65507, 0x5A)}};
    });

    const unsigned long dropped = udp_oversized_dropped();
    ASSERT_EQ(device_discover(nullptr, 2, 200, 0, 0, nullptr, nullptr), ERROR_SUCCESS);
    for (const SimDevice &device : sim.devices)
        EXPECT_NE(find_listed(device.mac), nullptr) << sim_mac_text(device.mac.data());

    DeviceRecord *option_record = find_listed(sim.devices[1].mac);
    ASSERT_NE(option_record, nullptr);
    EXPECT_EQ(write_settings(option_record), ERROR_SUCCESS);

    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "image.fw", 615, random_bytes(61000, 11), {}, &image);
    DeviceRecord *boot_record = find_listed(sim.devices[2].mac);
    ASSERT_NE(boot_record, nullptr);
    EXPECT_EQ(firmware_load(boot_record, file.c_str(), nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(sim.output(sim.devices[2].mac.data(), ".image"), image);
    // Every one of them reached the tool and was dropped there: 2 rounds of
    // 2 probes, the settings request and block 100, 2 datagrams each.
    EXPECT_EQ(hostile.responder().datagrams_sent(), 2u * (2 * 2 + 1 + 1));
    EXPECT_EQ(udp_oversized_dropped(), dropped + hostile.responder().datagrams_sent());
}

// Hundreds of forged replies with random MACs to every probe: every real
// device is still found, and no MAC is listed twice.
TEST_F(Hostile, FloodOfForgedRepliesHidesNoDevice)
{
    for (uint32_t i = 1; i <= 10; ++i)
        sim.devices.push_back(i % 2 ? boot_device(2, 615, i, sim_mac(i)) : option_device(sim_mac(i)));
    ASSERT_TRUE(sim.start());
    std::mt19937 generator(7);
    HostileThread hostile([&](const PeerRequest &request, size_t) {
        std::vector<HostileDatagram> flood;
        if (request.port != 546 || !is_probe(request))
            return flood;
        for (int i = 0; i < 300; ++i) {
            // Forged MACs in a prefix of their own, some of them repeated.
            uint8_t mac[6] = {0x0A, 0x66, 0, 0, 0, 0};
            const uint32_t number = generator() % 1500;
            mac[4] = static_cast<uint8_t>(number >> 8);
            mac[5] = static_cast<uint8_t>(number);
            flood.push_back({546, forged_discovery_reply(request.bytes, mac)});
        }
        return flood;
    });

    ASSERT_EQ(device_discover(nullptr, 4, 300, 0, 0, nullptr, nullptr), ERROR_SUCCESS);
    for (const SimDevice &device : sim.devices)
        EXPECT_NE(find_listed(device.mac), nullptr) << sim_mac_text(device.mac.data());
    std::set<std::string> macs;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        EXPECT_TRUE(macs.insert(sim_mac_text(record->mac)).second) << sim_mac_text(record->mac);
    EXPECT_GT(list_length(), sim.devices.size());  // the forged ones are listed too: it was a flood
}

}  // namespace

namespace {

// Replies from ever new MACs, arriving faster than they can be listed: the
// round still ends when its time is up, not when the flood does.
TEST_F(Hostile, FloodCannotLengthenASearch)
{
    ASSERT_TRUE(sim.start());
    // Made beforehand, so that the flood starts at once; the probe's
    // transaction id goes into each when it comes.
    std::vector<HostileDatagram> flood;
    const std::vector<uint8_t> any_probe = {200, 0, 0, 0};
    for (uint32_t i = 0; i < 300000; ++i) {
        const uint8_t mac[6] = {0x0A, 0x66, 0, static_cast<uint8_t>(i >> 16),
                                static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        flood.push_back({546, forged_discovery_reply(any_probe, mac)});
    }
    HostileThread hostile([&](const PeerRequest &request, size_t) {
        if (request.port != 546 || !is_probe(request) || flood.empty())
            return std::vector<HostileDatagram>();
        for (HostileDatagram &datagram : flood)
            std::copy(request.bytes.begin() + 1, request.bytes.begin() + 4,
                      datagram.bytes.begin() + 1);
        return std::move(flood);  // far more than one round can read: seconds of sending
    });

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(device_discover(nullptr, 1, 1000, 0, 0, nullptr, nullptr), ERROR_SUCCESS);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // 1000 ms and the time of one datagram; the margin is for a loaded
    // machine. The flood lasts several times longer.
    EXPECT_LT(took.count(), 2000) << "listed " << list_length();
    EXPECT_GT(list_length(), 10u);  // it was a flood
    hostile.responder().stop();
}

}  // namespace
