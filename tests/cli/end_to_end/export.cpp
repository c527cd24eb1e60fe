// trnetcfg-cli export, then apply of what it wrote, against simulated
// devices of every kind: nothing is sent for what already holds, one edited
// name sends exactly one request that changes nothing else, and --dry-run
// sends nothing and says what would change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class CliExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimDevice io = boot_device(2, 615, 1, sim_mac(1));
        io.name = "Hala 3";
        io.settings[0] = 2;
        io.settings[1] = 0xA5;  // carried, never named
        io.settings[2] = 17;
        io.settings[3] = 11;
        io.settings[7 + 2] = 5;
        std::memcpy(io.settings.data() + 15 + 16, "Piec", 4);
        io.ethernet_mode = 7;
        io.ip = {192, 168, 1, 21};
        io.mask = {255, 255, 255, 0};
        SimDevice converter = boot_device(3, 616, 2, sim_mac(2));
        converter.settings[0] = 2;
        converter.settings[2] = 1;
        converter.settings[3] = 4;
        const uint8_t receiver[6] = {10, 9, 8, 7, 0x0F, 0xA0};
        std::memcpy(converter.settings.data() + 7, receiver, sizeof receiver);
        SimDevice locked = option_device(sim_mac(3));
        locked.password = "zamek";
        locked.name = "Z hasłem";
        locked.address_mode = 2;
        locked.restrict_ip = {10, 1, 1, 1};
        SimDevice old = boot_device(1, 500, 4, sim_mac(4));
        old.ethernet_mode = 0x0B;  // a bit beyond the list: left out, kept
        sim.devices = {io, converter, locked, old};
        ASSERT_TRUE(sim.start());
    }

    json exported(const std::vector<std::string> &macs = {})
    {
        std::vector<std::string> arguments = {"export"};
        arguments.insert(arguments.end(), macs.begin(), macs.end());
        arguments.insert(arguments.end(), {"-o", dir.path("plan.json")});
        const CliResult result = run_cli(with_fast_search(arguments));
        EXPECT_EQ(result.status, 0) << result.err;
        std::ifstream file(dir.path("plan.json"));
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(text.str(), nullptr, false);
    }

    CliResult apply(const json &plan, std::vector<std::string> more = {})
    {
        std::ofstream(dir.path("plan.json")) << plan.dump(2);
        std::vector<std::string> arguments = {"apply", dir.path("plan.json")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_cli(with_fast_search(arguments));
    }

    // The settings requests the devices received.
    std::vector<json> settings_requests()
    {
        std::vector<json> requests;
        for (const json &event : sim.events("recv"))
            if (event.value("kind", "") == "settings")
                requests.push_back(event);
        return requests;
    }

    // The file in the order of the simulator's devices (export writes them in
    // the order they answered).
    json by_device(const json &plan)
    {
        json sorted = json::array();
        for (const SimDevice &device : sim.devices)
            for (const json &entry : plan)
                if (entry.value("mac", "") == sim_mac_text(device.mac.data()))
                    sorted.push_back(entry);
        EXPECT_EQ(sorted.size(), plan.size());
        return sorted;
    }

    json searched()
    {
        const CliResult result = run_cli(with_fast_search({"search", "--json"}));
        EXPECT_EQ(result.status, 0) << result.err;
        return json::parse(result.out, nullptr, false);
    }

    Simulator sim;
    ScratchDir dir;
};

TEST_F(CliExport, ExportThenApplySendsNothing)
{
    const json plan = by_device(exported());
    ASSERT_TRUE(plan.is_array()) << plan;
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0],
              json::parse(R"({"mac": "02-54-52-00-00-01", "name": "Hala 3",
                  "address_mode": "static",
                  "ip": "192.168.1.21", "mask": "255.255.255.0", "gateway": "0.0.0.0",
                  "restrict": "none", "ethernet": "100-full", "modbus": 17, "port1": 11,
                  "port2": 0, "input": ["1::0", "2::0", "3:Piec:5", "4::0", "5::0", "6::0",
                  "7::0", "8::0"]})"));
    EXPECT_EQ(plan[1].value("receiver", ""), "10.9.8.7:4000");
    EXPECT_EQ(plan[2].value("restrict", ""), "10.1.1.1");
    EXPECT_EQ(plan[2].value("address_mode", ""), "dhcp");
    EXPECT_FALSE(plan[3].contains("ethernet"));
    EXPECT_FALSE(plan[3].contains("name"));  // frame version 1 keeps none
    EXPECT_EQ(plan.dump().find("password"), std::string::npos);
    EXPECT_EQ(plan.dump().find("zamek"), std::string::npos);

    // No password is needed for a protected device that stays as it is.
    const CliResult result = apply(plan);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "02-54-52-00-00-01: unchanged\n02-54-52-00-00-02: unchanged\n"
                          "02-54-52-00-00-03: unchanged\n02-54-52-00-00-04: unchanged\n"
                          "4 entries: 0 changed, 4 unchanged, 0 refused, 0 failed\n");
    const CliResult report = apply(plan, {"--json"});
    EXPECT_EQ(report.status, 0) << report.err;
    const json document = json::parse(report.out);
    EXPECT_EQ(document.at("unchanged"), 4);
    for (const json &entry : document.at("results"))
        EXPECT_EQ(entry.at("changed"), false) << entry;
    EXPECT_TRUE(settings_requests().empty());
}

TEST_F(CliExport, OneEditedNameSendsOneRequestAndNothingElseChanges)
{
    json plan = by_device(exported());
    ASSERT_EQ(plan.size(), 4u);
    const json before = searched();
    plan[0]["name"] = "Hala 4";

    const CliResult result = apply(plan);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "02-54-52-00-00-01: changed: Ustawienia zostały zmienione\n"
                          "02-54-52-00-00-02: unchanged\n02-54-52-00-00-03: unchanged\n"
                          "02-54-52-00-00-04: unchanged\n"
                          "4 entries: 1 changed, 3 unchanged, 0 refused, 0 failed\n");
    const std::vector<json> requests = settings_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("mac", ""), "02-54-52-00-00-01");

    // Every field of every device as it was, but that name.
    json after = searched();
    ASSERT_EQ(after.size(), before.size());
    const auto without_name = [](json devices) {
        json kept = json::object();
        for (json &device : devices) {
            device.erase("name");
            device.erase("name_hex");
            kept[device.value("mac", "")] = device;
        }
        return kept;
    };
    for (const json &device : after)
        if (device.value("mac", "") == "02-54-52-00-00-01")
            EXPECT_EQ(device.value("name", ""), "Hala 4");
    EXPECT_EQ(without_name(after), without_name(before));
}

TEST_F(CliExport, DryRunSendsNothingAndSaysWhatWouldChange)
{
    json plan = exported({"02-54-52-00-00-01", "02-54-52-00-00-03"});
    ASSERT_EQ(plan.size(), 2u);
    plan[0]["name"] = "Hala 4";
    plan[0]["input"][2] = "3:Kocioł:6";
    plan[1]["address_mode"] = "static";
    plan[1]["new_password_file"] = "new";
    write_password_file(dir.path("new"), "nowe1\n");

    const CliResult result = apply(plan, {"--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "02-54-52-00-00-01: would change:\n"
                          "  name: Hala 3 → Hala 4\n"
                          "  input 3: Piec:5 → Kocioł:6\n"
                          "02-54-52-00-00-03: would change:\n"
                          "  address_mode: dhcp → static\n"
                          "  password: changed\n"
                          "2 entries: 2 would change, 0 unchanged, 0 refused, 0 failed\n");
    const CliResult report = apply(plan, {"--dry-run", "--json"});
    const json document = json::parse(report.out);
    EXPECT_EQ(document["results"][0]["changes"],
              json::parse(R"({"name": ["Hala 3", "Hala 4"], "input 3": ["Piec:5", "Kocioł:6"]})"));
    EXPECT_EQ(document["results"][0]["changed"], true);
    EXPECT_EQ(report.out.find("nowe1"), std::string::npos);
    EXPECT_TRUE(settings_requests().empty());
}

TEST_F(CliExport, ADeviceThatDidNotAnswerAndAFileThatCannotBeWritten)
{
    std::ofstream(dir.path("plan.json")) << "old";
    CliResult result =
        run_cli(with_fast_search({"export", "02-54-52-00-00-02", "02-54-52-00-00-63"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("02-54-52-00-00-63: the device did not answer the search"),
              std::string::npos)
        << result.err;
    const json plan = json::parse(result.out);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].at("mac"), "02-54-52-00-00-02");

    // A file that cannot be written leaves none half written.
    result = run_cli(with_fast_search({"export", "-o", dir.path("none/plan.json")}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
    std::ifstream old(dir.path("plan.json"));
    std::string kept;
    std::getline(old, kept);
    EXPECT_EQ(kept, "old");
}

}  // namespace
