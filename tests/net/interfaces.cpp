// Searching and talking to devices on every interface of a technician's
// laptop: two segments, each behind an interface of its own, each with a
// simulator playing its devices, with or without a default route.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/firmware.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/laptop_network.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class Interfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n = 1; n <= 2; ++n)
            ASSERT_TRUE(network.add_segment());
        segment[0].network_namespace = network.segment_namespace(1);
        segment[1].network_namespace = network.segment_namespace(2);
        segment[0].devices = {boot_device(2, 615, 11, sim_mac(0x11)), option_device(sim_mac(0x12))};
        segment[1].devices = {boot_device(2, 615, 21, sim_mac(0x21)), option_device(sim_mac(0x22))};
        ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS);
    }
    void TearDown() override { udp_close(); }

    void start_simulators()
    {
        for (Simulator &sim : segment)
            ASSERT_TRUE(sim.start());
    }

    int search() { return device_discover(nullptr, 2, 200, 0, 0, nullptr, nullptr); }

    static size_t listed_count()
    {
        size_t count = 0;
        for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
            ++count;
        return count;
    }

    // Every device of segment n is listed once, on the segment's interface.
    void expect_found_on(int n)
    {
        const std::string name = LaptopNetwork::interface(n);
        for (const SimDevice &device : segment[n - 1].devices) {
            SCOPED_TRACE(sim_mac_text(device.mac.data()));
            const DeviceRecord *record = device_list_find(device.mac.data());
            ASSERT_NE(record, nullptr);
            EXPECT_STREQ(record->interface_name, name.c_str());
            EXPECT_EQ(record->interface_index, static_cast<int>(if_nametoindex(name.c_str())));
        }
    }

    LaptopNetwork network;
    Simulator segment[2];
};

// With the default route through the first interface and with none at all,
// one search finds the devices of both segments, each once.
TEST_F(Interfaces, SearchFindsBothSegmentsWhateverTheRoutes)
{
    start_simulators();
    for (bool default_route : {true, false}) {
        SCOPED_TRACE(default_route ? "default route through seg1" : "no default route");
        if (default_route)
            ASSERT_TRUE(network.run("ip route add default dev seg1"));
        else
            ASSERT_TRUE(network.run("ip route del default"));
        device_list_free();
        ASSERT_EQ(search(), ERROR_SUCCESS);
        EXPECT_EQ(listed_count(), 4u);
        expect_found_on(1);
        expect_found_on(2);
    }
}

// Settings and firmware for the devices of the second segment go out of its
// interface only, though the default route leads to the first: the first
// segment's simulator sees the probes and nothing else.
TEST_F(Interfaces, DeviceOnTheSecondSegmentIsConfiguredAndLoadedThroughItsInterface)
{
    ASSERT_TRUE(network.run("ip route add default dev seg1"));
    start_simulators();
    ASSERT_EQ(search(), ERROR_SUCCESS);
    ScratchDir dir;
    std::vector<uint8_t> image;
    const std::string image_file =
        make_image_file(dir, "image.fw", 615, random_bytes(20000, 1), {}, &image);
    const std::vector<uint8_t> raw = random_bytes(1000, 2);
    write_bytes(dir.path("raw.fw"), raw);

    for (const SimDevice &device : segment[1].devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = device_list_find(device.mac.data());
        ASSERT_NE(record, nullptr);
        std::strcpy(record->name, "Segment 2");
        EXPECT_EQ(write_settings(record), ERROR_SUCCESS);
        const bool image_path = device.generation == 1;
        EXPECT_EQ(firmware_load(record, image_path ? image_file.c_str() : dir.path("raw.fw").c_str(),
                                nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(segment[1].output(device.mac.data(), image_path ? ".image" : ".raw"),
                  image_path ? image : raw);
        EXPECT_EQ(segment[1].events("settings", device.mac.data()).size(), 1u);
    }
    for (const json &event : segment[0].events("recv"))
        EXPECT_EQ(event.at("kind"), "probe") << event.dump();
}

// A segment whose interface is down, or has no IPv4 address, takes no
// probes; the other segment's devices are found all the same, without error.
TEST_F(Interfaces, OtherSegmentIsFoundWhenOneInterfaceIsDownOrHasNoAddress)
{
    start_simulators();
    for (const char *command : {"ip link set seg1 down", "ip addr flush dev seg1"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(network.run(command));
        device_list_free();
        ASSERT_EQ(search(), ERROR_SUCCESS);
        EXPECT_EQ(listed_count(), 2u);
        expect_found_on(2);
        ASSERT_TRUE(network.run("ip link set seg1 up"));
    }
}

// An adapter unplugged and plugged in again after the search has a new
// index: settings and firmware still go out of it, found by its name.
TEST_F(Interfaces, InterfacePluggedInAgainIsFoundByItsName)
{
    start_simulators();
    ASSERT_EQ(search(), ERROR_SUCCESS);
    const SimDevice &device = segment[1].devices[0];
    DeviceRecord *record = device_list_find(device.mac.data());
    ASSERT_NE(record, nullptr);
    const int searched_index = record->interface_index;
    ASSERT_TRUE(network.replug(2));
    ASSERT_NE(static_cast<int>(if_nametoindex(LaptopNetwork::interface(2).c_str())), searched_index);

    ScratchDir dir;
    std::vector<uint8_t> image;
    const std::string image_file =
        make_image_file(dir, "image.fw", 615, random_bytes(3000, 3), {}, &image);
    std::strcpy(record->name, "Po wymianie");
    EXPECT_EQ(write_settings(record), ERROR_SUCCESS);
    EXPECT_EQ(firmware_load(record, image_file.c_str(), nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(segment[1].output(device.mac.data(), ".image"), image);
}

// A send that the system refuses on one interface (here an IPsec policy
// that blocks everything going out of it: EPERM) does not end the search;
// refused on every interface, the search fails with the first refusal.
TEST_F(Interfaces, SendRefusedOnOneInterfaceLeavesTheOtherSearched)
{
    start_simulators();
    auto block = [&](int n) {
        return network.run("ip xfrm policy add src 0.0.0.0/0 dst 0.0.0.0/0 dev " +
                           LaptopNetwork::interface(n) + " dir out action block");
    };
    ASSERT_TRUE(block(1));
    device_list_free();
    ASSERT_EQ(search(), ERROR_SUCCESS);
    EXPECT_EQ(listed_count(), 2u);
    expect_found_on(2);

    ASSERT_TRUE(block(2));
    device_list_free();
    EXPECT_EQ(search(), os_error(EPERM));
    EXPECT_EQ(listed_count(), 0u);
}

// One MAC answering on both segments is one row, on the interface of the
// first reply.
TEST_F(Interfaces, SameMacOnBothSegmentsIsListedOnce)
{
    segment[1].devices[0].mac = segment[0].devices[0].mac;
    start_simulators();
    ASSERT_EQ(search(), ERROR_SUCCESS);
    EXPECT_EQ(listed_count(), 3u);
    const DeviceRecord *record = device_list_find(segment[0].devices[0].mac.data());
    ASSERT_NE(record, nullptr);
    const std::string name = record->interface_name;
    EXPECT_TRUE(name == "seg1" || name == "seg2") << name;
}

}  // namespace
