// trnetcfg-cli address against simulated devices that all came with the
// same address: static addresses in the order named, every other setting
// as it was; a set that cannot hold sends nothing and names the address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class CliAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three as delivered, and a fourth already numbered, not renumbered.
        for (uint32_t number = 1; number <= 3; ++number) {
            SimDevice device = number == 2 ? option_device(sim_mac(number))
                                           : boot_device(2, 615, number, sim_mac(number));
            device.ip = {192, 168, 1, 100};
            device.mask = {255, 255, 255, 0};
            device.address_mode = 2;
            device.name = "Nowy " + std::to_string(number);
            device.settings[0] = 2;
            device.settings[2] = 7;
            device.settings[4] = 0x5A;  // carried, never named
            sims.push_back(device);
        }
        SimDevice numbered = boot_device(3, 500, 4, sim_mac(4));
        numbered.ip = {10, 0, 0, 40};
        sims.push_back(numbered);
        sim.devices = sims;
        ASSERT_TRUE(sim.start());
    }

    CliResult address(std::vector<std::string> options, uint32_t devices = 3)
    {
        std::vector<std::string> arguments = {"address"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (uint32_t number = 1; number <= devices; ++number)
            arguments.push_back(sim_mac_text(sim_mac(number).data()));
        return run_cli(with_fast_search(arguments));
    }

    bool nothing_sent()
    {
        for (const json &event : sim.events("recv"))
            if (event.value("kind", "") == "settings")
                return false;
        return true;
    }

    json searched()
    {
        const CliResult result = run_cli(with_fast_search({"search", "--json"}));
        EXPECT_EQ(result.status, 0) << result.err;
        json devices = json::object();
        for (const json &device : json::parse(result.out))
            devices[device.value("mac", "")] = device;
        return devices;
    }

    std::vector<SimDevice> sims;
    Simulator sim;
};

TEST_F(CliAddress, ThreeDevicesInTheOrderNamed)
{
    const json before = searched();
    const CliResult result = address({"--first", "10.0.0.10", "--mask", "255.255.255.0",
                                      "--gateway", "10.0.0.1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1),
              "3 entries: 3 changed, 0 unchanged, 0 refused, 0 failed\n");
    json after = searched();
    for (uint32_t number = 1; number <= 3; ++number) {
        const std::string mac = sim_mac_text(sim_mac(number).data());
        SCOPED_TRACE(mac);
        json &device = after[mac];
        EXPECT_EQ(device.value("ip", ""), "10.0.0." + std::to_string(9 + number));
        EXPECT_EQ(device.value("mask", ""), "255.255.255.0");
        EXPECT_EQ(device.value("gateway", ""), "10.0.0.1");
        EXPECT_EQ(device.value("address_mode", ""), "static");
        // Everything else as it was, the settings block byte for byte.
        for (const char *key : {"ip", "mask", "gateway", "address_mode", "remarks"})
            device.erase(key);
        json was = before[mac];
        for (const char *key : {"ip", "mask", "gateway", "address_mode", "remarks"})
            was.erase(key);
        EXPECT_EQ(device, was);
    }
    // A second run finds every address in place and sends nothing more.
    const size_t sent = sim.events("settings").size();
    const CliResult again = address({"--first", "10.0.0.10", "--mask", "255.255.255.0",
                                     "--gateway", "10.0.0.1"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("0 changed, 3 unchanged"), std::string::npos) << again.out;
    EXPECT_EQ(sim.events("settings").size(), sent);
}

// A set that cannot hold is refused whole before anything is sent, each
// offending address named.
TEST_F(CliAddress, SetsThatCannotHoldSendNothing)
{
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> named;
    } cases[] = {
        // The third address is the fourth device's, which is not renumbered.
        {{"--first", "10.0.0.38", "--mask", "255.255.255.0"},
         {"10.0.0.40 is already used by 02-54-52-00-00-04, which is not renumbered"}},
        {{"--first", "10.0.0.254", "--mask", "255.255.255.0"},
         {"10.0.0.255 is the broadcast address of 10.0.0.0/24",
          "10.0.1.0 lies past the subnet 10.0.0.0/24"}},
        {{"--first", "10.0.0.10", "--mask", "255.255.255.252"},
         {"10.0.0.11 is the broadcast address of 10.0.0.8/30",
          "10.0.0.12 lies past the subnet 10.0.0.8/30"}},
        {{"--first", "10.0.0.0", "--mask", "255.255.255.0"},
         {"10.0.0.0 is the network address of 10.0.0.0/24"}},
        // Without a mask each keeps its own (here /24).
        {{"--first", "192.168.1.250", "--step", "3"},
         {"192.168.2.0 lies past the subnet 192.168.1.0/24"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[1]);
        const CliResult result = address(c.options);
        EXPECT_EQ(result.status, 2) << result.err;
        for (const std::string &line : c.named)
            EXPECT_NE(result.err.find(line + "\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nothing was sent"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const CliResult usage = address({"--first", "10.0.0.300"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--first: \"10.0.0.300\" is no address A.B.C.D"), std::string::npos)
        << usage.err;
    const std::string first = sim_mac_text(sim_mac(1).data());
    const CliResult twice = run_cli(with_fast_search({"address", "--first", "10.0.0.10", first,
                                                      sim_mac_text(sim_mac(2).data()), first}));
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, first + " is named twice\n");
    // A device that did not answer leaves a gap: nothing is sent to the others.
    const CliResult missing = run_cli(with_fast_search(
        {"address", "--first", "10.0.0.10", first, sim_mac_text(sim_mac(99).data())}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("02-54-52-00-00-63: the device did not answer the search; nothing "
                               "was sent"),
              std::string::npos)
        << missing.err;
    EXPECT_TRUE(nothing_sent());
}

TEST_F(CliAddress, DryRunSaysWhatWouldChange)
{
    const CliResult result = address({"--first", "10.0.0.20", "--dry-run"}, 2);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "02-54-52-00-00-01: would change:\n"
                          "  address_mode: dhcp → static\n"
                          "  ip: 192.168.1.100 → 10.0.0.20\n"
                          "02-54-52-00-00-02: would change:\n"
                          "  address_mode: dhcp → static\n"
                          "  ip: 192.168.1.100 → 10.0.0.21\n"
                          "2 entries: 2 would change, 0 unchanged, 0 refused, 0 failed\n");
    EXPECT_TRUE(nothing_sent());
}

}  // namespace
