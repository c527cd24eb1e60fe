// trnetcfg-cli firmware against simulated devices: an image file with the
// password from standard input, a raw file, one percentage a line, Ctrl-C
// mid-upload, and the refusals before anything is sent.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

const std::vector<std::string> FAST_SEARCH = {"--rounds", "3", "--listen", "200"};

std::vector<std::string> firmware_args(const SimMac &mac, const std::string &file,
                                       std::vector<std::string> more = {})
{
    std::vector<std::string> arguments = {"firmware", sim_mac_text(mac.data()), file};
    arguments.insert(arguments.end(), FAST_SEARCH.begin(), FAST_SEARCH.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

class CliFirmware : public ::testing::Test {
protected:
    Simulator sim;
    ScratchDir dir;
};

// The image of a protected 615 arrives whole, with the password read from
// standard input; progress runs from 0 to 100 in distinct steps, one a line,
// and the password shows nowhere.
TEST_F(CliFirmware, ImageWithPasswordFromStandardInput)
{
    SimDevice device = boot_device(2, 615, 1234, sim_mac(1));
    device.password = "Tajne7";
    sim.devices = {device};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "image.fw", 615, random_bytes(61000, 3), {}, &image);

    const CliResult result =
        run_cli(firmware_args(device.mac, file, {"--password-file", "-"}), "Tajne7\n");

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sim.output(device.mac.data(), ".image"), image);
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines.front(), "0%");
    EXPECT_EQ(lines[lines.size() - 2], "100%");
    EXPECT_EQ(lines.back(), "02-54-52-00-00-01: Program został załadowany");
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_LT(std::stoi(lines[i - 1]), std::stoi(lines[i])) << "line " << i;
    EXPECT_EQ((result.out + result.err).find("Tajne7"), std::string::npos);
}

TEST_F(CliFirmware, RawFileToASecondGenerationDevice)
{
    sim.devices = {option_device(sim_mac(2))};
    ASSERT_TRUE(sim.start());
    const std::vector<uint8_t> content = random_bytes(1000, 4);
    write_bytes(dir.path("raw.fw"), content);

    const CliResult result = run_cli(firmware_args(sim.devices[0].mac, dir.path("raw.fw")));

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sim.output(sim.devices[0].mac.data(), ".raw"), content);
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{"0%", "26%", "51%", "77%", "100%",
                                        "02-54-52-00-00-02: Program został załadowany"}));
}

// Ctrl-C while the blocks go: the upload stops before the next block with
// the code of a stopped operation, and the device sees no end marker.
TEST_F(CliFirmware, InterruptStopsBetweenTwoBlocks)
{
    sim.devices = {option_device(sim_mac(3))};
    ASSERT_TRUE(sim.start());
    const SimMac &mac = sim.devices[0].mac;
    write_bytes(dir.path("big.fw"), random_bytes(400 * 256, 5));

    CliProcess upload(firmware_args(mac, dir.path("big.fw")));
    const std::string line = upload.wait_for_line(
        [](const std::string &text) { return text == "5%"; }, 60000);
    ASSERT_EQ(line, "5%");
    upload.signal(SIGINT);
    const CliResult result = upload.finish();

    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("error 995"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("100%"), std::string::npos);
    EXPECT_FALSE(sim.has_output(mac.data(), ".raw"));
    const size_t blocks = sim.events("block", mac.data()).size();
    EXPECT_GE(blocks, 10u);  // "5%" is printed after block 18
    EXPECT_LT(blocks, 400u);
}

// Refusals and failures: the exit status tells which, and a refusal sends
// no block.
TEST_F(CliFirmware, RefusalsAndFailures)
{
    SimDevice locked = boot_device(2, 615, 1, sim_mac(4));
    locked.password = "zamek";
    sim.devices = {locked, option_device(sim_mac(5))};
    ASSERT_TRUE(sim.start());
    const std::string image = make_image_file(dir, "image.fw", 615, random_bytes(500, 6), {});
    write_password_file(dir.path("wrong.txt"), "zle\n");
    write_password_file(dir.path("300.txt"), std::string(300, 'p') + "\n");
    write_password_file(dir.path("cyrillic.txt"), "пароль12\n");
    write_password_file(dir.path("shared.txt"), "zamek\n");
    chmod(dir.path("shared.txt").c_str(), 0640);
    write_bytes(dir.path("empty.fw"), {});
    ASSERT_EQ(mkfifo(dir.path("fifo.fw").c_str(), 0600), 0);

    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } cases[] = {
        {"a protected device and no password", firmware_args(locked.mac, image), 2,
         "--password-file"},
        {"an unreadable password file",
         firmware_args(locked.mac, image, {"--password-file", dir.path("none")}), 2, "none"},
        {"a wrong password",
         firmware_args(locked.mac, image, {"--password-file", dir.path("wrong.txt")}), 1,
         "error 86: Nieprawidłowe hasło !"},
        // The firmware file is looked at before the search, and named.
        {"no such file", firmware_args(sim.devices[1].mac, dir.path("none.fw")), 2,
         dir.path("none.fw") + ": No such file"},
        {"a FIFO", firmware_args(sim.devices[1].mac, dir.path("fifo.fw")), 2,
         "fifo.fw: not a regular file"},
        {"a folder", firmware_args(sim.devices[1].mac, dir.path("")), 2, "not a regular file"},
        {"an empty file", firmware_args(sim.devices[1].mac, dir.path("empty.fw")), 2,
         "the file is empty"},
        {"a password file others may read",
         firmware_args(locked.mac, image, {"--password-file", dir.path("shared.txt")}), 2,
         "chmod 600"},
        // No device has a password this long; cut, it would be another.
        {"a password of 300 bytes",
         firmware_args(locked.mac, image, {"--password-file", dir.path("300.txt")}), 2,
         dir.path("300.txt") + ": a device keeps at most 255 bytes of password, and this one "
                               "has 300"},
        // Sent as "??????12", it would be another password.
        {"a character without a byte",
         firmware_args(locked.mac, image, {"--password-file", dir.path("cyrillic.txt")}), 2,
         dir.path("cyrillic.txt") + ": the password holds the character „п” (U+043F), which the "
                                    "code page of passwords has no byte for"},
        {"a device that does not answer", firmware_args(sim_mac(99), image), 1, "did not answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult result = run_cli(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Only the wrong password reached a device.
    EXPECT_FALSE(sim.events("block", locked.mac.data()).empty());
    EXPECT_TRUE(sim.events("block", sim.devices[1].mac.data()).empty());
}

// Two uploads to one device: the second finds it busy at once and sends no
// block; the first completes intact.
TEST_F(CliFirmware, ASecondUploadFindsTheDeviceBusy)
{
    sim.devices = {option_device(sim_mac(6))};
    // Each acknowledgement late: the first upload lasts seconds, well past
    // the second one's search on a loaded machine.
    sim.devices[0].faults = {{"delay_ms", 10}};
    ASSERT_TRUE(sim.start());
    const SimMac &mac = sim.devices[0].mac;
    const std::vector<uint8_t> content = random_bytes(400 * 256, 7);
    write_bytes(dir.path("big.fw"), content);
    write_bytes(dir.path("other.fw"), random_bytes(256, 8));

    CliProcess first(firmware_args(mac, dir.path("big.fw")));
    ASSERT_EQ(first.wait_for_line([](const std::string &text) { return text == "1%"; }, 60000),
              "1%");
    const CliResult second = run_cli(firmware_args(mac, dir.path("other.fw")));
    const CliResult done = first.finish();

    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("02-54-52-00-00-06: error 170: the device is busy"),
              std::string::npos)
        << second.err;
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(sim.output(mac.data(), ".raw"), content);
}

// A reader that goes away (| head -1) does not stop the upload: it runs to
// its end, and the failed write makes the status 1.
TEST_F(CliFirmware, ABrokenPipeFinishesTheUpload)
{
    sim.devices = {option_device(sim_mac(7))};
    ASSERT_TRUE(sim.start());
    const SimMac &mac = sim.devices[0].mac;
    const std::vector<uint8_t> content = random_bytes(100 * 256, 9);
    write_bytes(dir.path("raw.fw"), content);

    CliProcess upload(firmware_args(mac, dir.path("raw.fw")));
    ASSERT_EQ(upload.wait_for_line([](const std::string &) { return true; }, 60000), "0%");
    upload.close_output();
    const CliResult result = upload.finish();

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
    EXPECT_EQ(sim.output(mac.data(), ".raw"), content);
}

}  // namespace
