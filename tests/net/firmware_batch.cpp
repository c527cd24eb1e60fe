// The upload engine against simulated devices: eight devices at once, each
// failure its own (another model, silence part-way, a wrong password), the
// others loaded whole and at the same time; and a batch stopped part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comm/device_lock.h"
#include "comm/discovery.h"
#include "comm/firmware_batch.h"
#include "comm/platform.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class FirmwareBatch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    // Every device searched for once; the records in the order of sim.devices.
    std::vector<const DeviceRecord *> search_all()
    {
        EXPECT_EQ(device_discover(nullptr, 2, 300, 0, 0, nullptr, nullptr), ERROR_SUCCESS);
        std::vector<const DeviceRecord *> records;
        for (const SimDevice &device : sim.devices) {
            records.push_back(device_list_find(device.mac.data()));
            EXPECT_NE(records.back(), nullptr) << sim_mac_text(device.mac.data());
        }
        return records;
    }

    // The simulator's times (ms) of a device's first and last firmware block.
    std::pair<int64_t, int64_t> block_span(const SimMac &mac) const
    {
        const std::vector<json> blocks = sim.events("block", mac.data());
        if (blocks.empty())
            return {-1, -1};
        return {blocks.front().at("t").get<int64_t>(), blocks.back().at("t").get<int64_t>()};
    }

    Simulator sim;
    ScratchDir dir;
};

struct Calls {
    size_t count = 0;
    uint32_t stop_after_blocks = 0;  // 0: never stop
};

int count_calls(void *context, const UploadJob *jobs, size_t count)
{
    auto *calls = static_cast<Calls *>(context);
    ++calls->count;
    uint32_t blocks = 0;
    for (size_t i = 0; i < count; ++i)
        blocks += jobs[i].blocks;
    return calls->stop_after_blocks != 0 && blocks >= calls->stop_after_blocks ? 1 : 0;
}

TEST_F(FirmwareBatch, EachFailureIsItsOwnAndTheOthersLoadTogether)
{
    enum { good_count = 5, other_model = 5, falls_silent = 6, wrong_password = 7 };
    for (uint32_t i = 0; i < good_count; ++i)
        sim.devices.push_back(boot_device(i % 2 == 0 ? 2 : 1, 615, 100 + i, sim_mac(i + 1)));
    sim.devices.push_back(boot_device(2, 616, 200, sim_mac(6)));
    SimDevice silent = boot_device(2, 615, 201, sim_mac(7));
    silent.faults = {{"silent_after_blocks", 10}};
    sim.devices.push_back(silent);
    SimDevice locked = boot_device(2, 615, 202, sim_mac(8));
    locked.password = "tajne";
    sim.devices.push_back(locked);
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "615.fw", 615, random_bytes(60000, 11), {}, &image);
    const std::vector<uint8_t> bytes = read_bytes(file);

    const std::vector<const DeviceRecord *> records = search_all();
    ASSERT_EQ(records.size(), 8u);
    std::vector<UploadJob> jobs(records.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].record = records[i];
    jobs[wrong_password].password = "zle";
    Calls calls;

    const int code = firmware_batch(jobs.data(), jobs.size(), bytes.data(), bytes.size(), 8,
                                    count_calls, &calls);

    // The first job that was not loaded names the batch's result.
    EXPECT_EQ(code, ERROR_INVALID_DATA);
    struct Expected {
        size_t job;
        UploadState state;
        int result;
    } expected[] = {{other_model, UploadState::failed, ERROR_INVALID_DATA},
                    {falls_silent, UploadState::failed, ERROR_TIMEOUT},
                    {wrong_password, UploadState::failed, ERROR_INVALID_PASSWORD}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.job);
        EXPECT_EQ(jobs[e.job].state, e.state);
        EXPECT_EQ(jobs[e.job].result, e.result);
    }
    // Nothing went to the device of another model; the silent one had its ten.
    EXPECT_TRUE(sim.events("block", sim.devices[other_model].mac.data()).empty());
    EXPECT_EQ(jobs[falls_silent].blocks, 10u);
    EXPECT_EQ(jobs[wrong_password].blocks, 0u);

    for (size_t i = 0; i < good_count; ++i) {
        SCOPED_TRACE(i);
        const SimMac &mac = sim.devices[i].mac;
        EXPECT_EQ(jobs[i].state, UploadState::loaded);
        EXPECT_EQ(jobs[i].result, ERROR_SUCCESS);
        EXPECT_EQ(jobs[i].percent, 100u);
        EXPECT_EQ(jobs[i].blocks, 480u);
        const std::vector<json> checks = sim.events("image", mac.data());
        ASSERT_EQ(checks.size(), 1u);
        for (const char *check : {"complete", "signature", "filler", "model", "crc"})
            EXPECT_EQ(checks[0].at(check), true) << check;
        EXPECT_EQ(sim.output(mac.data(), ".image"), image);
        // Each block as one upload alone sends it: once each, none twice.
        for (const json &block : sim.events("block", mac.data()))
            EXPECT_EQ(block.value("repeat", false), false);
    }
    // The uploads overlapped: every one began before any ended.
    int64_t latest_start = 0, earliest_end = INT64_MAX;
    for (size_t i = 0; i < good_count; ++i) {
        const auto [start, end] = block_span(sim.devices[i].mac);
        latest_start = std::max(latest_start, start);
        earliest_end = std::min(earliest_end, end);
    }
    EXPECT_LT(latest_start, earliest_end);
    EXPECT_GT(calls.count, 0u);
}

// Stopped part-way, with more devices than run at once: those running stop
// after their current block without a closing block, those not begun are
// never sent anything, and all of them end with 995.
TEST_F(FirmwareBatch, StopEndsEveryUploadAfterItsCurrentBlock)
{
    for (uint32_t i = 0; i < 4; ++i)
        sim.devices.push_back(boot_device(2, 615, 300 + i, sim_mac(0x20 + i)));
    ASSERT_TRUE(sim.start());
    const std::string file = make_image_file(dir, "615.fw", 615, random_bytes(60000, 12), {});
    const std::vector<uint8_t> bytes = read_bytes(file);
    const std::vector<const DeviceRecord *> records = search_all();
    std::vector<UploadJob> jobs(records.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].record = records[i];
    Calls calls;
    calls.stop_after_blocks = 200;

    EXPECT_EQ(firmware_batch(jobs.data(), jobs.size(), bytes.data(), bytes.size(), 2, count_calls,
                             &calls),
              ERROR_OPERATION_ABORTED);

    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jobs[i].state, UploadState::stopped);
        EXPECT_EQ(jobs[i].result, ERROR_OPERATION_ABORTED);
        EXPECT_TRUE(sim.events("image", sim.devices[i].mac.data()).empty());
        const size_t blocks = sim.events("block", sim.devices[i].mac.data()).size();
        EXPECT_EQ(blocks, jobs[i].blocks);  // no block went unanswered, none more
        if (i < 2)
            EXPECT_GE(jobs[i].blocks, 90u);
        else
            EXPECT_EQ(blocks, 0u);
    }
}

// A device another program holds fails with ERROR_BUSY and nothing is sent
// to it; the other is loaded.
TEST_F(FirmwareBatch, DeviceHeldElsewhereFailsAlone)
{
    sim.devices = {option_device(sim_mac(0x31)), option_device(sim_mac(0x32))};
    ASSERT_TRUE(sim.start());
    const std::vector<uint8_t> content = random_bytes(5000, 13);
    const std::vector<const DeviceRecord *> records = search_all();
    DeviceLock held;
    ASSERT_EQ(held.take(records[0]->mac), ERROR_SUCCESS);
    std::vector<UploadJob> jobs(2);
    jobs[0].record = records[0];
    jobs[1].record = records[1];

    EXPECT_EQ(firmware_batch(jobs.data(), 2, content.data(), content.size(), 0, nullptr, nullptr),
              ERROR_BUSY);

    EXPECT_EQ(jobs[0].state, UploadState::failed);
    EXPECT_EQ(jobs[0].result, ERROR_BUSY);
    EXPECT_TRUE(sim.events("block", sim.devices[0].mac.data()).empty());
    EXPECT_EQ(jobs[1].state, UploadState::loaded);
    EXPECT_EQ(sim.output(sim.devices[1].mac.data(), ".raw"), content);
}

}  // namespace
