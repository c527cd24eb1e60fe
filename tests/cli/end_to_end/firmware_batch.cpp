// trnetcfg-cli firmware with several devices: three named, one of them
// protected with another password than the one given; the other two are
// loaded, the report says so device by device, and the exit status is 1.
// A MAC named twice is a usage error; a MAC the search did not find fails
// alone.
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

// batch_args appends these to each command it builds. The usage cases further down go without
// them, as those commands are expected to end before anything is sent.
const std::vector<std::string> FAST_SEARCH = {"--rounds", "2", "--listen", "200"};

// The order is fixed: subcommand, MACs as listed, image file, search options, then the caller's
// extras. MACs keep the order of the vector, which is what lets a test match report entries to
// devices by index.
std::vector<std::string> batch_args(const std::vector<SimMac> &macs, const std::string &file,
                                    std::vector<std::string> more = {})
{
    std::vector<std::string> arguments = {"firmware"};
    for (const SimMac &mac : macs)
        arguments.push_back(sim_mac_text(mac.data()));
    arguments.push_back(file);
    arguments.insert(arguments.end(), FAST_SEARCH.begin(), FAST_SEARCH.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Tests pick devices by index: 0 and 2 are open, 1 is the protected one. Reordering the list in
// SetUp changes what every test here means.
class CliFirmwareBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimDevice locked = boot_device(2, 615, 12, sim_mac(0x42));
        // Differs from the "tajne" in the password file, so a run given that file is refused here.
        // It has to be set before the list below is built, because the list takes a copy of the
        // device.
        locked.password = "inne";
        sim.devices = {boot_device(2, 615, 11, sim_mac(0x41)), locked,
                       boot_device(1, 615, 13, sim_mac(0x43))};
        ASSERT_TRUE(sim.start());
        // The member image is the reference that the simulator's ".image" output is compared with
        // after a load.
        file = make_image_file(dir, "615.fw", 615, random_bytes(60000, 21), {}, &image);
        write_bytes(dir.path("password.txt"), {'t', 'a', 'j', 'n', 'e', '\n'});
        chmod(dir.path("password.txt").c_str(), 0600);
    }
    std::vector<SimMac> macs() const
    {
        return {sim.devices[0].mac, sim.devices[1].mac, sim.devices[2].mac};
    }

    Simulator sim;
    ScratchDir dir;
    std::string file;
    std::vector<uint8_t> image;
};

TEST_F(CliFirmwareBatch, TwoLoadedOneRefusedReportedEach)
{
    const CliResult result =
        run_cli(batch_args(macs(), file, {"--password-file", dir.path("password.txt")}));

    EXPECT_EQ(result.status, 1) << result.err;
    for (int loaded : {0, 2})
        EXPECT_EQ(sim.output(sim.devices[loaded].mac.data(), ".image"), image);
    // Index 1 refused the password, so the simulator must have recorded no finished image for it.
    EXPECT_TRUE(sim.events("image", sim.devices[1].mac.data()).empty());
    // Not a terminal: a line per device as it ends, then the report.
    const std::string first = sim_mac_text(sim.devices[0].mac.data());
    const std::string refused = sim_mac_text(sim.devices[1].mac.data());
    // The line break directly after "loaded" ties this to the progress line. The report's row has
    // two spaces after the MAC instead of a colon, so neither search can match the other's text.
    EXPECT_NE(result.out.find(first + ": loaded\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(refused + ": error 86: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(first + "  loaded        0  Program został załadowany ("),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(refused + "  failed       86  Nieprawidłowe hasło !"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("loaded 2 of 3\n"), std::string::npos) << result.out;
    // The password that was given must not turn up in the output, not even for the device that
    // refused it.
    EXPECT_EQ(result.out.find("tajne"), std::string::npos);
}

TEST_F(CliFirmwareBatch, JsonHasAnEntryPerDeviceAndAMissingOneFailsAlone)
{
    std::vector<SimMac> named = macs();
    // Leaves 0x41 and 0x43, so named[1] is now sim.devices[2], and the MAC added next becomes
    // named[2].
    named.erase(named.begin() + 1);  // the protected one: no password needed
    named.push_back(sim_mac(0x49));  // answers nothing
    const CliResult result = run_cli(batch_args(named, file, {"--json", "--parallel", "2"}));

    EXPECT_EQ(result.status, 1) << result.err;
    // Skips whatever is printed ahead of the report's opening brace. Without that brace find gives
    // npos and substr throws, which fails the test.
    const json report = json::parse(result.out.substr(result.out.find("{\n")));
    ASSERT_EQ(report.at("devices").size(), 3u);
    EXPECT_EQ(report.at("loaded"), 2);
    EXPECT_EQ(report.at("total"), 3);
    const char *outcomes[] = {"loaded", "loaded", "not_found"};
    // Entries must follow the order of the command line, even with two uploads running side by
    // side.
    for (size_t i = 0; i < 3; ++i) {
        const json &entry = report.at("devices").at(i);
        EXPECT_EQ(entry.at("mac"), sim_mac_text(named[i].data()));
        EXPECT_EQ(entry.at("outcome"), outcomes[i]);
        // The two loaded devices carry 0; the one that was not found carries 1460.
        EXPECT_EQ(entry.at("error"), i < 2 ? 0 : 1460);
        EXPECT_GE(entry.at("seconds").get<double>(), 0.0);
    }
    EXPECT_EQ(sim.output(named[1].data(), ".image"), image);
}

TEST_F(CliFirmwareBatch, UsageErrorsSendNothing)
{
    const std::string mac = sim_mac_text(sim.devices[0].mac.data());
    // The second case spells the first device's MAC with colons: 02-54-52-00-00-41 and
    // 02:54:52:00:00:41 count as one, so duplicates are judged by address and not by spelling. The
    // --parallel cases try a value too high, 33, and one too low, 0.
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        const char *says;
    } cases[] = {
        {"a MAC named twice", {"firmware", mac, mac, file}, "named twice"},
        {"the same MAC written otherwise",
         {"firmware", mac, "02:54:52:00:00:41", file},
         "named twice"},
        {"not a MAC", {"firmware", mac, "02-54", file}, "not a MAC address"},
        {"too many at once", {"firmware", mac, file, "--parallel", "33"}, "--parallel"},
        {"none at once", {"firmware", mac, file, "--parallel", "0"}, "--parallel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult result = run_cli(c.arguments);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // One simulator serves all the cases, so a single packet received during any of them shows up
    // here.
    EXPECT_TRUE(sim.events("recv").empty());
}

// Ctrl-C while the uploads go: every one stops after its current block with
// 995, and no device gets a closing block.
TEST(CliFirmwareBatchInterrupt, StopsEveryUpload)
{
    Simulator sim;
    ScratchDir dir;
    std::vector<SimMac> macs;
    for (uint32_t i = 0; i < 2; ++i) {
        SimDevice slow = boot_device(2, 615, 20 + i, sim_mac(0x50 + i));
        // At 5 ms a block, 481 blocks take about 2405 ms, which leaves time for the signal to land
        // in the middle of the upload.
        slow.faults = {{"delay_ms", 5}};  // 481 blocks: over two seconds
        sim.devices.push_back(slow);
        macs.push_back(slow.mac);
    }
    // Another model: it fails at once, before any block, and its line says
    // that the uploads have begun.
    sim.devices.push_back(boot_device(2, 616, 22, sim_mac(0x52)));
    macs.push_back(sim.devices.back().mac);
    ASSERT_TRUE(sim.start());
    const std::string file = make_image_file(dir, "615.fw", 615, random_bytes(60000, 22), {});

    CliProcess upload(batch_args(macs, file));
    const std::string other = sim_mac_text(macs[2].data()) + ": error 13: ";
    // rfind with position 0 can match only at the start of the line. The signal has to wait for
    // this line: sent earlier, it could arrive before any upload has begun and the test would
    // check something else.
    const std::string line = upload.wait_for_line(
        [&](const std::string &text) { return text.rfind(other, 0) == 0; }, 60000);
    ASSERT_FALSE(line.empty());
    upload.signal(SIGINT);
    const CliResult result = upload.finish();

    EXPECT_EQ(result.status, 1) << result.err;
    // Only the two slow devices; the third had already ended with error 13 and so has no "stopped"
    // row to look for.
    for (size_t i = 0; i < 2; ++i) {
        const std::string mac = sim_mac_text(macs[i].data());
        EXPECT_NE(result.out.find(mac + "  stopped     995  "), std::string::npos) << result.out;
        EXPECT_TRUE(sim.events("image", macs[i].data()).empty());
        // A full upload is 481 blocks, so fewer than 480 shows that it was cut short and did not
        // merely miss its last block.
        EXPECT_LT(sim.events("block", macs[i].data()).size(), 480u);
    }
    EXPECT_NE(result.out.find("loaded 0 of 3\n"), std::string::npos) << result.out;
}

}  // namespace
