// A large segment: a few hundred devices (devsim --generate's mix of both
// generations, frame versions and models) answer each probe at once, and
// their replies wait in the tool's receive buffer while the tool handles the
// first of them. Every one must be listed after a single round. With the
// system's default receive buffer (net.core.rmem_default, 212992 bytes, some
// 200 such replies) instead of the one udp_open asks for, the rest are lost.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/transport.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

constexpr unsigned DEVICE_COUNT = 300;

struct Stall {
    const Simulator *simulator;
    unsigned reported = 0;
    size_t replies_sent = 0;
};

// Holds the tool up at the first device, as a slow window would, until the
// simulator has sent the round's every reply; they queue up meanwhile.
int stall_at_first(void *context, DeviceRecord *)
{
    auto *stall = static_cast<Stall *>(context);
    if (stall->reported++ > 0)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((stall->replies_sent = stall->simulator->events("reply").size()) < DEVICE_COUNT &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // An event is logged just before its datagram is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}

TEST(LargeSegment, EveryDeviceOfAnAnsweringCrowdIsListedInOneRound)
{
    Simulator simulator;
    simulator.generated = DEVICE_COUNT;
    ASSERT_TRUE(simulator.start());
    const json population = simulator.population();
    ASSERT_EQ(population["devices"].size(), DEVICE_COUNT);

    // The population is a mix: both generations, every frame version, several models.
    std::map<std::string, json> by_mac;
    std::set<int> generations;
    std::set<int> frame_versions;
    std::set<unsigned> models;
    for (const json &device : population["devices"]) {
        by_mac[device["mac"]] = device;
        generations.insert(device["generation"].get<int>());
        if (device["generation"] == 1)
            frame_versions.insert(device["frame_version"].get<int>());
        models.insert(device["model"].get<unsigned>());
    }
    EXPECT_EQ(by_mac.size(), DEVICE_COUNT);
    EXPECT_EQ(generations, (std::set<int>{1, 2}));
    EXPECT_EQ(frame_versions, (std::set<int>{1, 2, 3}));
    EXPECT_GE(models.size(), 5u);

    ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS);
    Stall stall{&simulator};
    EXPECT_EQ(device_discover(nullptr, 1, 2000, 0, 0, stall_at_first, &stall), ERROR_SUCCESS);
    EXPECT_EQ(stall.replies_sent, DEVICE_COUNT);

    unsigned listed = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next) {
        ++listed;
        auto device = by_mac.find(sim_mac_text(record->mac));
        ASSERT_NE(device, by_mac.end()) << sim_mac_text(record->mac);
        EXPECT_EQ(std::string(record->model_name),
                  "TR-" + std::to_string(device->second["model"].get<unsigned>()));
        EXPECT_EQ(std::string(record->serial_text),
                  std::to_string(device->second["serial"].get<uint32_t>()));
    }
    EXPECT_EQ(listed, DEVICE_COUNT) << "receive buffer: " << udp_receive_buffer_size() << " bytes";
    EXPECT_EQ(stall.reported, listed);
    udp_close();
}

}  // namespace
