// Discovery against simulated devices of both generations, through the
// tool's real broadcast path inside the test's private network.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/platform.h"
#include "comm/transport.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class Discovery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_open(nullptr), ERROR_SUCCESS); }
    void TearDown() override { udp_close(); }

    int discover(int rounds, uint32_t listen, uint32_t model = 0, uint32_t serial = 0,
                 const char *host = nullptr)
    {
        return device_discover(host, rounds, listen, model, serial, collect, this);
    }

    static int collect(void *context, DeviceRecord *record)
    {
        auto *test = static_cast<Discovery *>(context);
        test->reported.push_back(record);
        return test->callback_result(test->reported.size());
    }

    // The device list, head first.
    static std::vector<DeviceRecord *> listed()
    {
        std::vector<DeviceRecord *> records;
        for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
            records.push_back(record);
        return records;
    }

    static std::vector<std::string> macs_of(const std::vector<DeviceRecord *> &records)
    {
        std::vector<std::string> macs;
        for (const DeviceRecord *record : records)
            macs.push_back(sim_mac_text(record->mac));
        return macs;
    }

    // The probes the simulator received on a port, in order.
    std::vector<json> probes(int port) const
    {
        std::vector<json> chosen;
        for (const json &event : sim.events("recv"))
            if (event.value("kind", "") == "probe" && event.value("port", 0) == port)
                chosen.push_back(event);
        return chosen;
    }

    // The MACs of the simulator's genuine replies, each at its first reply.
    std::vector<std::string> first_replies() const
    {
        std::vector<std::string> macs;
        for (const json &event : sim.events("reply")) {
            std::string mac = event.at("mac");
            if (std::find(macs.begin(), macs.end(), mac) == macs.end())
                macs.push_back(mac);
        }
        return macs;
    }

    Simulator sim;
    std::vector<DeviceRecord *> reported;
    // What the callback returns when called for the n-th time.
    std::function<int(size_t)> callback_result = [](size_t) { return 0; };
};

std::string model_text(unsigned model)
{
    char text[16];
    std::snprintf(text, sizeof text, "TR-%3u", model);
    return text;
}

// A first-generation name as shown: control and 8-bit bytes read as "_".
std::string shown_name(const std::string &name)
{
    std::string shown = name;
    for (char &c : shown)
        if ((c >= 0x01 && c <= 0x1F) || static_cast<unsigned char>(c) >= 0x80)
            c = '_';
    return shown;
}

void expect_address(const uint8_t *got, const SimAddress &want, const char *what)
{
    EXPECT_EQ(0, std::memcmp(got, want.data(), 4)) << what;
}

// Every field of a record against the device the simulator played.
void expect_record(const DeviceRecord &record, const SimDevice &device)
{
    SCOPED_TRACE(sim_mac_text(device.mac.data()));
    EXPECT_EQ(0, std::memcmp(record.mac, device.mac.data(), 6));
    EXPECT_EQ(record.address_mode, device.address_mode);
    expect_address(record.ip_address, device.ip, "ip");
    expect_address(record.subnet_mask, device.mask, "mask");
    expect_address(record.gateway, device.gateway, "gateway");
    expect_address(record.restrict_ip, device.restrict_ip, "restrict_ip");
    EXPECT_EQ(record.password_protected, device.password.empty() ? 0 : 1);
    EXPECT_EQ(record.set_new_password, 0);
    EXPECT_STREQ(record.current_password, "");
    EXPECT_STREQ(record.new_password, "");
    EXPECT_STREQ(record.firmware_text, device.firmware.c_str());

    uint8_t zero[BOOT_FRAME_SIZE] = {};
    if (device.generation == 1) {
        EXPECT_EQ(record.port, BOOT_PORT);
        EXPECT_EQ(record.generation, GENERATION_BOOT);
        EXPECT_STREQ(record.manufacturer, "VELTRONIK");
        EXPECT_EQ(record.model_name, model_text(device.model));
        EXPECT_EQ(record.serial_text, std::to_string(device.serial));
        EXPECT_EQ(record.name, device.frame_version == 1 ? "" : shown_name(device.name));
        EXPECT_EQ(record.frame_version, device.frame_version);
        EXPECT_EQ(record.model, static_cast<int32_t>(device.model));
        EXPECT_EQ(record.serial, device.serial);
        unsigned version[4] = {0, 0, 0, 0};
        if (std::sscanf(device.firmware.c_str(), "%u.%u.%ub%u", &version[0], &version[1],
                        &version[2], &version[3]) < 3)
            ADD_FAILURE() << "firmware text of the test device";
        EXPECT_EQ(record.fw_major, static_cast<int32_t>(version[0]));
        EXPECT_EQ(record.fw_minor, static_cast<int32_t>(version[1]));
        EXPECT_EQ(record.fw_patch, static_cast<int32_t>(version[2]));
        EXPECT_EQ(record.fw_beta, static_cast<int32_t>(version[3]));
        EXPECT_EQ(record.ethernet_mode, device.ethernet_mode);
        // Frame version 1 carries the first 29 bytes of the block.
        int carried = device.frame_version == 1 ? 29 : SETTINGS_SIZE;
        EXPECT_EQ(
            0, std::memcmp(record.settings, device.settings.data(), static_cast<size_t>(carried)));
        EXPECT_EQ(0, std::memcmp(record.settings + carried, zero,
                                 static_cast<size_t>(SETTINGS_SIZE - carried)));
        EXPECT_EQ(0, std::memcmp(record.boot_frame + 28, device.mac.data(), 6));
        EXPECT_EQ(0, std::memcmp(record.boot_frame + 236, "trip", 4));
        EXPECT_EQ(record.boot_frame[240], device.frame_version);
    } else {
        EXPECT_EQ(record.port, OPTION_PORT);
        EXPECT_EQ(record.generation, GENERATION_OPTION);
        EXPECT_EQ(record.manufacturer, device.manufacturer.value_or("VELTRONIK"));
        EXPECT_EQ(record.model_name, device.model_name.value_or(model_text(device.model)));
        EXPECT_EQ(record.serial_text, device.serial_text.value_or(std::to_string(device.serial)));
        EXPECT_EQ(record.name, device.name);  // taken as it comes
        EXPECT_EQ(record.frame_version, 0);
        EXPECT_EQ(record.model, 0);
        EXPECT_EQ(record.serial, 0u);
        EXPECT_EQ(record.fw_major | record.fw_minor | record.fw_patch | record.fw_beta, 0);
        EXPECT_EQ(record.ethernet_mode, 0);
        EXPECT_EQ(0, std::memcmp(record.settings, zero, SETTINGS_SIZE));
        EXPECT_EQ(0, std::memcmp(record.boot_frame, zero, BOOT_FRAME_SIZE));
    }
}

std::array<uint8_t, 79> counting_block(uint8_t first)
{
    std::array<uint8_t, 79> block{};
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(first + i);
    return block;
}

std::vector<SimDevice> mixed_population()
{
    SimDevice v1 = boot_device(1, 616, 65000, sim_mac(0x000101));
    v1.firmware = "2.3.4";
    v1.address_mode = 1;
    v1.ip = {10, 1, 2, 3};
    v1.mask = {255, 255, 0, 0};
    v1.gateway = {10, 1, 0, 1};
    v1.restrict_ip = {10, 1, 9, 9};
    v1.ethernet_mode = 7;
    v1.password = "tajne";
    v1.settings = counting_block(0x40);

    SimDevice v2 = boot_device(2, 615, 1234, sim_mac(0x000202));
    v2.firmware = "1.5.1b3";
    v2.name = "Piec\xC4\x85 7\x01";
    v2.ip = {192, 168, 1, 20};
    v2.mask = {255, 255, 255, 0};
    v2.gateway = {192, 168, 1, 1};
    v2.ethernet_mode = 3;
    v2.settings = counting_block(0x80);

    SimDevice v3 = boot_device(3, 42, 4000000000u, sim_mac(0x000303));
    v3.firmware = "0.9.12";
    v3.name = "sixteen-bytes-xy";  // no terminator in the frame
    v3.address_mode = 2;
    v3.ip = {172, 16, 5, 6};
    v3.mask = {255, 240, 0, 0};
    v3.password = "12345678";
    v3.settings = counting_block(0x01);

    SimDevice second = option_device(sim_mac(0x000404));
    second.manufacturer = "Inny Wytwórca";
    second.model_name = "TR-900 mini";
    second.serial_text = "SN-0042";
    second.firmware = "4.0.0-rc1";
    second.name = "Rozdzielnia \xC5\x82\xC3\xB3";
    second.address_mode = 2;
    second.ip = {10, 20, 30, 40};
    second.mask = {255, 0, 0, 0};
    second.gateway = {10, 0, 0, 1};
    second.restrict_ip = {10, 0, 0, 99};
    second.password = "haslo";

    SimDevice last = option_device(sim_mac(0x000505));
    last.model = 700;
    last.serial = 77;
    last.client_id_last = true;  // the client identifier may come anywhere
    return {v1, v2, v3, second, last};
}

TEST_F(Discovery, MixedPopulationIsFoundOnceEachInOrderOfFirstReply)
{
    sim.devices = mixed_population();
    ASSERT_TRUE(sim.start());

    // Four rounds by default; every device answers each of them.
    ASSERT_EQ(discover(0, 150), ERROR_SUCCESS);

    std::vector<DeviceRecord *> records = listed();
    ASSERT_EQ(records.size(), sim.devices.size());
    EXPECT_EQ(reported, records);
    EXPECT_EQ(macs_of(records), first_replies());
    for (const SimDevice &device : sim.devices) {
        EXPECT_EQ(sim.events("reply", device.mac.data()).size(), 4u)
            << sim_mac_text(device.mac.data());
        for (const DeviceRecord *record : records)
            if (std::memcmp(record->mac, device.mac.data(), 6) == 0)
                expect_record(*record, device);
    }

    // Each round broadcasts both probes with one new transaction id.
    std::vector<json> boot = probes(BOOT_PORT);
    std::vector<json> option = probes(OPTION_PORT);
    ASSERT_EQ(boot.size(), 4u);
    ASSERT_EQ(option.size(), 4u);
    for (size_t round = 0; round < 4; ++round) {
        uint32_t id = boot[round].at("xid");
        EXPECT_EQ(option[round].at("xid"), id & 0xFFFFFF);
        EXPECT_EQ(boot[round].at("to"), "255.255.255.255");
        EXPECT_EQ(option[round].at("to"), "255.255.255.255");
        if (round > 0)
            EXPECT_EQ(id, static_cast<uint32_t>(boot[round - 1].at("xid")) + 1);
    }
    EXPECT_EQ(static_cast<uint32_t>(boot[3].at("xid")), transaction_counter);
}

TEST_F(Discovery, DeviceMissingTheFirstRoundIsReportedInTheSecondAfterTheOthers)
{
    SimDevice late = boot_device(2, 615, 1, sim_mac(1));
    late.faults = {{"miss_probes", {1}}};
    sim.devices = {late, option_device(sim_mac(2)), boot_device(3, 616, 3, sim_mac(3))};
    ASSERT_TRUE(sim.start());

    ASSERT_EQ(discover(2, 200), ERROR_SUCCESS);

    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(macs_of(reported), first_replies());
    EXPECT_EQ(sim_mac_text(reported[2]->mac), "02-54-52-00-00-01");
    EXPECT_EQ(listed(), reported);
    std::vector<json> replies = sim.events("reply", late.mac.data());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].at("xid"), probes(BOOT_PORT).at(1).at("xid"));
}

// A first- and a second-generation reply with one MAC give one record, of
// whichever came first.
TEST_F(Discovery, RepliesOfBothGenerationsWithOneMacGiveOneRecord)
{
    for (int boot_delay : {0, 60}) {
        SCOPED_TRACE(boot_delay);
        Simulator both;
        SimDevice first = boot_device(2, 615, 10, sim_mac(7));
        first.faults = {{"delay_ms", boot_delay}};
        SimDevice second = option_device(sim_mac(7));
        both.devices = {first, second};
        ASSERT_TRUE(both.start());
        reported.clear();

        ASSERT_EQ(discover(2, 150), ERROR_SUCCESS);

        ASSERT_EQ(reported.size(), 1u);
        ASSERT_EQ(listed(), reported);
        int first_port = both.events("reply").at(0).at("port");
        EXPECT_EQ(reported[0]->port, first_port);
        expect_record(*reported[0], first_port == BOOT_PORT ? first : second);
        EXPECT_EQ(first_port, boot_delay == 0 ? BOOT_PORT : OPTION_PORT);
        device_list_free();
    }
}

// Datagrams that are not usable replies never become records: near-misses
// of either format (each naming a MAC of its own, so a taken one would show),
// second-generation replies without a usable client identifier, and a frame
// version the decoder does not know.
TEST_F(Discovery, UnusableRepliesAreIgnored)
{
    SimDevice noisy_boot = boot_device(1, 615, 1, sim_mac(1));
    noisy_boot.faults = {{"noise", {"wrong_magic", "short_frame", "long_frame", "wrong_command"}}};
    SimDevice noisy_option = option_device(sim_mac(2));
    noisy_option.faults = {{"noise", {"wrong_type", "three_bytes"}}};
    sim.devices = {noisy_boot, noisy_option};
    uint32_t number = 3;
    for (const char *kind : {"no_client_id", "not_ethernet", "not_link_layer"}) {
        SimDevice unusable = option_device(sim_mac(number++));
        unusable.faults = {{"noise", {kind}}, {"drop_replies", 1.0}};
        sim.devices.push_back(unusable);
    }
    SimDevice unknown_layout = boot_device(4, 615, 2, sim_mac(number));
    sim.devices.push_back(unknown_layout);
    ASSERT_TRUE(sim.start());

    ASSERT_EQ(discover(2, 200), ERROR_SUCCESS);

    ASSERT_EQ(macs_of(listed()),
              (std::vector<std::string>{"02-54-52-00-00-01", "02-54-52-00-00-02"}));
    EXPECT_EQ(reported, listed());
    expect_record(*listed()[0], noisy_boot);
    expect_record(*listed()[1], noisy_option);
    EXPECT_EQ(sim.events("noise").size(), 2u * (4 + 2 + 3));
    EXPECT_EQ(sim.events("reply", unknown_layout.mac.data()).size(), 2u);
}

// A reply to an earlier round arrives during a later one, whether it is late
// or a stale copy, and matches no more.
TEST_F(Discovery, RepliesToAnEarlierRoundAreIgnored)
{
    SimDevice slow = boot_device(2, 615, 1, sim_mac(1));
    slow.faults = {{"delay_ms", 450}};  // round one's reply comes in round two
    SimDevice stale = option_device(sim_mac(2));
    stale.faults = {{"stale_reply", true}, {"drop_replies", 1.0}};
    sim.devices = {slow, stale, boot_device(3, 616, 3, sim_mac(3))};
    ASSERT_TRUE(sim.start());

    ASSERT_EQ(discover(2, 300), ERROR_SUCCESS);

    EXPECT_EQ(macs_of(listed()), std::vector<std::string>{"02-54-52-00-00-03"});
    std::vector<json> late = sim.events("reply", slow.mac.data());
    ASSERT_GE(late.size(), 1u);
    EXPECT_EQ(late[0].at("xid"), probes(BOOT_PORT).at(0).at("xid"));
    std::vector<json> copies = sim.events("stale", stale.mac.data());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].at("xid"), probes(OPTION_PORT).at(0).at("xid"));
}

TEST_F(Discovery, StopsRightAfterTheDeviceWithTheGivenModelAndSerial)
{
    sim.devices = {boot_device(2, 615, 1000, sim_mac(1)), boot_device(3, 616, 1234, sim_mac(2)),
                   boot_device(2, 615, 1234, sim_mac(3)), boot_device(2, 615, 1235, sim_mac(4))};
    ASSERT_TRUE(sim.start());

    ASSERT_EQ(discover(0, 0, 615, 1234), ERROR_SUCCESS);

    EXPECT_EQ(macs_of(reported), (std::vector<std::string>{"02-54-52-00-00-01", "02-54-52-00-00-02",
                                                           "02-54-52-00-00-03"}));
    EXPECT_EQ(listed(), reported);
    // The fourth device answered in the same burst; no second round was sent.
    EXPECT_EQ(sim.events("reply", sim.devices[3].mac.data()).size(), 1u);
    EXPECT_EQ(transaction_counter, probes(BOOT_PORT).at(0).at("xid"));
}

TEST_F(Discovery, ModelOrSerialAloneDoesNotStopEarly)
{
    sim.devices = {boot_device(2, 615, 1234, sim_mac(1))};
    ASSERT_TRUE(sim.start());

    ASSERT_EQ(discover(2, 100, 615, 0), ERROR_SUCCESS);
    ASSERT_EQ(discover(2, 100, 0, 1234), ERROR_SUCCESS);

    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(probes(BOOT_PORT).size(), 4u);
}

TEST_F(Discovery, NothingFoundAfterFourRoundsOfHalfASecond)
{
    ASSERT_TRUE(sim.start());  // no devices

    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(discover(0, 0), ERROR_SUCCESS);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);

    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(device_list.head, nullptr);
    EXPECT_GE(took.count(), 1950);
    EXPECT_LT(took.count(), 10000);
    EXPECT_EQ(probes(BOOT_PORT).size(), 4u);
    EXPECT_EQ(probes(OPTION_PORT).size(), 4u);
}

TEST_F(Discovery, ProbesGoToAGivenHost)
{
    sim.devices = {boot_device(2, 615, 1, sim_mac(1)), option_device(sim_mac(2))};
    ASSERT_TRUE(sim.start());

    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        device_list_free();
        reported.clear();
        size_t probes_before = probes(BOOT_PORT).size();

        ASSERT_EQ(discover(1, 150, 0, 0, host), ERROR_SUCCESS);

        EXPECT_EQ(reported.size(), 2u);
        std::vector<json> boot = probes(BOOT_PORT);
        ASSERT_EQ(boot.size(), probes_before + 1);
        EXPECT_EQ(boot.back().at("to"), "127.0.0.1");
        EXPECT_EQ(probes(OPTION_PORT).back().at("to"), "127.0.0.1");
    }
}

TEST_F(Discovery, UnknownHostNameEndsBeforeAnythingIsSent)
{
    sim.devices = {boot_device(2, 615, 1, sim_mac(1)), option_device(sim_mac(2))};
    ASSERT_TRUE(sim.start());
    uint32_t counter = transaction_counter;

    EXPECT_EQ(discover(0, 100, 0, 0, "no-such-device.invalid"), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(transaction_counter, counter);

    // One round after it, answered on both ports: the simulator's log then
    // holds that round's two probes only.
    ASSERT_EQ(discover(1, 100), ERROR_SUCCESS);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(sim.events("recv").size(), 2u);
}

TEST_F(Discovery, NonzeroCallbackResultEndsDiscoveryWithIt)
{
    sim.devices = {boot_device(2, 615, 1, sim_mac(1)), boot_device(2, 615, 2, sim_mac(2)),
                   option_device(sim_mac(3))};
    ASSERT_TRUE(sim.start());
    callback_result = [](size_t call) { return call == 2 ? ERROR_OPERATION_ABORTED : 0; };

    EXPECT_EQ(discover(2, 200), ERROR_OPERATION_ABORTED);

    // The records reported so far stay listed.
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(listed(), reported);
    EXPECT_EQ(transaction_counter, probes(BOOT_PORT).at(0).at("xid"));
}

// A short search for one listed device: its record takes what the device
// reports now, keeps its place in the list and the password typed for it;
// a device that does not answer leaves the record as it was.
TEST_F(Discovery, RefreshReadsOneListedDeviceAgain)
{
    sim.devices = mixed_population();
    // The device that stops answering after the search's two rounds.
    sim.devices[1].faults = {{"miss_probes", {3, 4, 5, 6, 7, 8}}};
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(discover(2, 150), ERROR_SUCCESS);
    std::vector<DeviceRecord *> records = listed();
    ASSERT_EQ(records.size(), sim.devices.size());

    for (DeviceRecord *record : records) {
        const bool silent = std::memcmp(record->mac, sim.devices[1].mac.data(), 6) == 0;
        SCOPED_TRACE(sim_mac_text(record->mac));
        DeviceRecord *const next = record->next;
        const int32_t index = record->interface_index;
        std::strcpy(record->name, "stale");
        record->ip_address[0] ^= 0xFF;
        std::strcpy(record->current_password, "typed");
        const DeviceRecord before = *record;

        EXPECT_EQ(device_refresh(record, 2, 150), silent ? ERROR_TIMEOUT : ERROR_SUCCESS);
        if (silent) {
            EXPECT_EQ(std::memcmp(record, &before, sizeof before), 0);
            continue;
        }
        // All as a search decodes it, but the password typed.
        DeviceRecord decoded = *record;
        std::memset(decoded.current_password, 0, sizeof decoded.current_password);
        for (const SimDevice &device : sim.devices)
            if (std::memcmp(record->mac, device.mac.data(), 6) == 0)
                expect_record(decoded, device);
        EXPECT_EQ(record->next, next);
        EXPECT_EQ(record->interface_index, index);
        EXPECT_STREQ(record->current_password, "typed");
    }
    EXPECT_EQ(listed(), records);

    // The interfaces the probes went out of, with their masks.
    const std::vector<NetInterface> &interfaces = discovery_interfaces();
    const auto v0 = std::find_if(interfaces.begin(), interfaces.end(),
                                 [](const NetInterface &i) { return std::strcmp(i.name, "v0") == 0; });
    ASSERT_NE(v0, interfaces.end());
    EXPECT_TRUE(v0->probed);
    const uint8_t address[4] = {198, 18, 0, 1}, mask[4] = {255, 255, 255, 0};
    ASSERT_EQ(v0->addresses.size(), 1u);
    ASSERT_EQ(v0->masks.size(), 1u);
    EXPECT_EQ(std::memcmp(&v0->addresses[0], address, 4), 0);
    EXPECT_EQ(std::memcmp(&v0->masks[0], mask, 4), 0);
}

// A tick counter that costs 15 ms each time it is read, as on a machine so
// loaded that every datagram takes long to read: the replies that came
// within a round are read whole after its time, however slowly.
uint32_t slow_ticks()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return system_ticks();
}

TEST_F(Discovery, LoadedMachineReadsEveryReplyThatCameInTime)
{
    for (uint32_t i = 1; i <= 6; ++i) {
        SimDevice device = i % 2 != 0 ? boot_device(2, 615, i, sim_mac(i)) : option_device(sim_mac(i));
        device.faults = {{"duplicates", 2},
                         {"stale_reply", true},
                         {"noise", {"wrong_magic", "short_frame", "wrong_command", "wrong_type",
                                    "no_client_id", "not_ethernet"}}};
        sim.devices.push_back(device);
    }
    ASSERT_TRUE(sim.start());
    set_tick_source(slow_ticks);
    const int code = discover(1, 300);
    set_tick_source(nullptr);
    ASSERT_EQ(code, ERROR_SUCCESS);
    EXPECT_EQ(reported.size(), sim.devices.size());
    EXPECT_EQ(listed().size(), sim.devices.size());
}

// Reading the first reply only after a pause: every device has answered by
// then, and the socket is read dry before the first device is handed over,
// so that a slow caller never leaves replies waiting in a buffer that may
// overflow.
int late_calls = 0;
uint32_t first_read_late()
{
    if (++late_calls == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return system_ticks();
}

TEST_F(Discovery, SocketIsReadDryBeforeDevicesAreHandedOver)
{
    for (uint32_t i = 1; i <= 8; ++i)
        sim.devices.push_back(i % 2 != 0 ? boot_device(2, 615, i, sim_mac(i))
                                         : option_device(sim_mac(i)));
    ASSERT_TRUE(sim.start());
    std::vector<size_t> listed_when_reported;
    callback_result = [&](size_t) {
        listed_when_reported.push_back(listed().size());
        return 0;
    };
    late_calls = 0;
    set_tick_source(first_read_late);
    const int code = discover(1, 1000);
    set_tick_source(nullptr);
    ASSERT_EQ(code, ERROR_SUCCESS);
    EXPECT_EQ(listed_when_reported, std::vector<size_t>(sim.devices.size(), sim.devices.size()));
}

// A caller that stops the search part-way through a batch: the devices read
// but not yet handed over are not listed either.
TEST_F(Discovery, StopInsideABatchListsOnlyWhatWasReported)
{
    for (uint32_t i = 1; i <= 6; ++i)
        sim.devices.push_back(boot_device(2, 615, i, sim_mac(i)));
    ASSERT_TRUE(sim.start());
    callback_result = [](size_t call) { return call == 2 ? ERROR_OPERATION_ABORTED : 0; };
    late_calls = 0;
    set_tick_source(first_read_late);
    const int code = discover(1, 1000);
    set_tick_source(nullptr);
    EXPECT_EQ(code, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(listed(), reported);
    for (const SimDevice &device : sim.devices) {
        DeviceRecord *record = device_list_find(device.mac.data());
        EXPECT_EQ(record != nullptr,
                  std::find(reported.begin(), reported.end(), record) != reported.end());
    }
    // Those let go are no duplicates to the next round, which lists them.
    callback_result = [](size_t) { return 0; };
    ASSERT_EQ(discover(1, 300), ERROR_SUCCESS);
    EXPECT_EQ(listed().size(), sim.devices.size());
}

}  // namespace
