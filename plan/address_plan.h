// Static addresses in sequence for devices named in order: the first
// address, first + step, ... The plan is refused as a whole, before
// anything is sent, when an address cannot be a host of its subnet or is
// already another device's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comm/device_record.h"
#include "plan/settings_change.h"

using Address = std::array<uint8_t, 4>;

// Why an address is refused, for a front end that words it in its own language.
struct AddressRefusal {
    enum Kind { past_end, no_mask, past_subnet, network, broadcast, used } kind;
    size_t device;          // the place of the named device (0 the first)
    std::string address;    // the offending address (past_end: none; no_mask: the mask)
    std::string subnet;     // "192.168.1.0/24" (past_subnet, network, broadcast)
    std::string other_mac;  // used: the device that has it; no_mask: the device's own
};

struct AddressPlan {
    std::vector<Address> addresses;     // one per named device, in their order
    std::vector<std::string> refusals;  // each names an offending address; empty: the plan holds
    std::vector<AddressRefusal> refused;  // the same, one for each refusal
};

// named: the devices to renumber, in order; mask: the mask they are given,
// or none to keep each device's own; listed: every device the search found.
// The subnet is the first address's under each device's mask: an address
// that is its network or broadcast address, that lies outside it (or past
// 255.255.255.255), or that a listed device not being renumbered uses is
// refused. A mask whose ones are not contiguous is refused too.
// The change that gives a device its planned address: static, the address,
// and the mask and gateway when given; nothing else.
SettingsChange address_change(const Address &address, const std::optional<std::string> &mask,
                              const std::optional<std::string> &gateway);

AddressPlan plan_addresses(const Address &first, uint32_t step,
                           const std::vector<const DeviceRecord *> &named,
                           const std::optional<Address> &mask,
                           const std::vector<const DeviceRecord *> &listed);
