/*
 * Computes consecutive IPv4 addresses as 32-bit numbers, so that stepping, masking and comparing
 * are plain arithmetic, and turns them back into bytes or text for the results. plan_addresses
 * first indexes the addresses that stay in use, then walks the named devices in order and checks
 * each new address against its subnet and that index. Refusals are collected rather than thrown,
 * so one plan can report several. address_change turns a single planned address into a settings
 * change.
 */
#include "rules/language.h"
#include "plan/address_plan.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "plan/plan_text.h"

namespace {

uint32_t number(const Address &address)
{
    return uint32_t(address[0]) << 24 | uint32_t(address[1]) << 16 | uint32_t(address[2]) << 8 |
           address[3];
}

Address address_of(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

std::string text(uint32_t value)
{
    const Address address = address_of(value);
    uint8_t bytes[4];
    std::memcpy(bytes, address.data(), sizeof bytes);
    return ip_string(bytes);
}

// Ones, then zeros: 255.255.255.0 is one, 255.0.255.0 is none.
bool contiguous(uint32_t mask)
{
    return (~mask & (~mask + 1)) == 0;
}

int prefix_length(uint32_t mask)
{
    int length = 0;
    // The length test comes first because a shift by 32 would be undefined.
    for (; length < 32 && (mask & (0x80000000u >> length)); ++length) {
    }
    return length;
}

uint64_t mac_key(const uint8_t (&mac)[6])
{
    uint64_t key = 0;
    for (const uint8_t byte : mac)
        key = key << 8 | byte;
    return key;
}

}  // namespace

AddressPlan plan_addresses(const Address &first, uint32_t step,
                           const std::vector<const DeviceRecord *> &named,
                           const std::optional<Address> &mask,
                           const std::vector<const DeviceRecord *> &listed)
{
    AddressPlan plan;
    // The addresses that stay in use, worked out once: the window passes
    // thousands of devices, and a scan of every pair froze it.
    std::unordered_set<uint64_t> renumbered;
    // Matched by MAC, not by pointer or address: an address given up by a named device is free for
    // another one in the same plan.
    for (const DeviceRecord *device : named)
        renumbered.insert(mac_key(device->mac));
    std::unordered_map<uint32_t, std::vector<const DeviceRecord *>> kept;
    for (const DeviceRecord *other : listed) {
        if (renumbered.count(mac_key(other->mac)) == 0)
            kept[number({other->ip_address[0], other->ip_address[1], other->ip_address[2],
                         other->ip_address[3]})]
                .push_back(other);
    }
    const uint64_t start = number(first);
    for (size_t i = 0; i < named.size(); ++i) {
        const uint64_t next = start + uint64_t(step) * i;
        if (next > 0xFFFFFFFFu) {
            plan.refusals.push_back(
                tr_format("adresy wychodzą poza 255.255.255.255 przy urządzeniu %lu",
                          static_cast<unsigned long>(i + 1)));
            plan.refused.push_back({AddressRefusal::past_end, i, "", "", ""});
            break;
        }
        const uint32_t value = uint32_t(next);
        // Stored before the checks, so places match those in named even for refused addresses;
        // only empty refusals mean the plan holds.
        plan.addresses.push_back(address_of(value));

        Address device_mask;
        if (mask)
            device_mask = *mask;
        else
            std::memcpy(device_mask.data(), named[i]->subnet_mask, device_mask.size());
        const uint32_t bits = number(device_mask);
        if (!contiguous(bits)) {
            plan.refusals.push_back(tr_format("%s (urządzenia %s) nie jest maską podsieci",
                                              text(bits), mac_string(named[i]->mac)));
            plan.refused.push_back(
                {AddressRefusal::no_mask, i, text(bits), "", mac_string(named[i]->mac)});
            continue;
        }
        const uint32_t network = uint32_t(start) & bits;
        const std::string subnet = text(network) + "/" + std::to_string(prefix_length(bits));
        // The window's texts for the same refusals (app/plan_commands.cpp).
        const auto refuse = [&](AddressRefusal::Kind kind, const char *format) {
            plan.refusals.push_back(tr_format(format, text(value), subnet));
            plan.refused.push_back({kind, i, text(value), subnet, ""});
        };
        if ((value & bits) != network)
            refuse(AddressRefusal::past_subnet, wxTRANSLATE("%s wychodzi poza podsieć %s"));
        else if (value == network)
            refuse(AddressRefusal::network, wxTRANSLATE("%s jest adresem sieci %s"));
        else if (value == (network | ~bits))
            refuse(AddressRefusal::broadcast,
                   wxTRANSLATE("%s jest adresem rozgłoszeniowym podsieci %s"));
        // Also reached after a subnet refusal, so one address can be refused on both counts, and
        // once more for each device sharing it.
        const auto users = kept.find(value);
        if (users == kept.end())
            continue;
        for (const DeviceRecord *other : users->second) {
            plan.refusals.push_back(
                tr_format("%s jest już używany przez %s, które nie dostaje nowego adresu",
                          text(value), mac_string(other->mac)));
            plan.refused.push_back(
                {AddressRefusal::used, i, text(value), "", mac_string(other->mac)});
        }
    }
    return plan;
}

SettingsChange address_change(const Address &address, const std::optional<std::string> &mask,
                              const std::optional<std::string> &gateway)
{
    SettingsChange change;
    change.address_mode = 0;
    uint8_t bytes[4];
    std::memcpy(bytes, address.data(), sizeof bytes);
    change.ip = ip_string(bytes);
    change.mask = mask;
    change.gateway = gateway;
    return change;
}
