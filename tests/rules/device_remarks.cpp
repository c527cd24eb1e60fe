// The remarks of the device list and where a search looked, checked without
// a display against a PC of several interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "rules/device_remarks.h"

namespace {

// Builds device records and network interfaces in memory, passes them to device_remarks, and
// compares the text and keys of the result with tables and literals. Interfaces come from
// interface() or the shared pc() table. Records are kept by Devices, whose listed() gives the
// pointers that the check for shared addresses goes through. That list is a snapshot, so a test
// adds its records before it calls listed(). The last tests turn to masks as prefix lengths and to
// the line that tells where a search looked.
wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

// An address in network order from its dotted form's numbers.
uint32_t address(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Takes a prefix of 0 to 32. The mask is worked out as a host number and then cut into bytes from
// the top, so address() can put it in network order.
uint32_t mask_of(int prefix)
{
    // Prefix 0 has its own branch because shifting a 32-bit value by 32 is undefined. A prefix of
    // 24 gives 0xFFFFFF00, and 31 gives 0xFFFFFFFE.
    const uint32_t bits = prefix == 0 ? 0 : ~0u << (32 - prefix);
    return address(uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits));
}

// Addresses and masks are filled in step: entry i of masks belongs to entry i of addresses, which
// is how one interface can carry two subnets.
NetInterface interface(int index, const char *name, bool probed,
                       std::vector<std::pair<uint32_t, int>> addresses)
{
    // The empty braces zero the name, so copying at most INTERFACE_NAME_SIZE - 1 characters below
    // leaves a terminator even when the name is too long.
    NetInterface result{index, {}, false, probed, {}, {}};
    std::strncpy(result.name, name, INTERFACE_NAME_SIZE - 1);
    for (const auto &[ip, prefix] : addresses) {
        result.addresses.push_back(ip);
        result.masks.push_back(mask_of(prefix));
    }
    return result;
}

// The PC: a cable with two addresses, a point-to-point link (/32), a /31
// link, and Wi-Fi that is down.
const std::vector<NetInterface> &pc()
{
    // Built once and shared by the tests through a const reference. The indexes run from 2 to 5,
    // so a record with index 17 or 0 matches none of them and can be tied to an interface by its
    // name alone.
    static const std::vector<NetInterface> interfaces = {
        interface(2, "eth0", true, {{address(192, 168, 1, 5), 24}, {address(10, 1, 0, 1), 16}}),
        interface(3, "ppp0", true, {{address(10, 9, 9, 1), 32}}),
        interface(4, "eth1", true, {{address(10, 0, 0, 0), 31}}),
        interface(5, "wlan0", false, {{address(10, 0, 0, 3), 24}}),
    };
    return interfaces;
}

// Records live in a deque, so that the pointers of the list stay valid.
struct Devices {
    std::deque<DeviceRecord> records;

    // The ip is expected in network order, as address() returns it. mac_last is the only part of
    // the MAC that varies, so the device added with 3 appears in remarks as 02-54-52-00-10-03.
    DeviceRecord &add(uint8_t mac_last, uint32_t ip, int interface_index, const char *interface_name,
                      int address_mode = 0, int password_protected = 0)
    {
        DeviceRecord &record = records.emplace_back();
        // Zeroing first leaves the fields not set here at 0 and provides the terminator that
        // strncpy does not write for a name cut at its limit.
        std::memset(&record, 0, sizeof record);
        const uint8_t mac[6] = {0x02, 0x54, 0x52, 0x00, 0x10, mac_last};
        std::memcpy(record.mac, mac, sizeof mac);
        std::memcpy(record.ip_address, &ip, 4);
        record.interface_index = interface_index;
        std::strncpy(record.interface_name, interface_name, INTERFACE_NAME_SIZE - 1);
        record.address_mode = address_mode;
        record.password_protected = password_protected;
        return record;
    }
    // Pointers in the order of adding, which is also the order in which a remark names the other
    // devices. A record added after the call is not in the returned vector.
    std::vector<const DeviceRecord *> listed() const
    {
        std::vector<const DeviceRecord *> pointers;
        for (const DeviceRecord &record : records)
            pointers.push_back(&record);
        return pointers;
    }
};

TEST(DeviceRemarks, OneDeviceAgainstTheInterfaceItAnsweredOn)
{
    const struct {
        const char *what;
        uint32_t ip;
        // The index stored in the record. It need not exist in pc(): with 17 the interface is
        // still expected to be found as eth0.
        int index;
        const char *name;
        int address_mode;
        int password_protected;
        const char *text;
        // The keys in the order of the remarks in the text; empty when no remark is expected.
        std::vector<std::string> keys;
    } cases[] = {
        {"same subnet", address(192, 168, 1, 20), 2, "eth0", 0, 0, "", {}},
        {"other subnet", address(172, 16, 0, 33), 2, "eth0", 0, 0,
         "inna podsieć niż eth0 (192.168.1.5/24, 10.1.0.1/16)", {"other_subnet"}},
        {"the subnet of the second address", address(10, 1, 200, 7), 2, "eth0", 0, 0, "", {}},
        {"the network address of the subnet still is in it", address(192, 168, 1, 0), 2, "eth0",
         0, 0, "", {}},
        {"/32: the PC's own address only", address(10, 9, 9, 2), 3, "ppp0", 0, 0,
         "inna podsieć niż ppp0 (10.9.9.1/32)", {"other_subnet"}},
        {"/32: the same address", address(10, 9, 9, 1), 3, "ppp0", 0, 0, "", {}},
        {"/31: the other end", address(10, 0, 0, 1), 4, "eth1", 0, 0, "", {}},
        {"/31: past it", address(10, 0, 0, 2), 4, "eth1", 0, 0,
         "inna podsieć niż eth1 (10.0.0.0/31)", {"other_subnet"}},
        {"an interface that is down still has its subnet", address(10, 0, 1, 3), 5, "wlan0", 0, 0,
         "inna podsieć niż wlan0 (10.0.0.3/24)", {"other_subnet"}},
        {"found by name when its index has changed", address(172, 16, 0, 33), 17, "eth0", 0, 0,
         "inna podsieć niż eth0 (192.168.1.5/24, 10.1.0.1/16)", {"other_subnet"}},
        {"an interface the PC does not know says nothing", address(172, 16, 0, 33), 0, "", 0, 0,
         "", {}},
        {"0.0.0.0 static: no subnet, no remark", address(0, 0, 0, 0), 2, "eth0", 0, 0, "", {}},
        {"0.0.0.0 BOOTP", address(0, 0, 0, 0), 2, "eth0", 1, 0, "brak adresu (BOOTP/DHCP)",
         {"no_address"}},
        {"0.0.0.0 DHCP", address(0, 0, 0, 0), 2, "eth0", 2, 0, "brak adresu (BOOTP/DHCP)",
         {"no_address"}},
        {"DHCP with an address", address(192, 168, 1, 77), 2, "eth0", 2, 0, "", {}},
        {"password", address(192, 168, 1, 20), 2, "eth0", 0, 1, "chroniony hasłem",
         {"password_protected"}},
        {"DHCP, no address, password", address(0, 0, 0, 0), 2, "eth0", 2, 1,
         "brak adresu (BOOTP/DHCP); chroniony hasłem", {"no_address", "password_protected"}},
        {"other subnet and password", address(8, 8, 8, 8), 2, "eth0", 0, 1,
         "inna podsieć niż eth0 (192.168.1.5/24, 10.1.0.1/16); chroniony hasłem",
         {"other_subnet", "password_protected"}},
    };
    for (const auto &c : cases) {
        // A new list for each case, so the record is alone in it and no remark about a shared
        // address can mix with the ones under test.
        Devices devices;
        const DeviceRecord &record = devices.add(1, c.ip, c.index, c.name, c.address_mode,
                                                 c.password_protected);
        // The list contains the record itself. It must not count as its own duplicate, or even the
        // plain "same subnet" case would get a remark.
        const DeviceRemarks remarks = device_remarks(record, devices.listed(), pc());
        EXPECT_EQ(remarks_text(remarks), utf8(c.text)) << c.what;
        EXPECT_EQ(remark_keys(remarks), c.keys) << c.what;
        // Only the password is no problem.
        EXPECT_EQ(remarks.names_problem(),
                  !c.keys.empty() && c.keys != std::vector<std::string>{"password_protected"})
            << c.what;
    }
}

TEST(DeviceRemarks, SharedAddressesNameTheOtherDevicesInListOrder)
{
    Devices devices;
    const uint32_t shared = address(192, 168, 1, 30);
    const DeviceRecord &first = devices.add(1, shared, 2, "eth0");
    const DeviceRecord &alone = devices.add(2, address(192, 168, 1, 31), 2, "eth0");
    // Shares the address and has a password too, so its text also fixes the order: the shared
    // address comes before the password.
    const DeviceRecord &second = devices.add(3, shared, 2, "eth0", 0, 1);
    const DeviceRecord &third = devices.add(4, shared, 2, "eth0");
    // The same address behind another interface is another segment.
    const DeviceRecord &elsewhere = devices.add(5, shared, 4, "eth1");
    // Devices without an address share nothing.
    const DeviceRecord &waiting1 = devices.add(6, 0, 2, "eth0", 2);
    const DeviceRecord &waiting2 = devices.add(7, 0, 2, "eth0", 1);
    // Taken once all seven records are in. The references above are still good, because adding at
    // the end of a deque does not move its elements.
    const auto listed = devices.listed();

    auto text = [&](const DeviceRecord &record) {
        return remarks_text(device_remarks(record, listed, pc()));
    };
    // A device is left out of its own remark: the one ending in 01 names 03 and 04, and the one
    // ending in 03 names 01 and 04.
    EXPECT_EQ(text(first), "ten sam adres IP co 02-54-52-00-10-03, 02-54-52-00-10-04");
    EXPECT_EQ(text(alone), "");
    EXPECT_EQ(text(second), utf8("ten sam adres IP co 02-54-52-00-10-01, 02-54-52-00-10-04; "
                                 "chroniony hasłem"));
    EXPECT_EQ(text(third), "ten sam adres IP co 02-54-52-00-10-01, 02-54-52-00-10-03");
    EXPECT_EQ(text(elsewhere), utf8("inna podsieć niż eth1 (10.0.0.0/31)"));
    EXPECT_EQ(text(waiting1), "brak adresu (BOOTP/DHCP)");
    EXPECT_EQ(text(waiting2), "brak adresu (BOOTP/DHCP)");
    EXPECT_EQ(remark_keys(device_remarks(first, listed, pc())),
              std::vector<std::string>{"duplicate_ip"});
    EXPECT_TRUE(device_remarks(first, listed, pc()).names_problem());

    // A list of the device alone (the window passes those of its address).
    EXPECT_EQ(remarks_text(device_remarks(first, {&first}, pc())), "");
}

TEST(DeviceRemarks, AllRemarksInTheirOrderAndTheWindowsOwnLast)
{
    Devices devices;
    const uint32_t ip = address(172, 16, 0, 33);
    DeviceRecord &record = devices.add(1, ip, 2, "eth0", 0, 1);
    devices.add(2, ip, 2, "eth0");
    DeviceRemarks remarks = device_remarks(record, devices.listed(), pc());
    // Set on the result by the caller; device_remarks gets nothing it could learn this from.
    remarks.silent_after_upload = true;
    EXPECT_EQ(remarks_text(remarks),
              utf8("inna podsieć niż eth0 (192.168.1.5/24, 10.1.0.1/16); ten sam adres IP co "
                   "02-54-52-00-10-02; chroniony hasłem; nie odpowiada po załadowaniu"));
    // Three keys against four parts of the text: the silence after an upload has a text but no
    // key.
    EXPECT_EQ(remark_keys(remarks),
              (std::vector<std::string>{"other_subnet", "duplicate_ip", "password_protected"}));

    // The flag alone, with no other remark, is enough to make the device a problem.
    DeviceRemarks silent;
    silent.silent_after_upload = true;
    EXPECT_TRUE(silent.names_problem());
}

// The kernel takes controls in an interface's name; neither the remark nor
// the status bar lets them through.
TEST(DeviceRemarks, InterfaceNamesShowNoControls)
{
    // ESC and DEL become one question mark each, while "[2J" is printable and stays, which gives
    // "ab?[2J?".
    const std::vector<NetInterface> odd = {
        interface(7, "ab\x1b[2J\x7f", true, {{address(10, 5, 0, 1), 24}, {address(10, 6, 0, 1), 24}})};
    Devices devices;
    const DeviceRecord &record = devices.add(1, address(172, 16, 0, 33), 7, "ab\x1b[2J\x7f");
    EXPECT_EQ(remarks_text(device_remarks(record, devices.listed(), odd)),
              utf8("inna podsieć niż ab?[2J? (10.5.0.1/24, 10.6.0.1/24)"));
    EXPECT_EQ(searched_interfaces_text(odd), "Szukano na: ab?[2J? (10.5.0.1/24, 10.6.0.1/24)");
}

TEST(DeviceRemarks, PrefixLengths)
{
    // A round trip over all 33 prefixes, including both ends: 0 with no bit set and 32 with all of
    // them.
    for (int prefix = 0; prefix <= 32; ++prefix)
        EXPECT_EQ(prefix_length(mask_of(prefix)), prefix) << prefix;
    EXPECT_EQ(address_with_prefix(address(192, 168, 1, 5), mask_of(24)), "192.168.1.5/24");
}

TEST(DeviceRemarks, WhereTheSearchLooked)
{
    // wlan0 is missing from the text because its probed flag is false, although it has an address.
    EXPECT_EQ(searched_interfaces_text(pc()),
              "Szukano na: eth0 (192.168.1.5/24, 10.1.0.1/16), ppp0 (10.9.9.1/32), "
              "eth1 (10.0.0.0/31)");
    EXPECT_EQ(searched_interfaces_text({interface(2, "eth0", true, {{address(192, 168, 1, 5), 24}}),
                                        interface(3, "wlan0", true, {{address(10, 0, 0, 3), 24}})}),
              "Szukano na: eth0 (192.168.1.5/24), wlan0 (10.0.0.3/24)");
    // The same sentence is expected for an empty list and for one whose only interface was not
    // probed.
    const wxString none = utf8("Żaden interfejs sieciowy nie ma adresu IPv4");
    EXPECT_EQ(searched_interfaces_text({}), none);
    EXPECT_EQ(searched_interfaces_text({interface(5, "wlan0", false, {{address(10, 0, 0, 3), 24}})}),
              none);
}

}  // namespace
