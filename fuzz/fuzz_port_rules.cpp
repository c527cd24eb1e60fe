// The ports and inputs pages of models 615 and 616 over any settings block a
// device may report: what the pages load, applied back unchanged, gives the
// block back as it came but for the codes the pages settle (a port code with
// no item goes back as 0) and is refused only for the values the checks
// refuse. The input name slots: a typed name is stored as its first 8 bytes
// and shows as a prefix of them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "rules/port_rules.h"
#include "fuzz_support.h"

namespace {

constexpr size_t HEADER_SIZE = SETTINGS_SIZE + 1;  // the block, then fw_minor

void check_io_module(const DeviceRecord &record)
{
    const uint8_t *block = record.settings;
    DeviceRecord copy = record;
    const PortsResult refused = apply_io_ports_values(io_ports_values(record), &copy);
    const uint8_t address = block[SETTINGS_MODBUS_ADDRESS];
    require(refused.has_value() == (address < 1 || address > 247));
    if (refused) {
        require(refused->field == PortsField::modbus_address);
        require(std::memcmp(&copy, &record, sizeof copy) == 0);
    } else {
        for (int port : {SETTINGS_PORT1_TYPE, SETTINGS_PORT2_TYPE}) {
            const bool has_item = block[port] == 0 || (block[port] >= 3 && block[port] <= 14);
            require(copy.settings[port] == (has_item ? block[port] : 0));
            copy.settings[port] = block[port];
        }
        require(std::memcmp(&copy, &record, sizeof copy) == 0);
    }

    apply_io_inputs_values(io_inputs_values(record), &copy);
    require(std::memcmp(&copy, &record, sizeof copy) == 0);
}

void check_converter(const DeviceRecord &record)
{
    const uint8_t *block = record.settings;
    DeviceRecord copy = record;
    const PortsResult refused = apply_converter_ports_values(converter_ports_values(record), &copy);
    const uint8_t address = block[SETTINGS_MODBUS_ADDRESS];
    const bool sending = has_receiver(record) && std::memcmp(block + SETTINGS_RECEIVER_IP,
                                                             "\0\0\0\0", 4) != 0;
    const bool no_port =
        block[SETTINGS_RECEIVER_PORT] == 0 && block[SETTINGS_RECEIVER_PORT + 1] == 0;
    if (address < 1 || address > 247) {
        require(refused && refused->field == PortsField::modbus_address);
        require(std::memcmp(&copy, &record, sizeof copy) == 0);
        return;
    }
    if (sending && no_port) {
        require(refused && refused->field == PortsField::receiver_port);
        return;
    }
    require(!refused);
    for (int port : {SETTINGS_PORT1_TYPE, SETTINGS_PORT2_TYPE}) {
        const bool has_item = block[port] == 0 || (block[port] >= 3 && block[port] <= 5);
        require(copy.settings[port] == (has_item ? block[port] : 0));
        copy.settings[port] = block[port];
    }
    require(std::memcmp(&copy, &record, sizeof copy) == 0);
}

void check_name_slot(const uint8_t *typed, size_t size)
{
    const wxString name = wxString::FromUTF8(reinterpret_cast<const char *>(typed), size);
    // The toolkit takes encoded surrogates as UTF-8; the devices' names do not.
    for (const wxUniChar c : name)
        if (c.GetValue() >= 0xD800 && c.GetValue() <= 0xDFFF)
            return;
    uint8_t slot[INPUT_NAME_SIZE];
    store_input_name(name, slot);
    const wxScopedCharBuffer bytes = name.utf8_str();
    const size_t stored = std::min<size_t>(bytes.length(), INPUT_NAME_SIZE);
    require(std::memcmp(slot, bytes.data(), stored) == 0);
    for (size_t i = stored; i < INPUT_NAME_SIZE; ++i)
        require(slot[i] == 0);
    // What the slot shows is the name's start, at most a cut character short.
    const wxString shown_text = input_name_text(slot);
    const wxScopedCharBuffer shown = shown_text.utf8_str();
    const size_t kept = std::strlen(bytes.data()) < stored ? std::strlen(bytes.data()) : stored;
    require(shown.length() <= kept && kept - shown.length() < 4);
    require(std::memcmp(shown.data(), bytes.data(), shown.length()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER_SIZE || size > HEADER_SIZE + 64)
        return -1;
    std::unique_ptr<uint8_t[]> input = exact_copy(data, size);
    std::unique_ptr<DeviceRecord> record(new DeviceRecord{});
    std::memcpy(record->settings, input.get(), SETTINGS_SIZE);
    record->fw_minor = input[SETTINGS_SIZE];

    record->model = 615;
    check_io_module(*record);
    record->model = 616;
    check_converter(*record);
    check_name_slot(input.get() + HEADER_SIZE, size - HEADER_SIZE);
    return 0;
}
