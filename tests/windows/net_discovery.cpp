// A search under wine across two segments: every device of both populations
// is found once, with what it reported, on the interface of its segment;
// the probes went out of both interfaces.
#include <gtest/gtest.h>

#include <string>

#include "comm/discovery.h"
#include "comm/transport.h"
#include "segment_support.h"

namespace {

TEST(WindowsDiscovery, EveryDeviceOfEverySegmentOnceOnItsInterface)
{
    ASSERT_EQ(segment_count(), 2);
    device_list_free();
    ASSERT_EQ(device_discover(nullptr, 3, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, nullptr, nullptr),
              ERROR_SUCCESS);
    size_t expected = 0;
    for (int n = 1; n <= segment_count(); ++n) {
        const nlohmann::json population = segment_population(n);
        for (const nlohmann::json &device : population["devices"]) {
            ++expected;
            const std::string mac = device["mac"];
            SCOPED_TRACE(mac);
            const DeviceRecord *record = device_list_find(mac_bytes(mac).data());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->generation,
                      device["generation"] == 1 ? GENERATION_BOOT : GENERATION_OPTION);
            if (device["generation"] == 1) {
                // The first generation's names are printable ASCII, "_" for any other byte.
                std::string name = device.value("name", "");
                for (char &c : name)
                    if (c < 0x20 || c > 0x7e)
                        c = '_';
                EXPECT_EQ(std::string(record->name), name);
                EXPECT_EQ(record->serial, device["serial"].get<uint32_t>());
            } else {
                EXPECT_EQ(std::string(record->name), device.value("name", ""));
                EXPECT_EQ(std::string(record->serial_text),
                          std::to_string(device["serial"].get<uint32_t>()));
            }
            EXPECT_EQ(std::string(record->interface_name), "seg" + std::to_string(n));
            EXPECT_NE(record->interface_index, 0);
        }
        size_t probes = 0;
        for (const nlohmann::json &event : segment_log(n))
            if (event.value("event", "") == "recv" && event.value("kind", "") == "probe")
                ++probes;
        // Both generations' probes of every round reached the segment.
        EXPECT_GE(probes, 6u) << "segment " << n;
    }
    EXPECT_EQ(listed_devices(), expected);
}

TEST(WindowsDiscovery, HostNamedByTheCallerIsReachedByTheRoutingTable)
{
    // 10.77.2.2 is segment 2's side, where its devsim listens: the probes go
    // there alone, and only segment 2's devices answer.
    device_list_free();
    EXPECT_EQ(device_discover("10.77.2.2", 2, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(listed_devices(), segment_population(2)["devices"].size());
    EXPECT_NE(device_list_find(mac_bytes("02-54-52-00-20-01").data()), nullptr);
}

}  // namespace
