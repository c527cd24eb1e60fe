/*
 * Moves between device records and settings texts in both directions. preview_change applies a
 * SettingsChange to a copy of the record through planned_record and lists what differs;
 * export_entry goes the other way and writes a record as an apply-file entry. Both use the same
 * small text helpers, so a preview names values much as an apply file spells them. For a device
 * with port pages, each exported setting is then tried by planning it on a copy, and kept if no
 * byte of the record moves.
 */
#include "plan/settings_plan.h"

#include <algorithm>
#include <cstring>

#include "plan/plan_text.h"
#include "plan/settings_rules.h"
#include "rules/field_rules.h"
#include "rules/port_rules.h"

namespace {

bool has_page(const DeviceRecord &record, ConfigPage page)
{
    const std::vector<ConfigPage> pages = config_pages(record);
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// strnlen stops at the end of the array, so a name that fills it without a closing zero is still
// read within bounds.
std::string name_bytes(const DeviceRecord &record)
{
    return std::string(record.name, strnlen(record.name, sizeof record.name));
}

// A mode outside the table keeps its number: 7 reads "7".
std::string address_mode_word(int32_t mode)
{
    return mode >= 0 && mode <= 2 ? ADDRESS_MODE_WORDS[size_t(mode)] : std::to_string(mode);
}

// The word of the link-mode bits, when a word gives exactly these bits back.
std::optional<std::string> ethernet_word(const DeviceRecord &record)
{
    // Bits go to an index and back; a value that does not survive the trip has no word. The
    // comparison comes before ETHERNET_WORDS is indexed, so an index without bits of its own never
    // reaches the list.
    const int index = ethernet_mode_index(record.generation, record.ethernet_mode);
    const std::optional<int32_t> bits = ethernet_mode_bits(index);
    if (!bits || *bits != record.ethernet_mode)
        return std::nullopt;
    return ETHERNET_WORDS[size_t(index)];
}

std::string restrict_text(const DeviceRecord &record)
{
    const uint8_t none[4] = {0, 0, 0, 0};
    return std::memcmp(record.restrict_ip, none, sizeof none) == 0 ? "none"
                                                                   : ip_string(record.restrict_ip);
}

// input counts from 0 here, while the texts count from 1. The pointer leads into record itself and
// lasts no longer than it does.
const uint8_t *name_slot(const DeviceRecord &record, int input)
{
    return record.settings + SETTINGS_INPUT_NAMES + input * INPUT_NAME_SIZE;
}

// An input as "--input" reads it after "N:": NAME:MODE, or MODE alone for a
// block that keeps no names.
std::string input_text(const DeviceRecord &record, int input)
{
    const std::string mode = std::to_string(record.settings[SETTINGS_INPUT_MODES + input]);
    if (!has_input_names(record))
        return mode;
    return input_name_text(name_slot(record, input)).utf8_string() + ":" + mode;
}

std::string receiver_text(const DeviceRecord &record)
{
    uint8_t address[4];
    std::memcpy(address, record.settings + SETTINGS_RECEIVER_IP, sizeof address);
    const uint8_t none[4] = {0, 0, 0, 0};
    // The address alone decides: with all four bytes zero the text is "none", whatever the port
    // bytes hold.
    if (std::memcmp(address, none, sizeof none) == 0)
        return "none";
    // The port is stored high byte first: bytes 1 and 246 give 1 * 256 + 246 = 502.
    const unsigned port = unsigned(record.settings[SETTINGS_RECEIVER_PORT]) << 8 |
                          record.settings[SETTINGS_RECEIVER_PORT + 1];
    return ip_string(address) + ":" + std::to_string(port);
}

bool same_bytes(const uint8_t *a, const uint8_t *b, size_t count)
{
    return std::memcmp(a, b, count) == 0;
}

// Whether one key's value, applied alone, passes the rules and leaves every
// byte of the record as it is.
bool gives_back_exactly(const DeviceRecord &record, const std::string &key,
                        const nlohmann::ordered_json &value)
{
    std::vector<ApplyEntry> entries;
    std::string message;
    // The dump and parse below turn this ordered object into the plain json that parse_apply_file
    // takes.
    const nlohmann::ordered_json alone = {{"mac", mac_string(record.mac)}, {key, value}};
    if (!parse_apply_file(nlohmann::json::array({nlohmann::json::parse(alone.dump())}), &entries,
                          &message))
        return false;
    // The rules work on a copy, and comparing the whole record also catches a side effect on other
    // fields, not just a wrong value for this key.
    DeviceRecord planned = record;
    return planned_record(&planned, entries[0].change, &message) &&
           std::memcmp(&planned, &record, sizeof record) == 0;
}

// The entry without what would not give the device's value back exactly
// (a receiver of port 0, say, which the page refuses): each key, and each
// input, is tried alone through the rules.
nlohmann::ordered_json given_back_exactly(const DeviceRecord &record,
                                          const nlohmann::ordered_json &entry)
{
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    for (const auto &[key, value] : entry.items()) {
        if (key == "mac") {
            kept[key] = value;
        } else if (value.is_array()) {
            // List items are tried one by one, so an input that fails costs only itself; a list
            // left empty drops its key.
            nlohmann::ordered_json items = nlohmann::ordered_json::array();
            for (const auto &item : value)
                if (gives_back_exactly(record, key, item))
                    items.push_back(item);
            if (!items.empty())
                kept[key] = items;
        } else if (gives_back_exactly(record, key, value)) {
            kept[key] = value;
        }
    }
    return kept;
}

}  // namespace

// Lists what differs in a fixed order, with the old and the new text. before alone decides which
// pages and names apply, so both records must describe one device. A password change is not seen
// here; preview_change adds it.
std::vector<FieldChange> settings_differences(const DeviceRecord &before, const DeviceRecord &after)
{
    std::vector<FieldChange> changes;
    // Compares the texts, not the bytes, so a difference the text does not show, such as name
    // bytes after the first zero, is not listed.
    const auto differ = [&](const std::string &field, const std::string &now,
                            const std::string &next) {
        if (now != next)
            changes.push_back({field, now, next});
    };
    differ("name", name_bytes(before), name_bytes(after));
    differ("address_mode", address_mode_word(before.address_mode),
           address_mode_word(after.address_mode));
    differ("ip", ip_string(before.ip_address), ip_string(after.ip_address));
    differ("mask", ip_string(before.subnet_mask), ip_string(after.subnet_mask));
    differ("gateway", ip_string(before.gateway), ip_string(after.gateway));
    differ("restrict", restrict_text(before), restrict_text(after));
    if (before.ethernet_mode != after.ethernet_mode) {
        const auto word = [](const DeviceRecord &record) {
            return ethernet_word(record).value_or("bits " + std::to_string(record.ethernet_mode));
        };
        changes.push_back({"ethernet", word(before), word(after)});
    }

    // The settings block: each byte under the key that names it, the rest by number.
    bool named[SETTINGS_SIZE] = {};
    // named marks the bytes that a key below accounts for. A new key has to mark its bytes, or the
    // last loop reports them a second time.
    const bool io_module = has_page(before, ConfigPage::io_ports);
    const bool converter = has_page(before, ConfigPage::converter_ports);
    if (io_module || converter) {
        const struct {
            const char *field;
            int offset;
        } codes[] = {{"modbus", SETTINGS_MODBUS_ADDRESS},
                     {"port1", SETTINGS_PORT1_TYPE},
                     {"port2", SETTINGS_PORT2_TYPE}};
        for (const auto &code : codes) {
            named[code.offset] = true;
            differ(code.field, std::to_string(before.settings[code.offset]),
                   std::to_string(after.settings[code.offset]));
        }
    }
    if (io_module) {
        for (int input = 0; input < INPUT_COUNT; ++input) {
            named[SETTINGS_INPUT_MODES + input] = true;
            // In a block without names these bytes stay unmarked, so a change in them still comes
            // up by number.
            if (has_input_names(before))
                std::fill_n(named + SETTINGS_INPUT_NAMES + input * INPUT_NAME_SIZE, INPUT_NAME_SIZE,
                            true);
            // Mode and name are compared as raw bytes over the full slot, yet an input gives a
            // single change.
            const bool same =
                before.settings[SETTINGS_INPUT_MODES + input] ==
                    after.settings[SETTINGS_INPUT_MODES + input] &&
                (!has_input_names(before) ||
                 same_bytes(name_slot(before, input), name_slot(after, input), INPUT_NAME_SIZE));
            if (!same)
                changes.push_back({"input " + std::to_string(input + 1), input_text(before, input),
                                   input_text(after, input)});
        }
    }
    if (converter && has_receiver(before)) {
        // The + 2 takes in both port bytes; address and port form one span and one change.
        std::fill(named + SETTINGS_RECEIVER_IP, named + SETTINGS_RECEIVER_PORT + 2, true);
        if (!same_bytes(before.settings + SETTINGS_RECEIVER_IP,
                        after.settings + SETTINGS_RECEIVER_IP,
                        SETTINGS_RECEIVER_PORT + 2 - SETTINGS_RECEIVER_IP))
            changes.push_back({"receiver", receiver_text(before), receiver_text(after)});
    }
    // On a device with neither port page nothing is marked, and this loop covers the whole block.
    for (int offset = 0; offset < SETTINGS_SIZE; ++offset)
        if (!named[offset])
            differ("settings byte " + std::to_string(offset),
                   std::to_string(before.settings[offset]), std::to_string(after.settings[offset]));
    return changes;
}

// Reads the record as sent: the flag with an empty new password means removal. nullptr stands for
// no change; the texts are literals that nobody has to free.
const char *password_change(const DeviceRecord &sent)
{
    if (!sent.set_new_password)
        return nullptr;
    return sent.new_password[0] != '\0' ? "changed" : "removed";
}

// truncate_name and password_file are left out, as they change no setting by themselves. A new
// field that does change one must be added here, or preview_change would return before planning
// it.
bool names_anything(const SettingsChange &change)
{
    return change.name || change.address_mode || change.ip || change.mask || change.gateway ||
           change.restrict_ip || change.ethernet_index || !change.new_password_file.empty() ||
           change.remove_password || change.modbus || change.port1 || change.port2 ||
           !change.inputs.empty() || change.receiver;
}

// Ends in one of three ways: the default kind when nothing was asked for or nothing differs,
// refused with the message from planned_record, or changes.
ChangePreview preview_change(const DeviceRecord &record, const SettingsChange &change)
{
    ChangePreview preview;
    if (!names_anything(change))
        return preview;
    DeviceRecord planned = record;
    if (!planned_record(&planned, change, &preview.message)) {
        preview.kind = ChangePreview::refused;
        return preview;
    }
    // Removing a password counts as a change only where the device has one. A new password file
    // counts as "changed" without a comparison with the current password.
    preview.password = change.remove_password
                           ? (record.password_protected ? "removed" : nullptr)
                           : (!change.new_password_file.empty() ? "changed" : nullptr);
    preview.fields = settings_differences(record, planned);
    if (!preview.fields.empty() || preview.password != nullptr)
        preview.kind = ChangePreview::changes;
    return preview;
}

// Leaves out what an apply file could not express; a key left out means that setting stays as it
// is when the entry is applied.
nlohmann::ordered_json export_entry(const DeviceRecord &record)
{
    nlohmann::ordered_json entry = {{"mac", mac_string(record.mac)}};
    // Such a device's settings are refused whole by set.
    if (needs_newer_program(record))
        return entry;
    if (has_page(record, ConfigPage::name))
        entry["name"] = name_field_text(record).utf8_string();
    // word_value accepts the listed words alone, so writing a bare number here would make the
    // whole entry unreadable.
    if (record.address_mode >= 0 && record.address_mode <= 2)
        entry["address_mode"] = address_mode_word(record.address_mode);
    entry["ip"] = ip_string(record.ip_address);
    entry["mask"] = ip_string(record.subnet_mask);
    entry["gateway"] = ip_string(record.gateway);
    entry["restrict"] = restrict_text(record);
    if (const std::optional<std::string> word = ethernet_word(record))
        entry["ethernet"] = *word;

    const bool io_module = has_page(record, ConfigPage::io_ports);
    const bool converter = has_page(record, ConfigPage::converter_ports);
    if (!io_module && !converter)
        return entry;
    const uint8_t modbus = record.settings[SETTINGS_MODBUS_ADDRESS];
    if (modbus_address_value(wxString::Format(wxS("%u"), unsigned(modbus))))
        entry["modbus"] = modbus;
    // Maps the code to its place in the device's list and back; a code that does not return as
    // itself is left out. The two kinds of device have separate lists, and the converter's also
    // depends on fw_minor.
    const auto listed = [&](uint8_t code) {
        const std::optional<uint8_t> back =
            io_module ? io_port_code(io_port_index(code))
                      : converter_port_code(converter_port_index(code), record.fw_minor);
        return back && *back == code;
    };
    for (const auto &[key, offset] : {std::pair<const char *, int>{"port1", SETTINGS_PORT1_TYPE},
                                      std::pair<const char *, int>{"port2", SETTINGS_PORT2_TYPE}})
        if (listed(record.settings[offset]))
            entry[key] = record.settings[offset];
    if (io_module) {
        // "N:NAME:MODE" with names, "N:MODE" without; a mode without an item
        // stays as it is, and so does a name that holds a colon then.
        nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
        const bool names = has_input_names(record);
        for (int input = 0; input < INPUT_COUNT; ++input) {
            const uint8_t mode = record.settings[SETTINGS_INPUT_MODES + input];
            const std::string number = std::to_string(input + 1) + ":";
            const std::string name =
                names ? input_name_text(name_slot(record, input)).utf8_string() : std::string();
            // Input 3 named Pump with mode 2 gives "3:Pump:2", or "3:Pump" when the mode is
            // unknown. A bare "3:A:B" would be read back with B as the mode, hence the test for a
            // colon.
            if (input_mode_known(mode))
                inputs.push_back(number + (names ? name + ":" : "") + std::to_string(mode));
            else if (names && name.find(':') == std::string::npos)
                inputs.push_back(number + name);
        }
        // The key has to match the form: under "input", the text "3:2" would be read as the name
        // "2".
        if (!inputs.empty())
            entry[names ? "input" : "input_mode"] = inputs;
    }
    if (converter && has_receiver(record))
        entry["receiver"] = receiver_text(record);
    return given_back_exactly(record, entry);
}

// The replace handler puts U+FFFD in place of bytes that are not UTF-8, where the default would
// throw. No records give "[]" and a line end. The pointers must not be null.
std::string export_text(const std::vector<const DeviceRecord *> &records)
{
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const DeviceRecord *record : records)
        entries.push_back(export_entry(*record));
    return json_text(entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
}
