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

struct AddressPlan {
    std::vector<Address> addresses;     // one per named device, in their order
    std::vector<std::string> refusals;  // each names an offending address; empty: the plan holds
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
