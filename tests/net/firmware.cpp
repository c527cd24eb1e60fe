// The firmware upload end to end with simulated devices: files of every size
// on the raw path, progress as the user sees it, stopping part-way, a lossy
// device, and a device that never answers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

struct ProgressLog {
    std::vector<unsigned> calls;
    size_t stop_on_call = SIZE_MAX;
};

int log_progress(void *context, unsigned percent)
{
    auto *log = static_cast<ProgressLog *>(context);
    log->calls.push_back(percent);
    return log->calls.size() - 1 == log->stop_on_call ? ERROR_OPERATION_ABORTED : 0;
}

class Firmware : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    // The results of the device's block events, in order.
    std::vector<std::string> block_results(const SimMac &mac) const
    {
        std::vector<std::string> results;
        for (const json &event : sim.events("block", mac.data()))
            results.push_back(event.at("result"));
        return results;
    }

    Simulator sim;
    ScratchDir dir;
};

// Files of one byte, of exactly two blocks and of many blocks with a short
// tail arrive whole, and progress runs as the user sees it.
TEST_F(Firmware, RawFilesArriveWhole)
{
    sim.devices = {option_device(sim_mac(1))};
    ASSERT_TRUE(sim.start());
    const SimMac &mac = sim.devices[0].mac;
    DeviceRecord *record = search_for(mac, 3);
    ASSERT_NE(record, nullptr);

    struct Case {
        size_t size;
        std::vector<unsigned> progress;  // empty: checked by shape only
    } cases[] = {{1, {0, 0, 100}}, {512, {0, 0, 50, 100}}, {70000, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<uint8_t> content = random_bytes(c.size, static_cast<uint32_t>(c.size));
        write_bytes(dir.path("raw.fw"), content);
        const size_t ends_before = sim.events("raw", mac.data()).size();
        ProgressLog progress;

        ASSERT_EQ(firmware_load(record, dir.path("raw.fw").c_str(), log_progress, &progress),
                  ERROR_SUCCESS);

        const std::vector<json> ends = sim.events("raw", mac.data());
        ASSERT_EQ(ends.size(), ends_before + 1);
        EXPECT_EQ(ends.back().at("complete"), true);
        EXPECT_EQ(ends.back().at("blocks"), (c.size + 255) / 256);
        EXPECT_EQ(sim.output(mac.data(), ".raw"), content);
        const size_t blocks = (c.size + 255) / 256;
        ASSERT_EQ(progress.calls.size(), blocks + 2);
        if (!c.progress.empty()) {
            EXPECT_EQ(progress.calls, c.progress);
        } else {
            EXPECT_EQ(progress.calls.front(), 0u);
            EXPECT_EQ(progress.calls[blocks],
                      100u);  // after the tail: 998.4 per mille sent before it
            EXPECT_EQ(progress.calls.back(), 100u);
            for (size_t i = 1; i < progress.calls.size(); ++i)
                EXPECT_LE(progress.calls[i - 1], progress.calls[i]);
        }
    }
}

// A device that loses requests and replies, never more than three in a row,
// still ends with the right image, and the retries do not show in the
// progress.
TEST_F(Firmware, LossyDeviceStillGetsTheImage)
{
    SimDevice lossy = boot_device(2, 616, 1, sim_mac(1));
    lossy.faults = {{"drop_requests", 0.004}, {"drop_replies", 0.004}, {"max_drops_in_row", 3}};
    sim.devices = {lossy};
    sim.seed = 3;
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file = make_image_file(dir, "image.fw", 616, random_bytes(61000, 5),
                                             {"--shuffle", "5", "--record-size", "256"}, &image);
    DeviceRecord *record = search_for(lossy.mac, 3);
    ASSERT_NE(record, nullptr);
    const size_t drops_before = sim.events("drop", lossy.mac.data()).size();
    ProgressLog progress;

    ASSERT_EQ(firmware_load(record, file.c_str(), log_progress, &progress), ERROR_SUCCESS);

    // The seed is chosen so that both kinds of loss happen during the upload;
    // each costs the tool a second of waiting.
    std::vector<json> drops = sim.events("drop", lossy.mac.data());
    drops.erase(drops.begin(), drops.begin() + static_cast<long>(drops_before));
    size_t lost_requests = 0, lost_replies = 0;
    for (const json &drop : drops)
        (drop.at("what") == "request" ? lost_requests : lost_replies) += 1;
    EXPECT_GT(lost_requests, 0u);
    EXPECT_GT(lost_replies, 0u);
    const std::vector<json> checks = sim.events("image", lossy.mac.data());
    ASSERT_EQ(checks.size(), 1u);
    for (const char *check : {"complete", "signature", "filler", "model", "crc"})
        EXPECT_EQ(checks[0].at(check), true) << check;
    EXPECT_EQ(sim.output(lossy.mac.data(), ".image"), image);

    ASSERT_EQ(progress.calls.size(), 482u);
    EXPECT_EQ(std::vector<unsigned>(progress.calls.begin(), progress.calls.begin() + 5),
              (std::vector<unsigned>{0, 0, 0, 0, 1}));
    EXPECT_EQ(progress.calls[480], 100u);
    EXPECT_EQ(progress.calls[481], 100u);
}

// Stopped from the progress callback after a few blocks, the device keeps
// what it got but sees neither the closing block nor the end marker.
TEST_F(Firmware, StopFromTheCallbackSendsNoClosingBlock)
{
    sim.devices = {boot_device(1, 615, 1, sim_mac(1)), option_device(sim_mac(2))};
    ASSERT_TRUE(sim.start());
    const std::string image_file = make_image_file(dir, "image.fw", 615, random_bytes(3000, 6), {});
    write_bytes(dir.path("raw.fw"), random_bytes(1000, 7));

    for (const SimDevice &device : sim.devices) {
        SCOPED_TRACE(sim_mac_text(device.mac.data()));
        DeviceRecord *record = search_for(device.mac, 3);
        ASSERT_NE(record, nullptr);
        ProgressLog progress;
        progress.stop_on_call = 3;  // after the third block
        const bool image = device.generation == 1;

        EXPECT_EQ(firmware_load(record, image ? image_file.c_str() : dir.path("raw.fw").c_str(),
                                log_progress, &progress),
                  ERROR_OPERATION_ABORTED);

        EXPECT_EQ(progress.calls.size(), 4u);
        EXPECT_EQ(block_results(device.mac), std::vector<std::string>(3, "stored"));
        EXPECT_FALSE(sim.has_output(device.mac.data(), image ? ".image" : ".raw"));
    }
}

// A device that takes no firmware gets four attempts at the first block,
// each with a transaction id of its own, and the upload ends there.
TEST_F(Firmware, SilentDeviceTimesOutAfterFourAttempts)
{
    SimDevice silent = option_device(sim_mac(1));
    silent.faults = {{"silent_firmware", true}};
    sim.devices = {silent};
    ASSERT_TRUE(sim.start());
    write_bytes(dir.path("one.fw"), {0x42});
    DeviceRecord *record = search_for(silent.mac, 3);
    ASSERT_NE(record, nullptr);
    ProgressLog progress;

    EXPECT_EQ(firmware_load(record, dir.path("one.fw").c_str(), log_progress, &progress),
              ERROR_TIMEOUT);

    const std::vector<json> blocks = sim.events("block", silent.mac.data());
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_NE(blocks[i].at("xid"), blocks[i - 1].at("xid"));
    EXPECT_EQ(block_results(silent.mac), std::vector<std::string>(4, "silent"));
    EXPECT_EQ(progress.calls, std::vector<unsigned>{0});
}

// The image path sends the first 8 bytes of a longer password; the device
// compares exactly those.
TEST_F(Firmware, LongPasswordGoesAsItsFirstEightBytes)
{
    SimDevice device = boot_device(2, 615, 1, sim_mac(1));
    device.password = "abcdefgh";
    sim.devices = {device};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "image.fw", 615, random_bytes(500, 8), {}, &image);
    DeviceRecord *record = search_for(device.mac, 3);
    ASSERT_NE(record, nullptr);
    strcpy(record->current_password, "abcdefgh and more");
    ProgressLog progress;

    EXPECT_EQ(firmware_load(record, file.c_str(), log_progress, &progress), ERROR_SUCCESS);
    EXPECT_EQ(sim.output(device.mac.data(), ".image"), image);
}

}  // namespace
