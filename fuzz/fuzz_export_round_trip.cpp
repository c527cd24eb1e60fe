// Any record a device could report, exported and read back as an apply
// file: the entry parses, passes the pages' rules, and changes nothing
// (so export then apply sends nothing), and it never names a password.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plan/settings_change.h"
#include "plan/settings_plan.h"
#include "plan/settings_rules.h"

namespace {

// The bytes as a record: reach, identity numbers, settings and a name.
DeviceRecord record_of(const uint8_t *data, size_t size)
{
    DeviceRecord record{};
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    record.generation = next() & 1;
    record.port = record.generation == GENERATION_BOOT ? 68 : 546;
    record.frame_version = record.generation == GENERATION_BOOT ? 1 + next() % 3 : 0;
    const uint8_t model = next();
    record.model = record.generation != GENERATION_BOOT ? 0
                   : model % 3 == 0                     ? 615
                   : model % 3 == 1                     ? 616
                                                        : model;
    record.fw_minor = next() % 4;
    record.address_mode = next() % 5;
    record.ethernet_mode = next();
    record.password_protected = next() & 1;
    for (uint8_t *field :
         {record.ip_address, record.subnet_mask, record.gateway, record.restrict_ip})
        for (int i = 0; i < 4; ++i)
            field[i] = next();
    for (uint8_t &byte : record.settings)
        byte = next();
    record.settings[SETTINGS_VERSION] %= 4;
    size_t length = 0;
    while (at < size && length < size_t(RECORD_TEXT_SIZE - 1))
        record.name[length++] = static_cast<char>(next());
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto copy = exact_copy(data, size);
    const DeviceRecord record = record_of(copy.get(), size);
    // A first-generation name is at most 16 bytes: the frame carries no more.
    DeviceRecord device = record;
    if (device.generation == GENERATION_BOOT) {
        std::memset(device.name + 16, 0, sizeof device.name - 16);
        if (device.frame_version == 1)
            std::memset(device.name, 0, sizeof device.name);
    }
    const nlohmann::ordered_json entry = export_entry(device);
    const std::string text = nlohmann::ordered_json::array({entry}).dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    require(text.find("password") == std::string::npos);
    std::vector<ApplyEntry> entries;
    std::string error;
    require(read_apply_text(text, &entries, &error));
    require(entries.size() == 1);
    require(preview_change(device, entries[0].change).kind == ChangePreview::unchanged);
    // Not one byte moves, those no key names included.
    if (names_anything(entries[0].change)) {
        DeviceRecord planned = device;
        require(planned_record(&planned, entries[0].change, &error));
        require(std::memcmp(&planned, &device, sizeof device) == 0);
    }
    return 0;
}
