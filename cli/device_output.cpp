#include "cli/device_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <wx/string.h>

#include "cli/cli_text.h"
#include "rules/device_remarks.h"

using json = nlohmann::ordered_json;

// The result is a string for the known modes and a number otherwise: 2 gives "dhcp", 7 gives 7.
// Readers of the JSON must accept both types.
json address_mode_json(int32_t address_mode)
{
    switch (address_mode) {
    case 0:
        return "static";
    case 1:
        return "bootp";
    case 2:
        return "dhcp";
    default:
        return address_mode;
    }
}

namespace {

// The name of the interface the device answered on; null when unknown, or
// when it is not UTF-8 (the kernel allows any bytes in a name).
json interface_json(const DeviceRecord &record)
{
    // strnlen stops at the field's size, so a name that fills it without a closing zero is not
    // read past its end.
    const std::string name(record.interface_name, strnlen(record.interface_name, INTERFACE_NAME_SIZE));
    // FromUTF8 returns an empty string for invalid bytes, which the second test relies on.
    if (name.empty() || wxString::FromUTF8(name.data(), name.size()).empty())
        return nullptr;
    return name;
}

}  // namespace

json device_json(const DeviceRecord &record, const std::vector<std::string> &remarks)
{
    // Decides which fields are null. Both branches of each choice are wrapped in json because the
    // conditional operator needs one common type.
    const bool boot = record.generation == GENERATION_BOOT;
    // name_hex is made from the raw bytes, so a name that is not UTF-8 is still reported: bytes 41
    // B3 give an empty name but "41b3" here.
    const size_t name_length = strnlen(record.name, RECORD_TEXT_SIZE);
    // Numbers only the first generation reports are null for the second.
    json device = {
        {"mac", mac_string(record.mac)},
        {"generation", boot ? 1 : 2},
        {"frame_version", boot ? json(record.frame_version) : json(nullptr)},
        {"model", boot ? json(record.model) : json(nullptr)},
        {"model_name", record_text(record.model_name)},
        {"serial", boot ? json(record.serial) : json(nullptr)},
        {"serial_text", record_text(record.serial_text)},
        {"name", record_text(record.name)},
        {"name_hex", hex_string(reinterpret_cast<const uint8_t *>(record.name), name_length)},
        {"firmware", record_text(record.firmware_text)},
        {"ip", ip_string(record.ip_address)},
        {"mask", ip_string(record.subnet_mask)},
        {"gateway", ip_string(record.gateway)},
        {"restrict_ip", ip_string(record.restrict_ip)},
        {"address_mode", address_mode_json(record.address_mode)},
        {"ethernet_mode", record.ethernet_mode},
        {"password_protected", record.password_protected != 0},
        {"settings_hex", boot ? json(hex_string(record.settings, SETTINGS_SIZE)) : json(nullptr)},
        {"interface", interface_json(record)},
        {"remarks", remarks},
    };
    return device;
}

std::string device_table(const std::vector<const DeviceRecord *> &records)
{
    using Row = std::array<std::string, 6>;
    // The header is an ordinary first row, so its titles count towards the widths too.
    std::vector<Row> rows = {{"typ", "nr", "nazwa", "firmware", "MAC", "IP"}};
    for (const DeviceRecord *record : records)
        rows.push_back({terminal_safe(record_text(record->model_name)),
                        terminal_safe(record_text(record->serial_text)),
                        terminal_safe(record_text(record->name)),
                        terminal_safe(record_text(record->firmware_text)),
                        mac_string(record->mac), ip_string(record->ip_address)});
    // Each width is the largest in its column, so the subtraction in the padding below cannot go
    // under zero.
    std::array<size_t, 6> widths{};
    for (const Row &row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], display_width(row[column]));
    std::string table;
    for (const Row &row : rows) {
        std::string line;
        // Padding counts characters, not bytes: "łąka" is 4 wide under "nazwa" (5), so it gets 5 -
        // 4 + 2 = 3 spaces. The last column gets none.
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line.append(widths[column] - display_width(row[column]) + 2, ' ');
        }
        table += line + "\n";
    }
    return table;
}

std::string remarks_lines(const std::vector<const DeviceRecord *> &records,
                          const std::vector<NetInterface> &interfaces)
{
    std::string lines;
    for (const DeviceRecord *record : records) {
        const wxString text = remarks_text(device_remarks(*record, records, interfaces));
        if (!text.empty())
            lines += mac_string(record->mac) + ": " + terminal_safe(text.utf8_string()) + "\n";
    }
    return lines;
}
