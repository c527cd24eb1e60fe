// The apply-file reader over any text, and every change it reads applied to
// a 615 and a 616 that report values the pages would settle: the reader
// never reads past its input nor recurses with the nesting, and a change
// that passes leaves every field it does not name as the device reported it.
#include <cstring>
#include <string>
#include <vector>

#include "plan/settings_change.h"
#include "plan/settings_plan.h"
#include "plan/settings_rules.h"
#include "rules/field_rules.h"
#include "fuzz_support.h"

namespace {

DeviceRecord odd_device(int32_t model)
{
    DeviceRecord record{};
    record.generation = GENERATION_BOOT;
    record.port = 68;
    record.frame_version = 2;
    record.model = model;
    record.fw_minor = 1;
    record.address_mode = 9;
    record.ethernet_mode = 0xFA;
    std::strcpy(record.name, "\xC5\x81\xC3\xB3" "d\xC5\xBA");
    record.settings[SETTINGS_VERSION] = 2;
    record.settings[SETTINGS_MODBUS_ADDRESS] = 0;
    record.settings[SETTINGS_PORT1_TYPE] = 255;
    record.settings[SETTINGS_PORT2_TYPE] = 1;
    for (int i = 7; i < SETTINGS_SIZE; ++i)
        record.settings[i] = static_cast<uint8_t>(i * 37);
    return record;
}

void check_change(const DeviceRecord &device, const SettingsChange &change)
{
    DeviceRecord record = device;
    std::string message;
    if (!change_record(&record, change, PasswordTexts{}, &message)) {
        require(!message.empty());
        require(std::memcmp(&record, &device, sizeof record) == 0);
        return;
    }
    require(change.address_mode || record.address_mode == device.address_mode);
    require(change.ethernet_index || record.ethernet_mode == device.ethernet_mode);
    require(change.name || std::memcmp(record.name, device.name, sizeof record.name) == 0);
    require(change.ip || std::memcmp(record.ip_address, device.ip_address, 4) == 0);
    require(change.port1 || record.settings[SETTINGS_PORT1_TYPE] == 255);
    require(change.port2 || record.settings[SETTINGS_PORT2_TYPE] == 1);
    require(change.modbus || record.settings[SETTINGS_MODBUS_ADDRESS] == 0);
    require(strnlen(record.name, RECORD_TEXT_SIZE) < size_t(RECORD_TEXT_SIZE));

    // The plan a preview shows passes the same rules, touches no password,
    // and names nothing that the change did not: an unnamed byte stays.
    DeviceRecord planned = device;
    require(planned_record(&planned, change, &message));
    require(std::memcmp(planned.current_password, device.current_password,
                        sizeof planned.current_password) == 0);
    for (const FieldChange &difference : settings_differences(device, planned))
        require(difference.field.compare(0, 14, "settings byte ") != 0);
    if (!names_anything(change))
        require(settings_differences(device, planned).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto copy = exact_copy(data, size);
    const std::string text(reinterpret_cast<const char *>(copy.get()), size);
    std::vector<ApplyEntry> entries;
    std::string error;
    if (!read_apply_text(text, &entries, &error)) {
        require(!error.empty());
        return 0;
    }
    static const DeviceRecord io_module = odd_device(MODEL_IO_MODULE);
    static const DeviceRecord converter = odd_device(MODEL_CONVERTER);
    for (const ApplyEntry &entry : entries) {
        for (const InputChange &input : entry.change.inputs)
            require(input.number >= 1 && input.number <= 8);
        check_change(io_module, entry.change);
        check_change(converter, entry.change);
    }
    return 0;
}
