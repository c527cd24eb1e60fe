#include "rules/device_remarks.h"

#include <cstring>

#include <wx/arrstr.h>

#include "rules/display_text.h"

namespace {

constexpr int ADDRESS_MODE_BOOTP = 1;
constexpr int ADDRESS_MODE_DHCP = 2;

uint32_t record_ip(const DeviceRecord &record)
{
    uint32_t address;
    std::memcpy(&address, record.ip_address, sizeof address);
    return address;
}

bool same_interface(const DeviceRecord &a, const DeviceRecord &b)
{
    // The bound matters because a name may fill its array without a terminator. Two empty names
    // count as the same interface.
    return std::strncmp(a.interface_name, b.interface_name, INTERFACE_NAME_SIZE) == 0;
}

// The interface the device answered on: by its index, or by its name when
// the index has changed since (an adapter plugged in again).
const NetInterface *answered_on(const DeviceRecord &record,
                                const std::vector<NetInterface> &interfaces)
{
    // Index 0 means no index was recorded. This pass covers the whole list before names are tried,
    // so an index match wins over a name match earlier in the list.
    for (const NetInterface &interface : interfaces)
        if (record.interface_index != 0 && interface.index == record.interface_index)
            return &interface;
    for (const NetInterface &interface : interfaces)
        if (record.interface_name[0] != '\0' &&
            std::strncmp(interface.name, record.interface_name, INTERFACE_NAME_SIZE) == 0)
            return &interface;
    return nullptr;
}

// The kernel takes any bytes in a name, controls among them; nearly all are ASCII.
wxString interface_label(const char *name)
{
    const std::string bytes(name, strnlen(name, INTERFACE_NAME_SIZE));
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    return shown_text(text.empty() ? wxString(bytes.data(), wxConvISO8859_1, bytes.size()) : text);
}

wxString mac_list(const std::vector<std::array<uint8_t, 6>> &macs)
{
    wxString text;
    for (const std::array<uint8_t, 6> &mac : macs) {
        uint8_t bytes[6];
        std::memcpy(bytes, mac.data(), sizeof bytes);
        if (!text.empty())
            text += wxS(", ");
        text += mac_text(bytes);
    }
    return text;
}

}  // namespace

bool DeviceRemarks::names_problem() const
{
    // Password protection is left out: it is shown as a remark but does not count as a problem.
    return other_subnet || !same_ip_as.empty() || no_address || silent_after_upload;
}

DeviceRemarks device_remarks(const DeviceRecord &record,
                             const std::vector<const DeviceRecord *> &listed,
                             const std::vector<NetInterface> &interfaces)
{
    DeviceRemarks remarks;
    const uint32_t ip = record_ip(record);
    if (ip != 0) {
        // An interface this PC knows no address of says nothing about reach.
        const NetInterface *interface = answered_on(record, interfaces);
        if (interface != nullptr && !interface->addresses.empty()) {
            bool in_subnet = false;
            for (size_t i = 0; i < interface->addresses.size() && i < interface->masks.size(); ++i)
                if ((ip & interface->masks[i]) == (interface->addresses[i] & interface->masks[i]))
                    in_subnet = true;
            if (!in_subnet && !interface->masks.empty()) {
                remarks.other_subnet = true;
                remarks.interface_name = std::string(
                    interface->name, strnlen(interface->name, INTERFACE_NAME_SIZE));
                remarks.pc_addresses = interface->addresses;
                remarks.pc_masks = interface->masks;
            }
        }
        // Devices in different segments, behind different interfaces, may
        // share an address without ever meeting on the wire.
        for (const DeviceRecord *other : listed)
            if (other != &record && std::memcmp(other->mac, record.mac, 6) != 0 &&
                record_ip(*other) == ip && same_interface(*other, record)) {
                std::array<uint8_t, 6> mac;
                std::memcpy(mac.data(), other->mac, mac.size());
                remarks.same_ip_as.push_back(mac);
            }
    }
    remarks.no_address = ip == 0 && (record.address_mode == ADDRESS_MODE_BOOTP ||
                                     record.address_mode == ADDRESS_MODE_DHCP);
    remarks.password_protected = record.password_protected != 0;
    return remarks;
}

wxString remarks_text(const DeviceRemarks &remarks)
{
    wxArrayString parts;
    if (remarks.other_subnet) {
        parts.Add(wxString::FromUTF8("inna podsieć niż ") +
                  interface_label(remarks.interface_name.c_str()) + wxS(" (") +
                  addresses_with_prefixes(remarks.pc_addresses, remarks.pc_masks) + wxS(")"));
    }
    if (!remarks.same_ip_as.empty())
        parts.Add(wxS("ten sam adres IP co ") + mac_list(remarks.same_ip_as));
    if (remarks.no_address)
        parts.Add(wxS("brak adresu (BOOTP/DHCP)"));
    if (remarks.password_protected)
        parts.Add(wxString::FromUTF8("chroniony hasłem"));
    if (remarks.silent_after_upload)
        parts.Add(wxString::FromUTF8("nie odpowiada po załadowaniu"));
    wxString text;
    for (const wxString &part : parts)
        text += (text.empty() ? wxS("") : wxS("; ")) + part;
    return text;
}

std::vector<std::string> remark_keys(const DeviceRemarks &remarks)
{
    std::vector<std::string> keys;
    if (remarks.other_subnet)
        keys.push_back("other_subnet");
    if (!remarks.same_ip_as.empty())
        keys.push_back("duplicate_ip");
    if (remarks.no_address)
        keys.push_back("no_address");
    if (remarks.password_protected)
        keys.push_back("password_protected");
    return keys;
}

int prefix_length(uint32_t mask)
{
    // Network order: the first byte in memory holds the leading bits.
    uint8_t bytes[4];
    std::memcpy(bytes, &mask, sizeof bytes);
    uint32_t bits = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                    bytes[3];
    int length = 0;
    while (length < 32 && (bits & 0x80000000u) != 0) {
        bits <<= 1;
        ++length;
    }
    return length;
}

wxString address_with_prefix(uint32_t address, uint32_t mask)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return wxString::Format(wxS("%s/%d"), ip_text(bytes), prefix_length(mask));
}

wxString addresses_with_prefixes(const std::vector<uint32_t> &addresses,
                                 const std::vector<uint32_t> &masks)
{
    wxString text;
    for (size_t i = 0; i < addresses.size() && i < masks.size(); ++i)
        text += (text.empty() ? wxS("") : wxS(", ")) + address_with_prefix(addresses[i], masks[i]);
    return text;
}

wxString searched_interfaces_text(const std::vector<NetInterface> &interfaces)
{
    wxString list;
    for (const NetInterface &interface : interfaces) {
        if (!interface.probed)
            continue;
        list += (list.empty() ? wxS("") : wxS(", ")) + interface_label(interface.name) + wxS(" (") +
                addresses_with_prefixes(interface.addresses, interface.masks) + wxS(")");
    }
    if (list.empty())
        return wxString::FromUTF8("Żaden interfejs sieciowy nie ma adresu IPv4");
    return wxS("Szukano na: ") + list;
}
