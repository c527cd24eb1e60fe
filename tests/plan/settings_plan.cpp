// A record's export read back as an apply file changes nothing, whatever
// the device holds; the differences name each changed field in the apply
// file's words.
#include <gtest/gtest.h>

#include <cstring>

#include "plan/settings_plan.h"
#include "plan/settings_rules.h"
#include "rules/port_rules.h"

namespace {

// Records are built byte by byte, turned into JSON by export_entry or export_text, read again by
// read_apply_text and planned onto a copy by planned_record; the copy must equal the record in
// every byte. The builders stack: io_module, converter and option_record start from boot_record,
// and odd_values from io_module, so a new value in boot_record reaches the expected texts of most
// tests. The later tests take single stages of that path: repeated devices, password files, the
// list of differences, and the preview made without planning by hand.
DeviceRecord boot_record(int frame_version, int32_t model)
{
    DeviceRecord record{};
    const uint8_t mac[6] = {0x02, 0x54, 0x52, 0, 0, 7};
    std::memcpy(record.mac, mac, sizeof mac);
    record.port = 68;
    record.generation = GENERATION_BOOT;
    record.frame_version = frame_version;
    record.model = model;
    record.fw_minor = 2;
    // Below frame version 2 the name stays empty, and the export of version 1 has no "name" key.
    std::strcpy(record.name, frame_version >= 2 ? "Hala 3" : "");
    const uint8_t ip[4] = {192, 168, 1, 20}, mask[4] = {255, 255, 255, 0},
                  gateway[4] = {192, 168, 1, 1};
    std::memcpy(record.ip_address, ip, 4);
    std::memcpy(record.subnet_mask, mask, 4);
    std::memcpy(record.gateway, gateway, 4);
    record.ethernet_mode = 7;  // fixed, 100 Mbit/s, full duplex
    record.settings[SETTINGS_VERSION] = 2;
    record.settings[SETTINGS_MODBUS_ADDRESS] = 17;
    record.settings[SETTINGS_PORT1_TYPE] = 11;
    record.settings[SETTINGS_PORT2_TYPE] = 3;
    record.settings[1] = 0xA5;  // not interpreted: goes back as it came
    return record;
}

DeviceRecord io_module()
{
    DeviceRecord record = boot_record(2, MODEL_IO_MODULE);
    // Each input gets its own index as its mode, so a mode read from the wrong input shows up.
    for (int i = 0; i < INPUT_COUNT; ++i)
        record.settings[SETTINGS_INPUT_MODES + i] = uint8_t(i);
    std::memcpy(record.settings + SETTINGS_INPUT_NAMES, "Piec", 4);
    // Names lie 8 bytes apart. This one holds the colon that also separates the parts of an
    // exported input: "2:a:b:1" is input 2, name "a:b", mode 1, so the name runs from the first
    // colon to the last.
    std::memcpy(record.settings + SETTINGS_INPUT_NAMES + 8, "a:b", 3);
    // Seven bytes for six characters, since the last letter takes two in UTF-8; the slot of 8
    // keeps a closing zero.
    std::memcpy(record.settings + SETTINGS_INPUT_NAMES + 16, "Kocio\xC5\x82", 7);
    return record;
}

DeviceRecord converter(bool sending)
{
    DeviceRecord record = boot_record(3, MODEL_CONVERTER);
    record.settings[SETTINGS_PORT1_TYPE] = 4;
    record.settings[SETTINGS_PORT2_TYPE] = 5;
    // Four address bytes, then the port with its high byte first: 0x0F, 0xA0 is 15 * 256 + 160 =
    // 4000. The six-byte copy below relies on the port following the address directly in the
    // settings.
    const uint8_t receiver[6] = {10, 9, 8, 7, 0x0F, 0xA0};
    if (sending)
        std::memcpy(record.settings + SETTINGS_RECEIVER_IP, receiver, sizeof receiver);
    else
        std::memcpy(record.settings + SETTINGS_RECEIVER_PORT, receiver + 4, 2);
    return record;
}

DeviceRecord receiver_of_port_zero()
{
    DeviceRecord record = converter(true);
    record.settings[SETTINGS_RECEIVER_PORT] = 0;
    record.settings[SETTINGS_RECEIVER_PORT + 1] = 0;
    return record;
}

DeviceRecord option_record()
{
    DeviceRecord record = boot_record(0, 0);
    record.port = 546;
    record.generation = GENERATION_OPTION;
    record.ethernet_mode = 0;
    // Clears the version, Modbus address, port types and the odd byte that boot_record set, so
    // none of them can turn up in this record's export.
    std::memset(record.settings, 0, sizeof record.settings);
    std::strcpy(record.name, "Drugi \xC5\xBC");  // a name beyond ASCII, as another tool left it
    record.address_mode = 2;
    const uint8_t restricted[4] = {10, 1, 1, 1};
    std::memcpy(record.restrict_ip, restricted, 4);
    return record;
}

// Values that no option gives back exactly stay out of the export.
DeviceRecord odd_values()
{
    DeviceRecord record = io_module();
    // This mode, the Ethernet mode, the Modbus address 0 and the port 1 type 200 each cost the
    // export one key: "address_mode", "ethernet", "modbus" and "port1" are missing from the keys
    // expected for this record.
    record.address_mode = 5;
    record.ethernet_mode = 9;
    record.settings[SETTINGS_MODBUS_ADDRESS] = 0;
    record.settings[SETTINGS_PORT1_TYPE] = 200;
    // Without a mode the entry would be "2:a:b", which reads as name "a" with mode "b", so this
    // input is left out altogether.
    record.settings[SETTINGS_INPUT_MODES + 1] = 99;  // the input named "a:b"
    // This name has no colon, so its unusable mode does not cost the input its place: just one of
    // all the inputs is missing from the export.
    record.settings[SETTINGS_INPUT_MODES + 2] = 98;
    // The third byte is the closing zero, so the "a 3" of "Hala 3" remains behind it. The "name"
    // key is still exported, and the byte comparison in applied() holds only if applying it leaves
    // those leftover bytes as they are.
    std::memcpy(record.name, "\xFF\xFE", 3);  // no UTF-8
    return record;
}

// What apply makes of the entry: the record with the entry's change planned.
std::vector<FieldChange> applied(const DeviceRecord &record, const nlohmann::ordered_json &entry)
{
    std::vector<ApplyEntry> entries;
    std::string error;
    // The entry goes through its text form and an array of one, the same way a file's contents
    // would, instead of being handed over as JSON.
    EXPECT_TRUE(read_apply_text(nlohmann::ordered_json::array({entry}).dump(), &entries, &error))
        << error;
    // EXPECT does not end the function, so a failed read has to be caught before entries[0]. The
    // made-up difference returned here also makes the caller's check for an empty list fail.
    if (entries.size() != 1)
        return {{"entry", "", error}};
    DeviceRecord planned = record;
    EXPECT_TRUE(planned_record(&planned, entries[0].change, &error)) << error;
    // Compares all bytes, including those that settings_differences might not name.
    EXPECT_EQ(std::memcmp(&planned, &record, sizeof record), 0) << "a byte changed";
    return settings_differences(record, planned);
}

TEST(SettingsPlan, AnExportAppliedChangesNothing)
{
    const struct {
        const char *what;
        DeviceRecord record;
        std::vector<std::string> keys;
    } cases[] = {
        {"615", io_module(),
         {"mac", "name", "address_mode", "ip", "mask", "gateway", "restrict", "ethernet", "modbus",
          "port1", "port2", "input"}},
        {"616 sending", converter(true),
         {"mac", "name", "address_mode", "ip", "mask", "gateway", "restrict", "ethernet", "modbus",
          "port1", "port2", "receiver"}},
        {"616 not sending", converter(false),
         {"mac", "name", "address_mode", "ip", "mask", "gateway", "restrict", "ethernet", "modbus",
          "port1", "port2", "receiver"}},
        // A receiver the page refuses (port 0) cannot be given back: left out.
        {"616 receiver of port 0", receiver_of_port_zero(),
         {"mac", "name", "address_mode", "ip", "mask", "gateway", "restrict", "ethernet", "modbus",
          "port1", "port2"}},
        {"frame version 1", boot_record(1, 500),
         {"mac", "address_mode", "ip", "mask", "gateway", "restrict", "ethernet"}},
        {"second generation", option_record(),
         {"mac", "name", "address_mode", "ip", "mask", "gateway", "restrict", "ethernet"}},
        {"odd values", odd_values(),
         {"mac", "name", "ip", "mask", "gateway", "restrict", "port2", "input"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::ordered_json entry = export_entry(c.record);
        // Collected in the order of the export, so the comparison fixes the order of the keys as
        // well as which are there.
        std::vector<std::string> keys;
        for (const auto &item : entry.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, c.keys) << entry.dump();
        EXPECT_TRUE(applied(c.record, entry).empty()) << entry.dump();
    }
    // The forms apply reads, the inputs with their names and modes.
    const nlohmann::ordered_json entry = export_entry(io_module());
    EXPECT_EQ(entry["ethernet"], "100-full");
    // The array counts from 0 and the text from 1: element 1 is input 2.
    EXPECT_EQ(entry["input"][1], "2:a:b:1");
    EXPECT_EQ(entry["input"][2], "3:Kocioł:2");
    EXPECT_EQ(export_entry(converter(true))["receiver"], "10.9.8.7:4000");
    EXPECT_EQ(export_entry(converter(false))["receiver"], "none");
    EXPECT_EQ(export_entry(option_record())["restrict"], "10.1.1.1");
    // A name with a colon but a mode without an item cannot be given back alone.
    EXPECT_EQ(export_entry(odd_values())["input"].size(), size_t(INPUT_COUNT - 1));
}

TEST(SettingsPlan, TheExportFileIsAnApplyFileOfTheDevicesInOrder)
{
    // No devices still give a valid JSON array, not an empty file.
    EXPECT_EQ(export_text({}), "[]\n");
    const DeviceRecord first = io_module();
    DeviceRecord second = option_record();
    // Turns the last byte 7 into 6. With equal addresses read_apply_text would refuse the file for
    // naming one device twice.
    second.mac[5] ^= 1;  // the list holds each MAC once
    const std::string text = export_text({&first, &second});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 6), "[\n  {\n");
    std::vector<ApplyEntry> entries;
    std::string error;
    ASSERT_TRUE(read_apply_text(text, &entries, &error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::memcmp(entries[0].mac, first.mac, 6), 0);
    EXPECT_EQ(std::memcmp(entries[1].mac, second.mac, 6), 0);
    // A format character in a name is written as its escape, not raw.
    DeviceRecord reversed = option_record();
    // U+202E reverses the direction of the text after it, so written raw it would make the file
    // look different from what it holds. JSON reads the escape back as the same character.
    std::strcpy(reversed.name, "a\u202Eb");
    EXPECT_NE(export_text({&reversed}).find("a\\u202eb"), std::string::npos)
        << export_text({&reversed});
}

// Two entries for one device would each be previewed against the device as
// it is; the file is refused whole, naming the device, however its MAC is written.
TEST(SettingsPlan, AnApplyFileNamesEachDeviceOnce)
{
    std::vector<ApplyEntry> entries;
    std::string error;
    // The third entry repeats the first one's address with colons for dashes, so the addresses
    // have to be compared as bytes and not as text. The message counts entries from 1 and writes
    // the address with dashes.
    EXPECT_FALSE(read_apply_text(R"([{"mac": "02-54-52-00-00-01", "name": "a"},
                                     {"mac": "02-54-52-00-00-02", "name": "b"},
                                     {"mac": "02:54:52:00:00:01", "name": "c"}])",
                                 &entries, &error));
    EXPECT_EQ(error, "wpis 3: adres MAC 02-54-52-00-00-01 podano już we wcześniejszym wpisie");
    EXPECT_TRUE(read_apply_text(R"([{"mac": "02-54-52-00-00-01"}, {"mac": "02-54-52-00-00-02"}])",
                                &entries, &error))
        << error;
    // The vector was already handed to the refused read above, so exactly 2 also shows that
    // nothing from that file is left in it.
    EXPECT_EQ(entries.size(), 2u);
}

// A password file's text as both front ends take it: the first line, no
// line end, no byte-order mark; nothing that would send another password.
TEST(SettingsPlan, APasswordFileGivesItsFirstLine)
{
    const struct {
        // A std::string because one text has a NUL inside it: built with its length of 6, where a
        // plain literal would end after "ta".
        std::string text;
        const char *password;  // nullptr: refused
        // A piece of the message, enough to tell the refusals apart: "\xC5" is half of a two-byte
        // character and so no UTF-8, while "\xE6\xBC\xA2" is well formed but stands for a
        // character that has no byte.
        const char *reason;
    } cases[] = {
        {"tajne\n", "tajne", nullptr},
        {"tajne\r\nreszta\n", "tajne", nullptr},
        {"\xEF\xBB\xBFżółw", "żółw", nullptr},
        {"\n", "", nullptr},
        {std::string("ta\0jne", 6), nullptr, "NUL"},
        {"\xC5", nullptr, "nie jest tekstem UTF-8"},
        {"\xE6\xBC\xA2", nullptr, "nie ma bajtu"},  // 漢
    };
    for (const auto &c : cases) {
        // Starts out filled, so the check for an empty password after a refusal proves that it was
        // cleared. A file with an empty first line gives an empty password too, so only the return
        // value tells the two apart.
        std::string password = "left", error;
        const bool read = password_line(c.text, "pw.txt", &password, &error);
        EXPECT_EQ(read, c.password != nullptr) << c.text << ": " << error;
        if (c.password != nullptr) {
            EXPECT_EQ(password, c.password);
        } else {
            // rfind with position 0 can match at the very start only, so the message must open
            // with the file's name.
            EXPECT_EQ(error.rfind("pw.txt: ", 0), 0u) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_TRUE(password.empty());
        }
    }
}

TEST(SettingsPlan, DifferencesNameTheFieldsInTheFilesWords)
{
    const DeviceRecord before = io_module();
    DeviceRecord after = before;
    std::strcpy(after.name, "Hala 4");
    after.ip_address[3] = 21;
    after.settings[SETTINGS_INPUT_MODES + 2] = 5;
    // A byte that belongs to no named field is reported by its index and its decimal values, so a
    // change to it cannot pass unseen.
    after.settings[6] = 1;
    const std::vector<FieldChange> changes = settings_differences(before, after);
    // ASSERT, because the loop below indexes expected by the same count.
    ASSERT_EQ(changes.size(), 4u);
    const FieldChange expected[] = {{"name", "Hala 3", "Hala 4"},
                                    {"ip", "192.168.1.20", "192.168.1.21"},
                                    {"input 3", "Kocioł:2", "Kocioł:5"},
                                    {"settings byte 6", "0", "1"}};
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].field, expected[i].field);
        EXPECT_EQ(changes[i].now, expected[i].now);
        EXPECT_EQ(changes[i].next, expected[i].next);
    }
    DeviceRecord sent = before;
    // Null means no change of password, which is why this line compares pointers and the ones
    // below compare text.
    EXPECT_EQ(password_change(sent), nullptr);
    sent.set_new_password = 1;
    std::strcpy(sent.new_password, "nowe");
    EXPECT_STREQ(password_change(sent), "changed");
    sent.new_password[0] = '\0';
    EXPECT_STREQ(password_change(sent), "removed");
}

}  // namespace

namespace {

// What a preview shows before any password: nothing for what already holds,
// each change, a refusal with the page's message.
TEST(SettingsPlan, PreviewsNeedNoPassword)
{
    DeviceRecord record = io_module();
    record.password_protected = 1;
    // Takes the record by reference, so a later change to it counts in the next preview. at(0)
    // throws when reading failed, which ends the test instead of reading past the vector.
    const auto preview = [&](const nlohmann::json &entry) {
        std::vector<ApplyEntry> entries;
        std::string error;
        EXPECT_TRUE(read_apply_text(nlohmann::json::array({entry}).dump(), &entries, &error))
            << error;
        return preview_change(record, entries.at(0).change);
    };
    const nlohmann::json mac = {{"mac", "02-54-52-00-00-07"}};
    // Starts from a copy of the bare entry, so keys given in one preview do not carry over into
    // the next.
    const auto with = [&](const nlohmann::json &more) {
        nlohmann::json entry = mac;
        entry.update(more);
        return entry;
    };
    EXPECT_EQ(preview(mac).kind, ChangePreview::unchanged);
    // Values equal to what the device holds count as no change, even though the entry names them.
    EXPECT_EQ(preview(with({{"name", "Hala 3"}, {"ip", "192.168.1.20"}})).kind,
              ChangePreview::unchanged);
    // The test makes no file "pw" and gives no current password for a protected device: the
    // preview reports the change from the entry alone. The password is told apart from the fields,
    // so the list holds just the name.
    const ChangePreview named = preview(with({{"name", "Hala 4"}, {"new_password_file", "pw"}}));
    EXPECT_EQ(named.kind, ChangePreview::changes);
    ASSERT_EQ(named.fields.size(), 1u);
    EXPECT_EQ(named.fields[0].field, "name");
    EXPECT_STREQ(named.password, "changed");
    EXPECT_STREQ(preview(with({{"remove_password", true}})).password, "removed");
    // The last part, 300, does not fit a byte, so the entry is refused instead of being cut down
    // to some other address.
    const ChangePreview refused = preview(with({{"ip", "10.0.0.300"}}));
    EXPECT_EQ(refused.kind, ChangePreview::refused);
    EXPECT_EQ(refused.message, TEXT_BAD_IP_ADDRESS);
    // With no password on the device, the request that gave "removed" a moment ago has nothing
    // left to do.
    record.password_protected = 0;
    EXPECT_EQ(preview(with({{"remove_password", true}})).kind, ChangePreview::unchanged);
}

}  // namespace
