// What the list tells a technician about a device beyond its own texts: an
// address he cannot reach from this PC, an address another device shares, a
// device still waiting for an address, a password. Plain functions over the
// records and the machine's interfaces, so that both front ends say the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "comm/device_record.h"
#include "comm/interfaces.h"

struct DeviceRemarks {
    // The device's IP is in no subnet of the interface it answered on: it
    // will not answer TCP/IP from this PC until it is readdressed. The
    // interface and every IPv4 address of it name the subnets it is not in.
    bool other_subnet = false;
    std::string interface_name;
    std::vector<uint32_t> pc_addresses;  // both in network order, in the interface's order
    std::vector<uint32_t> pc_masks;
    // Other devices on the same interface with the same IP, in list order.
    std::vector<std::array<uint8_t, 6>> same_ip_as;
    // BOOTP or DHCP and still 0.0.0.0: no server has given it an address.
    bool no_address = false;
    bool password_protected = false;
    // Set by the window: the device did not answer the search after a
    // firmware upload.
    bool silent_after_upload = false;

    // A remark the row is drawn in the warning colour for: all but the password.
    bool names_problem() const;
};

// The remarks of one record. listed holds the records to look for a shared
// IP among (the record itself may be among them); interfaces are those the
// search found (discovery_interfaces).
DeviceRemarks device_remarks(const DeviceRecord &record,
                             const std::vector<const DeviceRecord *> &listed,
                             const std::vector<NetInterface> &interfaces);

// The "uwagi" cell: the remarks in their order, joined by "; ". A device in
// another subnet reads "inna podsieć niż eth0 (198.18.0.1/24, 192.168.1.5/24)".
wxString remarks_text(const DeviceRemarks &remarks);
// Stable keys of the remarks for scripts ("other_subnet", "duplicate_ip",
// "no_address", "password_protected"), in the same order.
std::vector<std::string> remark_keys(const DeviceRemarks &remarks);

// 24 for 255.255.255.0: the leading one bits of a mask in network order.
int prefix_length(uint32_t mask);
// "192.168.1.5/24"
wxString address_with_prefix(uint32_t address, uint32_t mask);
// "198.18.0.1/24, 192.168.1.5/24": addresses with the prefixes of their masks, in order.
wxString addresses_with_prefixes(const std::vector<uint32_t> &addresses,
                                 const std::vector<uint32_t> &masks);
// Where a search looked: "Szukano na: eth0 (192.168.1.5/24), wlan0
// (10.0.0.3/24)", the interfaces the probes went out of; or that no
// interface has an IPv4 address.
wxString searched_interfaces_text(const std::vector<NetInterface> &interfaces);
