// The firmware upload against a stand-in device on loopback: the exact bytes
// of every block, the progress calls, the retries, the answers a device may
// give, and the files that must be refused before anything is sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "comm/firmware.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/loopback_peer.h"

namespace {

const uint8_t DEVICE_MAC[6] = {0x02, 0x54, 0x52, 0x61, 0x50, 0x07};
const char LONG_PASSWORD[] = "secret-long-password";

struct ProgressLog {
    std::vector<unsigned> calls;
    size_t stop_on_call = SIZE_MAX;  // index of the call that returns stop_code
    int stop_code = 0;
};

int log_progress(void *context, unsigned percent)
{
    auto *log = static_cast<ProgressLog *>(context);
    log->calls.push_back(percent);
    return log->calls.size() - 1 == log->stop_on_call ? log->stop_code : 0;
}

DeviceRecord make_device(int model, int generation, int frame_version)
{
    DeviceRecord record{};
    record.port = generation == GENERATION_BOOT ? BOOT_PORT : OPTION_PORT;
    record.generation = generation;
    record.model = model;
    record.frame_version = frame_version;
    memcpy(record.mac, DEVICE_MAC, 6);
    memcpy(record.boot_frame + 28, DEVICE_MAC, 6);
    strcpy(record.current_password, LONG_PASSWORD);
    return record;
}

// The block frame as the devices' loader expects it, built field by field.
std::vector<uint8_t> expected_block_frame(const DeviceRecord &record, uint32_t transaction,
                                          unsigned position, const uint8_t *data)
{
    std::vector<uint8_t> frame(300, 0);
    frame[0] = 1;
    frame[1] = 1;
    frame[2] = 6;
    for (int i = 0; i < 4; ++i)
        frame[4 + i] = static_cast<uint8_t>(transaction >> (8 * i));
    memcpy(&frame[28], DEVICE_MAC, 6);
    memcpy(&frame[108], data, 128);
    memcpy(&frame[236], "trip", 4);
    frame[240] = static_cast<uint8_t>(record.frame_version);
    frame[241] = 2;
    frame[242] = 10;
    const int password_at = record.frame_version == 1 ? 243 : record.frame_version == 2 ? 44 : -1;
    if (password_at >= 0) {
        const size_t n = std::min<size_t>(strlen(record.current_password), 8);
        memcpy(&frame[password_at], record.current_password, n);
        frame[password_at + 8] = static_cast<uint8_t>(position >> 8);
        frame[password_at + 9] = static_cast<uint8_t>(position);
    }
    return frame;
}

std::vector<uint8_t> expected_raw_message(const DeviceRecord &record, uint32_t transaction,
                                          uint32_t position, uint32_t count, uint32_t total,
                                          const uint8_t *data)
{
    std::vector<uint8_t> message = {203, static_cast<uint8_t>(transaction),
                                    static_cast<uint8_t>(transaction >> 8),
                                    static_cast<uint8_t>(transaction >> 16)};
    message.insert(message.end(), {0, 1, 0, 10, 0, 3, 0, 1});
    message.insert(message.end(), DEVICE_MAC, DEVICE_MAC + 6);
    if (record.password_protected) {
        const size_t n = strlen(record.current_password);
        message.insert(message.end(), {0, 207, 0, static_cast<uint8_t>(n + 2), 2, 0});
        message.insert(message.end(), record.current_password, record.current_password + n);
    }
    const uint32_t length = count + 12;
    message.insert(message.end(),
                   {0, 220, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    for (uint32_t value : {position, count, total})
        for (int shift = 24; shift >= 0; shift -= 8)
            message.push_back(static_cast<uint8_t>(value >> shift));
    message.insert(message.end(), data, data + count);
    return message;
}

std::vector<uint8_t> closing_block()
{
    std::vector<uint8_t> block(128, 0xFF);
    memcpy(block.data(), FIRMWARE_CLOSING_SIGNATURE, 15);
    return block;
}

class FirmwareFrames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open("127.0.0.1"), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    ScratchDir dir;
};

// A shuffled file with overlapping and empty records and gaps that no record
// covers (the checksum takes them as 0xFF); its last record ends exactly at
// 61440. Every frame must match byte for byte and the blocks must add up to
// the image the maker built.
class ImageUpload : public FirmwareFrames, public ::testing::WithParamInterface<int> {};

TEST_P(ImageUpload, SendsTheImageThenTheClosingBlock)
{
    std::vector<uint8_t> image;
    const std::string file = make_image_file(
        dir, "image.fw", 616, random_bytes(20000, 1),
        {"--record-size", "512", "--shuffle", "3", "--decoys", "--skip-blank"}, &image);
    const DeviceRecord device = make_device(616, GENERATION_BOOT, GetParam());
    LoopbackPeer peer(accept_all);
    ProgressLog progress;
    const uint32_t first = transaction_counter + 1;

    ASSERT_EQ(firmware_load(&device, file.c_str(), log_progress, &progress), ERROR_SUCCESS);

    const std::vector<PeerRequest> requests = peer.requests();
    ASSERT_EQ(requests.size(), 481u);
    const std::vector<uint8_t> closing = closing_block();
    for (unsigned k = 0; k < 481; ++k) {
        const uint8_t *data = k < 480 ? &image[128 * k] : closing.data();
        EXPECT_EQ(requests[k].port, 68);
        ASSERT_EQ(requests[k].bytes, expected_block_frame(device, first + k, 128 * k, data))
            << "block " << k;
    }
    EXPECT_EQ(transaction_counter, first + 480);

    // 0 before, the share sent before each block, 100 after the last.
    ASSERT_EQ(progress.calls.size(), 482u);
    EXPECT_EQ(std::vector<unsigned>(progress.calls.begin(), progress.calls.begin() + 6),
              (std::vector<unsigned>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(progress.calls[240], 50u);   // after block 239: 497.9 per mille
    EXPECT_EQ(progress.calls[480], 100u);  // after block 479: 997.9 per mille
    EXPECT_EQ(progress.calls[481], 100u);
    for (size_t i = 1; i < progress.calls.size(); ++i)
        EXPECT_LE(progress.calls[i - 1], progress.calls[i]);
}

INSTANTIATE_TEST_SUITE_P(FrameVersions, ImageUpload, ::testing::Values(1, 2));

// A frame version with no settled place for password and position gets a
// frame with the common fields only, and its reply has no status byte.
TEST_F(FirmwareFrames, BlockOfFrameVersion3CarriesOnlyTheCommonFields)
{
    const DeviceRecord device = make_device(615, GENERATION_BOOT, 3);
    LoopbackPeer peer([](const PeerRequest &request, size_t) {
        return std::optional(boot_reply(request.bytes, 243, 1));
    });
    const std::vector<uint8_t> block = random_bytes(128, 2);
    const uint32_t transaction = transaction_counter + 1;
    EXPECT_EQ(firmware_send_image_block(&device, 256, block.data()), ERROR_SUCCESS);
    const std::vector<PeerRequest> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, expected_block_frame(device, transaction, 256, block.data()));
}

struct RawCase {
    const char *name;
    size_t size;
    int generation;
    int protect;
    std::vector<unsigned> progress;
};

class RawUpload : public FirmwareFrames, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawUpload, SendsTheFileThenTheEndMarker)
{
    const RawCase &c = GetParam();
    const std::vector<uint8_t> data = random_bytes(c.size, 4);
    write_bytes(dir.path("raw.fw"), data);
    DeviceRecord device = make_device(842, c.generation, c.generation == GENERATION_BOOT ? 2 : 0);
    device.password_protected = c.protect;
    LoopbackPeer peer(accept_all);
    ProgressLog progress;
    const uint32_t first = transaction_counter + 1;

    ASSERT_EQ(firmware_load(&device, dir.path("raw.fw").c_str(), log_progress, &progress),
              ERROR_SUCCESS);

    const std::vector<PeerRequest> requests = peer.requests();
    const size_t blocks = (c.size + 255) / 256;
    ASSERT_EQ(requests.size(), blocks + 1);
    for (size_t k = 0; k < blocks; ++k) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(256, c.size - 256 * k));
        EXPECT_EQ(requests[k].port, 546);
        EXPECT_EQ(requests[k].bytes,
                  expected_raw_message(device, first + k, 256 * k, count, c.size, &data[256 * k]))
            << "block " << k;
    }
    EXPECT_EQ(requests[blocks].bytes,
              expected_raw_message(device, first + blocks, 0, 0, 0, nullptr));
    EXPECT_EQ(progress.calls, c.progress);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RawUpload,
    ::testing::Values(RawCase{"OneByte", 1, GENERATION_OPTION, 0, {0, 0, 100}},
                      // Not protected: the password the record holds stays off the wire.
                      RawCase{"TwoBlocks", 512, GENERATION_OPTION, 0, {0, 0, 50, 100}},
                      RawCase{
                          "ProtectedWithShortTail", 700, GENERATION_OPTION, 1, {0, 0, 37, 73, 100}},
                      // The path goes by model: a first-generation device of another model
                      // is loaded through option messages as well.
                      RawCase{"FirstGenerationDevice", 300, GENERATION_BOOT, 0, {0, 0, 85, 100}}),
    [](const ::testing::TestParamInfo<RawCase> &info) { return std::string(info.param.name); });

// The first and the last progress call cannot stop the upload; any call in
// between stops it at once, with no further block, closing block or end marker.
TEST_F(FirmwareFrames, ProgressCallbackStopsTheUpload)
{
    const std::string image_file = make_image_file(dir, "image.fw", 615, random_bytes(1000, 5), {});
    write_bytes(dir.path("raw.fw"), random_bytes(512, 6));
    struct Case {
        int model;
        size_t stop_on_call;
        int expected;
        size_t requests;
    } cases[] = {
        {615, 0, ERROR_SUCCESS, 481},         {615, 1, ERROR_OPERATION_ABORTED, 1},
        {615, 3, ERROR_OPERATION_ABORTED, 3}, {615, 481, ERROR_SUCCESS, 481},
        {842, 0, ERROR_SUCCESS, 3},           {842, 1, ERROR_OPERATION_ABORTED, 1},
        {842, 2, ERROR_OPERATION_ABORTED, 2}, {842, 3, ERROR_SUCCESS, 3},
    };
    for (const Case &c : cases) {
        const DeviceRecord device = make_device(c.model, GENERATION_BOOT, 2);
        LoopbackPeer peer(accept_all);
        ProgressLog progress;
        progress.stop_on_call = c.stop_on_call;
        progress.stop_code = ERROR_OPERATION_ABORTED;
        const std::string file = c.model == 615 ? image_file : dir.path("raw.fw");
        EXPECT_EQ(firmware_load(&device, file.c_str(), log_progress, &progress), c.expected)
            << "model " << c.model << ", stop on call " << c.stop_on_call;
        EXPECT_EQ(peer.requests().size(), c.requests)
            << "model " << c.model << ", stop on call " << c.stop_on_call;
    }
}

// What the device's answer to one block means.
TEST_F(FirmwareFrames, AnswersToABlock)
{
    using Answer = std::vector<uint8_t> (*)(const std::vector<uint8_t> &request);
    struct Case {
        const char *name;
        int model;
        int frame_version;
        Answer answer;
        int expected;
    } cases[] = {
        {"v1 refused", 615, 1, [](const std::vector<uint8_t> &r) { return boot_reply(r, 243, 1); },
         ERROR_INVALID_PASSWORD},
        {"v2 refused", 615, 2, [](const std::vector<uint8_t> &r) { return boot_reply(r, 44, 1); },
         ERROR_INVALID_PASSWORD},
        // Only 1 means a refused password; any other status is a delivered block.
        {"v1 status 2", 615, 1, [](const std::vector<uint8_t> &r) { return boot_reply(r, 243, 2); },
         ERROR_SUCCESS},
        {"v2 status 255", 615, 2,
         [](const std::vector<uint8_t> &r) { return boot_reply(r, 44, 255); }, ERROR_SUCCESS},
        {"raw status 100", 842, 0, [](const std::vector<uint8_t> &r) { return option_ack(r, 100); },
         ERROR_INVALID_PASSWORD},
        {"raw status 5", 842, 0, [](const std::vector<uint8_t> &r) { return option_ack(r, 5); },
         ERROR_INVALID_DATA},
        {"raw no options", 842, 0,
         [](const std::vector<uint8_t> &r) {
             std::vector<uint8_t> ack = option_ack(r, 0);
             ack.resize(4);
             return ack;
         },
         ERROR_INVALID_DATA},
        {"raw status second", 842, 0,
         [](const std::vector<uint8_t> &r) {
             std::vector<uint8_t> ack(r.begin(), r.begin() + 18);  // header and client id
             ack[0] = 204;
             ack.insert(ack.end(), {0, 13, 0, 2, 0, 0});
             return ack;
         },
         ERROR_INVALID_DATA},
        {"raw short status", 842, 0,
         [](const std::vector<uint8_t> &r) {
             std::vector<uint8_t> ack = option_ack(r, 0);
             ack[7] = 1;
             ack.pop_back();
             return ack;
         },
         ERROR_INVALID_DATA},
    };
    const std::vector<uint8_t> block = random_bytes(128, 7);
    for (const Case &c : cases) {
        const Answer answer = c.answer;
        LoopbackPeer peer([answer](const PeerRequest &request, size_t) {
            return std::optional(answer(request.bytes));
        });
        const DeviceRecord device = make_device(
            c.model, c.frame_version == 0 ? GENERATION_OPTION : GENERATION_BOOT, c.frame_version);
        const int result = c.model == 842
                               ? firmware_send_raw_block(&device, 0, 128, 128, block.data())
                               : firmware_send_image_block(&device, 0, block.data());
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(peer.requests().size(), 1u) << c.name;
    }
}

// Unanswered attempts are repeated with a fresh transaction id each; the
// fourth may still succeed, and after four the block gives up.
TEST_F(FirmwareFrames, UnansweredBlockIsTriedFourTimes)
{
    const std::vector<uint8_t> block = random_bytes(128, 8);
    {
        const DeviceRecord device = make_device(842, GENERATION_OPTION, 0);
        LoopbackPeer peer([](const PeerRequest &request, size_t index) {
            return index < 3 ? std::nullopt : accept_all(request, index);
        });
        const uint32_t first = transaction_counter + 1;
        EXPECT_EQ(firmware_send_raw_block(&device, 0, 1, 1, block.data()), ERROR_SUCCESS);
        const std::vector<PeerRequest> requests = peer.requests();
        ASSERT_EQ(requests.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(requests[i].bytes,
                      expected_raw_message(device, first + i, 0, 1, 1, block.data()));
    }
    {
        const DeviceRecord device = make_device(615, GENERATION_BOOT, 1);
        LoopbackPeer peer(
            [](const PeerRequest &, size_t) { return std::optional<std::vector<uint8_t>>(); });
        const uint32_t first = transaction_counter + 1;
        EXPECT_EQ(firmware_send_image_block(&device, 128, block.data()), ERROR_TIMEOUT);
        const std::vector<PeerRequest> requests = peer.requests();
        ASSERT_EQ(requests.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(requests[i].bytes,
                      expected_block_frame(device, first + i, 128, block.data()));
    }
}

// Files that cannot be loaded give their code before anything is sent and
// before the first progress call.
TEST_F(FirmwareFrames, RefusedFilesSendNothing)
{
    const std::vector<uint8_t> program = random_bytes(4000, 9);
    struct Case {
        std::string name;
        int model;
        std::string path;
        int expected;
    };
    std::vector<Case> cases;
    for (const char *kind : {"wrong-model", "no-trailer1", "no-trailer2", "no-trailer3",
                             "bad-checksum", "past-end", "odd-length", "no-end", "truncated"})
        cases.push_back(
            {kind, 615,
             make_image_file(dir, std::string(kind) + ".fw", 615, program, {"--break", kind}),
             ERROR_INVALID_DATA});
    // A file for the other model; an image whose first record ends the list
    // (all 0xFF: the model word is wrong first); a record header cut short.
    cases.push_back(
        {"other model", 615, make_image_file(dir, "616.fw", 616, program, {}), ERROR_INVALID_DATA});
    write_bytes(dir.path("end-only.fw"), {0, 0, 0, 0, 0x12, 0x34});
    cases.push_back({"end record first", 616, dir.path("end-only.fw"), ERROR_INVALID_DATA});
    write_bytes(dir.path("three.fw"), {0, 0, 0});
    cases.push_back({"three bytes", 616, dir.path("three.fw"), ERROR_INVALID_DATA});
    write_bytes(dir.path("empty.fw"), {});
    cases.push_back({"empty image file", 615, dir.path("empty.fw"), ERROR_INVALID_DATA});
    cases.push_back({"empty raw file", 842, dir.path("empty.fw"), ERROR_INVALID_DATA});
    cases.push_back({"missing", 615, dir.path("missing.fw"), ERROR_FILE_NOT_FOUND});
    cases.push_back({"missing raw", 842, dir.path("missing.fw"), ERROR_FILE_NOT_FOUND});
    // No regular file is firmware: a directory has a size, a FIFO none, and
    // neither holds a program; nor does a file past the limit.
    cases.push_back({"directory", 842, dir.path(""), ERROR_INVALID_DATA});
    ASSERT_EQ(mkfifo(dir.path("fifo.fw").c_str(), 0600), 0);
    cases.push_back({"fifo", 842, dir.path("fifo.fw"), ERROR_INVALID_DATA});
    cases.push_back({"proc file", 842, "/proc/self/status", ERROR_INVALID_DATA});
    write_bytes(dir.path("huge.fw"), std::vector<uint8_t>(FIRMWARE_FILE_LIMIT + 1, 0x5A));
    cases.push_back({"past the limit", 842, dir.path("huge.fw"), ERROR_INVALID_DATA});

    LoopbackPeer peer(accept_all);
    for (const Case &c : cases) {
        const DeviceRecord device = make_device(c.model, GENERATION_BOOT, 1);
        ProgressLog progress;
        EXPECT_EQ(firmware_load(&device, c.path.c_str(), log_progress, &progress), c.expected)
            << c.name;
        EXPECT_TRUE(progress.calls.empty()) << c.name;
    }
    EXPECT_TRUE(peer.requests_after_quiet().empty());
}

// A read that comes short with no error from the system (a sysfs file claims
// a page but holds a line) must not pass for success.
TEST_F(FirmwareFrames, ShortReadWithoutSystemError)
{
    const char *path = "/sys/devices/system/cpu/online";
    struct stat status;
    if (stat(path, &status) != 0 || status.st_size <= 16)
        GTEST_SKIP() << path << " does not claim more than it holds here";
    const DeviceRecord device = make_device(842, GENERATION_OPTION, 0);
    ProgressLog progress;
    EXPECT_EQ(firmware_load(&device, path, log_progress, &progress), ERROR_HANDLE_EOF);
    EXPECT_TRUE(progress.calls.empty());
}

}  // namespace
