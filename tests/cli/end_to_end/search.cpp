// trnetcfg-cli search against a mixed simulated population: the JSON of
// every device compared field by field with what the simulator plays, the
// order of first replies, and the table with texts from the devices made
// harmless for a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/cli_runner.h"
#include "support/laptop_network.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

std::string dotted(const SimAddress &address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2],
                  address[3]);
    return text;
}

std::string hex(const std::string &bytes)
{
    std::string text;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string hex(const uint8_t *bytes, size_t count)
{
    return hex(std::string(reinterpret_cast<const char *>(bytes), count));
}

// What the search must report for a simulated device, worked out from the
// population rather than from the tool's decoders.
json expected_json(const SimDevice &device, const std::vector<std::string> &remarks)
{
    const bool boot = device.generation == 1;
    char model_name[16];
    std::snprintf(model_name, sizeof model_name, "TR-%3u", device.model);
    const std::string name = boot && device.frame_version == 1 ? "" : device.name;
    std::array<uint8_t, 79> settings = device.settings;
    if (boot && device.frame_version == 1)
        std::fill(settings.begin() + 29, settings.end(), 0);  // the frame carries 29 bytes
    json address_mode = device.address_mode;
    if (device.address_mode <= 2)
        address_mode = std::vector<std::string>{"static", "bootp", "dhcp"}[device.address_mode];
    return {{"mac", sim_mac_text(device.mac.data())},
            {"generation", device.generation},
            {"frame_version", boot ? json(device.frame_version) : json(nullptr)},
            {"model", boot ? json(device.model) : json(nullptr)},
            {"model_name", boot ? model_name : device.model_name.value_or(model_name)},
            {"serial", boot ? json(device.serial) : json(nullptr)},
            {"serial_text",
             boot ? std::to_string(device.serial)
                  : device.serial_text.value_or(std::to_string(device.serial))},
            {"name", name},
            {"name_hex", hex(name)},
            {"firmware", device.firmware},
            {"ip", dotted(device.ip)},
            {"mask", dotted(device.mask)},
            {"gateway", dotted(device.gateway)},
            {"restrict_ip", dotted(device.restrict_ip)},
            {"address_mode", address_mode},
            {"ethernet_mode", boot ? device.ethernet_mode : 0},
            {"password_protected", !device.password.empty()},
            {"settings_hex", boot ? json(hex(settings.data(), settings.size())) : json(nullptr)},
            // The private network's one interface that can broadcast.
            {"interface", "v0"},
            {"remarks", remarks}};
}

class CliSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimDevice v1 = boot_device(1, 615, 4321, sim_mac(1));
        v1.firmware = "1.5.1b3";
        v1.ip = {192, 168, 1, 20};
        v1.mask = {255, 255, 255, 0};
        v1.ethernet_mode = 7;
        v1.password = "tajne";
        for (size_t i = 0; i < v1.settings.size(); ++i)
            v1.settings[i] = static_cast<uint8_t>(i + 1);
        // Misses the first round: found after the others, so it is listed last.
        v1.faults = {{"miss_probes", {1}}};

        SimDevice v2 = boot_device(2, 616, 7, sim_mac(2));
        v2.name = "Hala 3";
        v2.address_mode = 7;  // a mode this program does not know: shown as the number
        v2.gateway = {10, 0, 0, 1};
        v2.restrict_ip = {10, 0, 0, 9};
        v2.settings[0] = 2;
        v2.settings[7] = 192;

        SimDevice v3 = boot_device(3, 615, 65536 + 5, sim_mac(3));
        v3.name = "sixteen-bytes-ok";
        v3.address_mode = 2;

        SimDevice option = option_device(sim_mac(4));
        // Format characters and a line separator: the name would show
        // reversed ("gnp.exe" as "exe.png") and split its row.
        option.name = "Rozdzielnia \x1b[31mczerwona gnp\u202E.exe\u200B\u2028x";
        option.firmware = "4.0.0";
        option.model_name = "TR-900";
        option.serial_text = "SN-77";
        option.address_mode = 1;
        option.ip = {10, 0, 0, 7};
        option.password = "x";

        sim.devices = {v1, v2, v3, option};
        ASSERT_TRUE(sim.start());
    }

    Simulator sim;
};

TEST_F(CliSearch, JsonReportsEveryFieldInOrderOfFirstReply)
{
    const CliResult result = run_cli({"search", "--json", "--rounds", "2", "--listen", "300"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json devices = json::parse(result.out);
    ASSERT_TRUE(devices.is_array());
    const std::vector<const SimDevice *> order = {&sim.devices[1], &sim.devices[2],
                                                  &sim.devices[3], &sim.devices[0]};
    // The tool is 198.18.0.1/24 on v0.
    using Keys = std::vector<std::string>;
    const Keys remarks[] = {{},
                            {"no_address"},
                            {"other_subnet", "password_protected"},
                            {"other_subnet", "password_protected"}};
    ASSERT_EQ(devices.size(), order.size()) << result.out;
    for (size_t i = 0; i < order.size(); ++i) {
        const json expected = expected_json(*order[i], remarks[i]);
        SCOPED_TRACE(expected.at("mac").get<std::string>());
        // Field by field, so that a difference names its key; no key more or less.
        for (const auto &[key, value] : expected.items())
            EXPECT_EQ(devices[i].value(key, json("<missing>")), value) << key;
        for (const auto &[key, value] : devices[i].items())
            EXPECT_TRUE(expected.contains(key)) << "unexpected key " << key;
    }
}

// The JSON escapes the format characters and the separators (raw, U+2028
// ends a line of JavaScript); the name's bytes are as the device sent them.
TEST_F(CliSearch, JsonEscapesFormatCharacters)
{
    const CliResult result = run_cli({"search", "--json", "--rounds", "1", "--listen", "300"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char *raw : {"\u202E", "\u200B", "\u2028"})
        EXPECT_EQ(result.out.find(raw), std::string::npos) << "raw in the JSON: " << raw;
    EXPECT_NE(result.out.find("gnp\\u202e.exe\\u200b\\u2028x"), std::string::npos) << result.out;
}

// A write that fails is a failure: a full disk, a closed output.
TEST_F(CliSearch, FailedOutputIsStatusOne)
{
    const struct {
        const char *what;
        CliOutput output;
    } cases[] = {{"a full disk", {CliOutput::file, "/dev/full"}},
                 {"a closed output", {CliOutput::closed, ""}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool json_output : {false, true}) {
            std::vector<std::string> arguments = {"search", "--rounds", "1", "--listen", "300"};
            if (json_output)
                arguments.push_back("--json");
            const CliResult result = run_cli(arguments, "", c.output);
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
        }
    }
}

TEST_F(CliSearch, TableShowsTheListsColumnsAndNoControlCharacters)
{
    const CliResult result = run_cli({"search", "--rounds", "2", "--listen", "300"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "an escape reached the terminal";
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(result.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u) << result.out;
    EXPECT_EQ(lines[0].substr(0, 3), "typ");
    for (const char *header : {"nr", "nazwa", "firmware", "MAC", "IP"})
        EXPECT_NE(lines[0].find(header), std::string::npos) << header;
    // The columns line up: every row has its MAC where the header has "MAC".
    const size_t mac_column = lines[0].find("MAC");
    EXPECT_EQ(lines[1].substr(0, 6), "TR-616");
    EXPECT_EQ(lines[1].substr(mac_column, 17), "02-54-52-00-00-02");
    EXPECT_EQ(lines[3].substr(0, 6), "TR-900");
    EXPECT_NE(lines[3].find("SN-77"), std::string::npos);
    EXPECT_NE(lines[3].find("Rozdzielnia ?[31mczerwona gnp?.exe??x"), std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[4].substr(mac_column, 17), "02-54-52-00-00-01");
    EXPECT_NE(lines[4].find("1.5.1b3"), std::string::npos);
    EXPECT_NE(lines[4].find("192.168.1.20"), std::string::npos);
}

// Remarks need the whole list: a shared address marks each device that has it.
TEST(CliSearchRemarks, SharedAddressesAndWhereTheSearchLooked)
{
    const SecondCableAddress laptop;
    ASSERT_TRUE(laptop.added());
    Simulator sim;
    sim.devices = {boot_device(2, 615, 1, sim_mac(1)), boot_device(2, 615, 2, sim_mac(2)),
                   option_device(sim_mac(3)), boot_device(2, 615, 4, sim_mac(4)),
                   boot_device(2, 615, 5, sim_mac(5))};
    for (SimDevice &device : sim.devices) {
        device.ip = {198, 18, 0, 5};
        device.mask = {255, 255, 255, 0};
    }
    sim.devices[3].ip = {192, 168, 1, 6};
    sim.devices[4].ip = {172, 16, 0, 9};
    ASSERT_TRUE(sim.start());

    const CliResult result =
        run_cli({"search", "--json", "--verbose", "--rounds", "2", "--listen", "300"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json devices = json::parse(result.out);
    ASSERT_EQ(devices.size(), 5u);
    // Where the search looked, then the window's remarks of each device that
    // has any, in list order; every address of the interface is named.
    std::string remarks = "Szukano na: v0 (198.18.0.1/24, 192.168.1.5/24)\n";
    for (const json &device : devices) {
        const std::string ip = device.at("ip");
        json keys = json::array();
        if (ip == "198.18.0.5") {
            keys = {"duplicate_ip"};
            std::string others;
            for (const json &other : devices)
                if (other.at("ip") == ip && other.at("mac") != device.at("mac"))
                    others += (others.empty() ? "" : ", ") + other.at("mac").get<std::string>();
            remarks += device.at("mac").get<std::string>() + ": ten sam adres IP co " + others + "\n";
        } else if (ip == "172.16.0.9") {
            keys = {"other_subnet"};
            remarks += device.at("mac").get<std::string>() +
                       ": inna podsieć niż v0 (198.18.0.1/24, 192.168.1.5/24)\n";
        }
        EXPECT_EQ(device.at("remarks"), keys) << device.at("mac");
    }
    EXPECT_EQ(result.err, remarks);

    // Without --verbose nothing on standard error; the table as before.
    const CliResult quiet = run_cli({"search", "--rounds", "1", "--listen", "300"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// Nothing answers: an empty array and success, as the window shows an empty list.
TEST(CliSearchAlone, NoDeviceIsAnEmptyArray)
{
    const CliResult result = run_cli({"search", "--json", "--rounds", "1", "--listen", "100"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(json::parse(result.out), json::array());
}

TEST(CliSearchAlone, UsageErrorsEndWithStatusTwo)
{
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{}, {"search", "--rounds", "0"}, {"search", "--bogus"},
          {"firmware", "02-54-52-00-00-0"}, {"set", "02:54:52-00-00-01"}, {"frobnicate"},
          // An empty file or code is a slip, never no option at all.
          {"set", "02-54-52-00-00-01", "--new-password-file", ""},
          {"set", "02-54-52-00-00-01", "--password-file", ""},
          {"set", "02-54-52-00-00-01", "--port1", ""},
          {"set", "02-54-52-00-00-01", "--modbus", ""},
          {"set", "02-54-52-00-00-01", "--input", ""},
          {"set", "02-54-52-00-00-01", "--receiver", ""},
          {"firmware", "02-54-52-00-00-01", ""},
          {"apply", ""},
          // A mode that is no code is not part of the name.
          {"set", "02-54-52-00-00-01", "--input", "1:x:300"},
          // An argument quoted in a message cannot steer the terminal.
          {"search", "--bogus\x1b[2J"}, {"set", "02-54-52-00-00-0\x1b]0;x\x07"}}) {
        const CliResult result = run_cli(arguments);
        EXPECT_EQ(result.status, 2) << (arguments.empty() ? "" : arguments[0]) << result.err;
        EXPECT_EQ(result.err.find_first_of("\x1b\x07"), std::string::npos) << result.err;
    }
    const CliResult help = run_cli({"set", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--new-password-file"), std::string::npos);
}

}  // namespace
