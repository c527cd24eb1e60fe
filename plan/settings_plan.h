// A device's settings in the words of an apply file: the object export
// writes for a record, and the fields in which two records of one device
// differ. Both front ends show a preview, skip an unchanged device and log
// a change with these.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comm/device_record.h"
#include "plan/settings_change.h"

// One field a change gives a new value: its key as an apply file names it
// ("name", "ip", "port1", "input 3", ...; "settings byte K" for a byte no key
// names), and the value before and after in the form apply reads (an input
// as NAME:MODE, a receiver as IP:PORT or none). Texts are the device's bytes.
struct FieldChange {
    std::string field;
    std::string now;
    std::string next;
};

// The fields in which after's settings differ from before's, in the order
// of the apply file's keys. Passwords are not settings: see password_change.
std::vector<FieldChange> settings_differences(const DeviceRecord &before,
                                              const DeviceRecord &after);
// What the record about to be sent does to the device's password:
// "changed", "removed", or nullptr for nothing. Never the password itself.
const char *password_change(const DeviceRecord &sent);

// Whether a change names anything at all (an entry of only "mac" names nothing).
bool names_anything(const SettingsChange &change);

// What a change would do to a device, before any password is asked for:
// nothing (its named values already hold, or it names nothing), these
// changes, or a refusal by the pages' rules with the message to show. A new
// password always counts as a change; removing one the device does not have
// is none.
struct ChangePreview {
    enum Kind { unchanged, changes, refused } kind = unchanged;
    std::vector<FieldChange> fields;
    const char *password = nullptr;  // "changed", "removed" or nullptr
    std::string message;             // of a refusal
};
ChangePreview preview_change(const DeviceRecord &record, const SettingsChange &change);

// The apply file's object for a device: its "mac", then every option that
// set can name for this device with the device's current value, in the
// form apply reads, so that applying it changes nothing. A value that no
// option can give back exactly (an address mode above 2, link-mode bits
// beyond the list, a code without an item, a MODBUS address outside 1 to
// 247, a receiver the page would refuse) is left out, so it stays as it is:
// every key and input is tried through the rules alone before it is kept.
// No password, ever.
nlohmann::ordered_json export_entry(const DeviceRecord &record);
// The whole apply file of these devices, in their order, as both front ends
// write it: a JSON array of export_entry, two spaces a level, format
// characters escaped (json_text), ending in a line break.
std::string export_text(const std::vector<const DeviceRecord *> &records);
