// The rules of the ports and inputs pages of models 615 and 616, checked
// without a display: number texts, index/code tables, input name slots,
// the order of the checks, and the bytes of the settings block that no page
// edits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/port_rules.h"
#include "support/settings_checks.h"

namespace {

// Checks how the ports and inputs pages of models 615 and 616 translate between a record's
// settings bytes and the values a page shows. The first tests cover single steps, such as number
// texts, tables of codes and name slots; the later ones load values, edit them, apply them to a
// copy and compare bytes. Records start from a pattern in which neighbouring bytes differ, so a
// write to a wrong offset shows up. The same offsets hold different things for the two models, so
// a record must be built for the model whose functions are called on it.
wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

// A record of the model whose every settings byte differs from its
// neighbours and from 0, and whose other fields hold a pattern too.
DeviceRecord patterned_record(int model, uint8_t settings_version, int fw_minor = 2)
{
    DeviceRecord record;
    std::memset(&record, 0x5A, sizeof record);
    // The fill above would leave a meaningless address in this pointer.
    record.next = nullptr;
    record.model = model;
    record.fw_minor = fw_minor;
    for (int i = 0; i < SETTINGS_SIZE; ++i)
        record.settings[i] = static_cast<uint8_t>(0x80 + i);
    // Set after the loop, which would otherwise overwrite it with the pattern.
    record.settings[SETTINGS_VERSION] = settings_version;
    return record;
}

// Both ends are included: range(7, 78) gives 72 offsets. A first above last gives an empty list.
std::vector<int> range(int first, int last)
{
    std::vector<int> bytes;
    for (int i = first; i <= last; ++i)
        bytes.push_back(i);
    return bytes;
}

TEST(PortRules, WholeDecimalAndModbusAddress)
{
    // Blanks and a sign may stand before the digits, but nothing may follow them: " 12" is 12 and
    // "12 " is refused. The number must fit 32 signed bits, and leading zeros do not count towards
    // that. A MODBUS address has to pass the same reading and then lie within 1 to 247, so 0 and
    // 248 are numbers but not addresses. The smallest value is written as a subtraction because
    // 2147483648 does not fit a 32-bit long.
    const struct {
        const char *text;
        std::optional<long> number;
        std::optional<uint8_t> modbus;
    } cases[] = {
        {"0", 0, std::nullopt},
        {"1", 1, 1},
        {"247", 247, 247},
        {"248", 248, std::nullopt},
        {"-5", -5, std::nullopt},
        {" 12", 12, 12},
        {"\t\n+7", 7, 7},
        {"12abc", std::nullopt, std::nullopt},
        {"12 ", std::nullopt, std::nullopt},  // nothing may follow the digits
        {"0x10", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"１２", std::nullopt, std::nullopt},  // full-width digits are no digits
        {"99999999999", std::nullopt, std::nullopt},
        {"2147483647", 2147483647L, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483648", -2147483647L - 1, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"00000000000000000000012", 12, 12},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(whole_decimal(utf8(c.text)), c.number) << '"' << c.text << '"';
        EXPECT_EQ(modbus_address_value(utf8(c.text)), c.modbus) << '"' << c.text << '"';
    }
    // A text with a zero character in it is not one number.
    EXPECT_EQ(whole_decimal(wxString("12\0" "3", 4)), std::nullopt);
}

TEST(PortRules, IoPortTypeTable)
{
    // Codes 3 to 14 sit two above their index: 3 is index 1, 8 is index 6 and 14 is index 12. The
    // other codes tried show as "OFF" at index 0, and storing that index writes 0, so codes 1, 2,
    // 15 and 255 do not survive a load and a store.
    const struct {
        uint8_t code;
        int index;
        const char *item;
        uint8_t stored;  // what storing the index writes
    } cases[] = {
        {0, 0, "OFF", 0},          {1, 0, "OFF", 0},   {2, 0, "OFF", 0},
        {3, 1, "USB", 3},          {11, 9, "P710", 11}, {14, 12, "Zeta RC410", 14},
        {15, 0, "OFF", 0},         {255, 0, "OFF", 0},
        {8, 6, "przekaźniki", 8},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(io_port_index(c.code), c.index) << int(c.code);
        EXPECT_EQ(utf8(IO_PORT_TYPE_ITEMS[io_port_index(c.code)]), utf8(c.item)) << int(c.code);
        EXPECT_EQ(io_port_code(c.index), c.stored) << int(c.code);
    }
    // From index to code and back nothing is lost, which also ties the order of the items to the
    // table of codes.
    for (int index = 0; index < IO_PORT_TYPE_COUNT; ++index)
        EXPECT_EQ(io_port_index(*io_port_code(index)), index);
    EXPECT_EQ(io_port_code(-1), std::nullopt);  // a choice with no selection
    EXPECT_EQ(io_port_code(IO_PORT_TYPE_COUNT), std::nullopt);
}

TEST(PortRules, IoPortsLoadAndStore)
{
    DeviceRecord record = patterned_record(615, 2);
    // Outside 1 to 247, so the record itself holds an address that the page will not store.
    record.settings[SETTINGS_MODBUS_ADDRESS] = 0;
    record.settings[SETTINGS_PORT1_TYPE] = 2;
    record.settings[SETTINGS_PORT2_TYPE] = 14;
    IoPortsValues values = io_ports_values(record);
    EXPECT_EQ(values.modbus_address, "0");
    EXPECT_EQ(values.port1_index, 0);
    EXPECT_EQ(values.port2_index, 12);

    // Address 0 as loaded is refused, and the copy is left as it was.
    DeviceRecord copy = record;
    PortsResult result = apply_io_ports_values(values, &copy);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->field, PortsField::modbus_address);
    EXPECT_STREQ(result->message, TEXT_BAD_MODBUS_ADDRESS);
    // Compares the whole record. Port 1 still holds code 2, which a store would turn into 0, so
    // the address must be checked before anything is written.
    EXPECT_EQ(std::memcmp(&copy, &record, sizeof copy), 0);

    // Corrected: the unknown code 2 goes back as 0, "OFF"; P710 and USB.
    values.modbus_address = "247";
    EXPECT_FALSE(apply_io_ports_values(values, &copy));
    EXPECT_EQ(copy.settings[SETTINGS_MODBUS_ADDRESS], 247);
    EXPECT_EQ(copy.settings[SETTINGS_PORT1_TYPE], 0);
    EXPECT_EQ(copy.settings[SETTINGS_PORT2_TYPE], 14);
    // Index 9 stores code 11 and index 1 stores code 3.
    values.port1_index = 9;
    values.port2_index = 1;
    EXPECT_FALSE(apply_io_ports_values(values, &copy));
    EXPECT_EQ(copy.settings[SETTINGS_PORT1_TYPE], 11);
    EXPECT_EQ(copy.settings[SETTINGS_PORT2_TYPE], 3);
    // A choice with no selection keeps the code.
    values.port1_index = -1;
    EXPECT_FALSE(apply_io_ports_values(values, &copy));
    EXPECT_EQ(copy.settings[SETTINGS_PORT1_TYPE], 11);
}

TEST(PortRules, InputModes)
{
    // Here code and index are equal from 0 to 10. All higher codes share the one index after the
    // list, so the index alone cannot tell 11 from 200.
    EXPECT_EQ(input_mode_index(0), 0);
    EXPECT_EQ(input_mode_index(10), 10);
    EXPECT_TRUE(input_mode_known(10));
    // Codes beyond the list are the extra item after it.
    EXPECT_FALSE(input_mode_known(11));
    EXPECT_EQ(input_mode_index(11), INPUT_MODE_COUNT);
    EXPECT_EQ(input_mode_index(255), INPUT_MODE_COUNT);
    EXPECT_EQ(unknown_code_item(utf8(TEXT_UNKNOWN_CODE), 11), "nieznany (kod 11)");
    EXPECT_EQ(utf8(INPUT_MODE_ITEMS[1]), "kalibracja");
    EXPECT_EQ(input_mode_code(1), 1);
    EXPECT_EQ(utf8(INPUT_MODE_ITEMS[10]), "0-20mA skalowane");
    EXPECT_EQ(input_mode_code(10), 10);
    // The extra item stands for no code of its own. Having no value here is what lets the store
    // leave the byte alone.
    EXPECT_EQ(input_mode_code(INPUT_MODE_COUNT), std::nullopt);
    EXPECT_EQ(input_mode_code(-1), std::nullopt);

    DeviceRecord record = patterned_record(615, 1);
    // Codes 11 and 200 are both beyond the list, and both must come back as themselves although
    // they load with the same index.
    const uint8_t codes[INPUT_COUNT] = {0, 10, 11, 200, 3, 4, 5, 6};
    std::memcpy(record.settings + SETTINGS_INPUT_MODES, codes, sizeof codes);
    IoInputsValues values = io_inputs_values(record);
    const int indexes[INPUT_COUNT] = {0, 10, 11, 11, 3, 4, 5, 6};
    for (int i = 0; i < INPUT_COUNT; ++i)
        EXPECT_EQ(values.mode_index[i], indexes[i]) << i;

    // Unknown codes the user left alone go back as they came; picked items
    // store their codes.
    values.mode_index[0] = 1;
    values.mode_index[1] = 10;
    // With no selection input 4 keeps its code 3, in the same way as the unknown codes of inputs 2
    // and 3.
    values.mode_index[4] = -1;
    DeviceRecord copy = record;
    apply_io_inputs_values(values, &copy);
    const uint8_t stored[INPUT_COUNT] = {1, 10, 11, 200, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(copy.settings + SETTINGS_INPUT_MODES, stored, sizeof stored), 0);
    // Picking a listed item does replace an unknown code: 11 becomes 0.
    values.mode_index[2] = 0;
    apply_io_inputs_values(values, &copy);
    EXPECT_EQ(copy.settings[SETTINGS_INPUT_MODES + 2], 0);
}

TEST(PortRules, InputNameSlots)
{
    // A slot is 8 bytes of UTF-8, filled up with zeros and without a terminator when full. The cut
    // goes by bytes: "Ciśnieni" has 8 characters but 9 bytes, so the last one is lost. It may fall
    // inside a character: "abcdefgż" leaves the lone first byte of ż in the slot, and loading
    // drops that incomplete end.
    const struct {
        const char *typed;
        std::string slot;
        const char *shown;  // what the slot then loads as
    } cases[] = {
        {"", std::string(8, '\0'), ""},
        {"Pompa", std::string("Pompa\0\0\0", 8), "Pompa"},
        {"Licznik1", "Licznik1", "Licznik1"},  // full: no terminator
        {"Ciśnieni", "Ci\xC5\x9Bnien", "Ciśnien"},  // 9 bytes: the last character cut off
        {"abcdefgż", "abcdefg\xC5", "abcdefg"},     // cut inside the Polish letter
        {"Zażółć", "Za\xC5\xBC\xC3\xB3\xC5\x82", "Zażół"},
        {"€€€", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82", "€€"},
        {"a😀", std::string("a\xF0\x9F\x98\x80\0\0\0", 8), "a😀"},
    };
    for (const auto &c : cases) {
        uint8_t slot[8];
        // The fill shows that a short name also clears the rest of its slot.
        std::memset(slot, 0xEE, sizeof slot);
        store_input_name(utf8(c.typed), slot);
        // The explicit length matters, because a full slot has no terminator and a short one must
        // be compared with its zeros.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(slot), 8), c.slot) << c.typed;
        EXPECT_EQ(input_name_text(slot), utf8(c.shown)) << c.typed;
    }

    // Bytes a device may hold that are not UTF-8: each shows as U+FFFD,
    // and text ends at the first zero byte.
    const struct {
        // An incomplete character is dropped only at the very end of the slot; the same lead byte
        // followed by "b" shows as U+FFFD. The literals are split where a hex escape would
        // otherwise take in the next letter.
        std::string slot;
        const wchar_t *shown;
    } odd[] = {
        {std::string("a\xB3" "b\0\0\0\0\0", 8), L"a\xFFFD" L"b"},
        {std::string("\xC5" "a\0zzzzz", 8), L"\xFFFD" L"a"},
        {std::string("\xC0\x80xyz\0\0\0", 8), L"\xFFFD\xFFFD" L"xyz"},  // overlong
        {std::string("\xED\xA0\x80" "ab\0\0\0", 8), L"\xFFFD\xFFFD\xFFFD" L"ab"},  // surrogate
        {std::string("abcdef\xC5" "b", 8), L"abcdef\xFFFD" L"b"},
        {std::string("abcdef\xE2\x82", 8), L"abcdef"},
    };
    for (const auto &c : odd)
        EXPECT_EQ(input_name_text(reinterpret_cast<const uint8_t *>(c.slot.data())),
                  wxString(c.shown));
}

TEST(PortRules, InputNamesFromVersion2)
{
    DeviceRecord record = patterned_record(615, 2);
    // Four slots of exactly 8 bytes: one padded, one full, one with a two-byte letter and one cut
    // inside a character. Only 32 bytes are copied, so the terminator of the literal stays out and
    // slots 4 to 7 keep the pattern.
    const char names[] = "Temp.1\0\0Licznik1Ci\xC5\x9Bn.\0\0abcdefg\xC5";
    std::memcpy(record.settings + SETTINGS_INPUT_NAMES, names, 32);
    IoInputsValues values = io_inputs_values(record);
    EXPECT_EQ(values.names[0], "Temp.1");
    EXPECT_EQ(values.names[1], "Licznik1");
    EXPECT_EQ(values.names[2], utf8("Ciśn."));
    EXPECT_EQ(values.names[3], "abcdefg");

    // OK without an edit writes every slot back as it was, even the cut
    // character and bytes after a zero.
    DeviceRecord copy = record;
    // The shown texts cannot rebuild all the bytes. Writing "abcdefg" as new would replace the cut
    // 0xC5 with a zero, and the pattern bytes in slots 4 to 7 are not valid UTF-8. A slot whose
    // text is unchanged must therefore not be written.
    apply_io_inputs_values(values, &copy);
    expect_only_changed(record, copy, {});

    values.names[0] = "";
    values.names[1] = utf8("Ciśnieni");
    values.names[3] = "abc";
    apply_io_inputs_values(values, &copy);
    EXPECT_EQ(input_name_slot(copy, 0), std::string(8, '\0'));
    EXPECT_EQ(input_name_slot(copy, 1), "Ci\xC5\x9Bnien");
    EXPECT_EQ(input_name_slot(copy, 3), std::string("abc\0\0\0\0\0", 8));
    // The permitted range spans slots 0 to 3, and slot 2 is inside it although its name was not
    // edited.
    expect_only_changed(record, copy, range(SETTINGS_INPUT_NAMES, SETTINGS_INPUT_NAMES + 31));

    // Below version 2 names are neither shown nor stored.
    DeviceRecord old = patterned_record(615, 1);
    values = io_inputs_values(old);
    for (const wxString &name : values.names)
        EXPECT_TRUE(name.empty());
    // A name typed in spite of the old settings version must not reach the block, since only the
    // mode bytes may differ afterwards.
    values.names[0] = "Nowa";
    copy = old;
    apply_io_inputs_values(values, &copy);
    expect_only_changed(old, copy, range(SETTINGS_INPUT_MODES, SETTINGS_INPUT_MODES + 7));
}

TEST(PortRules, ConverterPortModeTable)
{
    // The argument is the minor firmware number: 1 offers three modes, while 2 and 17 offer four.
    EXPECT_EQ(converter_port_mode_count(1), 3);
    EXPECT_EQ(converter_port_mode_count(2), 4);
    EXPECT_EQ(converter_port_mode_count(17), 4);
    // Codes 3, 4 and 5 are indexes 1, 2 and 3. The others tried show as index 0, "wyłączony".
    const struct {
        uint8_t code;
        int index;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 0}, {255, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(converter_port_index(c.code), c.index) << int(c.code);
    const uint8_t codes[] = {0, 3, 4, 5};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(converter_port_code(index, 2), codes[index]);
    EXPECT_EQ(converter_port_code(-1, 2), std::nullopt);
    EXPECT_EQ(converter_port_code(4, 2), std::nullopt);
    // Firmware x.1 does not offer "P710 (transmiter)": its index keeps the stored code.
    EXPECT_EQ(converter_port_code(2, 1), 4);
    // Index 3 exists as a shown position on this firmware but has no code to store, unlike index
    // 2, which still gives 4.
    EXPECT_EQ(converter_port_code(3, 1), std::nullopt);
    EXPECT_EQ(utf8(CONVERTER_PORT_MODE_ITEMS[0]), utf8("wyłączony"));
    EXPECT_EQ(utf8(CONVERTER_PORT_MODE_ITEMS[3]), "P710 (transmiter)");

    // Code 5 on firmware that does not offer it is shown as unknown.
    EXPECT_TRUE(converter_port_unknown(1, 5));
    EXPECT_FALSE(converter_port_unknown(2, 5));
    EXPECT_FALSE(converter_port_unknown(1, 4));
    // Code 6 is not reported as unknown. It simply shows as switched off, so a store turns it into
    // 0.
    EXPECT_FALSE(converter_port_unknown(1, 6));
}

TEST(PortRules, ConverterPortsLoadAndStore)
{
    // Model 616 with settings version 2, which has a receiver, and minor firmware number 1, which
    // offers only three modes.
    DeviceRecord record = patterned_record(616, 2, 1);
    record.settings[SETTINGS_MODBUS_ADDRESS] = 10;
    record.settings[SETTINGS_PORT1_TYPE] = 5;  // not offered by firmware x.1
    record.settings[SETTINGS_PORT2_TYPE] = 6;
    // Four address bytes, then the port with its high byte first: 0x1F90 is 31 * 256 + 144 = 8080.
    const uint8_t receiver[6] = {192, 168, 1, 10, 0x1F, 0x90};
    std::memcpy(record.settings + SETTINGS_RECEIVER_IP, receiver, sizeof receiver);
    ConverterPortsValues values = converter_ports_values(record);
    EXPECT_EQ(values.modbus_address, "10");
    // One past the three modes on offer, the place of an item for the unknown code.
    EXPECT_EQ(values.port1_index, 3);
    EXPECT_EQ(values.port2_index, 0);
    EXPECT_TRUE(values.send_to_receiver);
    EXPECT_EQ(values.receiver_ip, "192.168.1.10");
    EXPECT_EQ(values.receiver_port, "8080");

    // Unchanged: code 5 stays, code 6 goes back as 0.
    DeviceRecord copy = record;
    EXPECT_FALSE(apply_converter_ports_values(values, &copy));
    // Index 3 has no code on this firmware, so the byte is left as it was. Index 0 does have one,
    // and so the 6 in port 2 is overwritten.
    EXPECT_EQ(copy.settings[SETTINGS_PORT1_TYPE], 5);
    EXPECT_EQ(copy.settings[SETTINGS_PORT2_TYPE], 0);
    expect_only_changed(record, copy, {SETTINGS_PORT2_TYPE});
    // Nor can a front end without the choices give firmware x.1 the mode it lacks.
    values.port2_index = 3;
    EXPECT_FALSE(apply_converter_ports_values(values, &copy));
    EXPECT_EQ(copy.settings[SETTINGS_PORT2_TYPE], 0);

    // Clearing the check box stores 0.0.0.0 and keeps the port.
    values.send_to_receiver = false;
    // Neither this text nor the empty port would pass the checks, so an accepted store shows that
    // a cleared check box skips them.
    values.receiver_ip = "not looked at";
    values.receiver_port = "";
    EXPECT_FALSE(apply_converter_ports_values(values, &copy));
    const uint8_t cleared[6] = {0, 0, 0, 0, 0x1F, 0x90};
    EXPECT_EQ(std::memcmp(copy.settings + SETTINGS_RECEIVER_IP, cleared, 6), 0);
    // ... and loads back as a cleared check box with empty fields.
    values = converter_ports_values(copy);
    // The box is derived from the address alone. The bytes of 8080 are still in the block, but the
    // port field stays empty with it.
    EXPECT_FALSE(values.send_to_receiver);
    EXPECT_EQ(values.receiver_ip, "");
    EXPECT_EQ(values.receiver_port, "");
}

TEST(PortRules, ConverterReceiverChecksInPageOrder)
{
    const DeviceRecord record = patterned_record(616, 2);
    // The MODBUS address is checked first, then the receiver's address, then its port, and the
    // first bad one is reported: "0", "" and "0" together give the MODBUS field. The port must be
    // 1 to 65535 and may have blanks in front. It is stored high byte first, so 502 becomes 0x01
    // and 0xF6.
    const struct {
        const char *modbus;
        const char *ip;
        const char *port;
        std::optional<PortsField> refused;
        // Compared for accepted rows only; the refused ones leave it zero.
        uint8_t receiver[6];
    } cases[] = {
        {"1", "10.0.0.2", "1", std::nullopt, {10, 0, 0, 2, 0, 1}},
        {"247", "0.0.0.0", "65535", std::nullopt, {0, 0, 0, 0, 0xFF, 0xFF}},
        {"7", "255.255.255.255", " 502", std::nullopt, {255, 255, 255, 255, 0x01, 0xF6}},
        {"7", "10. 0. 0. 1", "80", std::nullopt, {10, 0, 0, 1, 0, 80}},
        {"7", "", "80", PortsField::receiver_ip, {}},
        {"7", "10.0.0.256", "80", PortsField::receiver_ip, {}},
        {"7", "10.0.0", "80", PortsField::receiver_ip, {}},
        {"7", "10.0.0.1", "0", PortsField::receiver_port, {}},
        {"7", "10.0.0.1", "65536", PortsField::receiver_port, {}},
        {"7", "10.0.0.1", "", PortsField::receiver_port, {}},
        {"7", "10.0.0.1", "80x", PortsField::receiver_port, {}},
        {"0", "", "0", PortsField::modbus_address, {}},  // the MODBUS address comes first
        {"248", "10.0.0.1", "80", PortsField::modbus_address, {}},
        {"", "10.0.0.1", "80", PortsField::modbus_address, {}},
        {"12a", "10.0.0.1", "80", PortsField::modbus_address, {}},
        {"1", "bad", "0", PortsField::receiver_ip, {}},
    };
    for (const auto &c : cases) {
        ConverterPortsValues values;
        values.modbus_address = c.modbus;
        // Stored as codes 4 and 5. Index 3 is available because the record is built with minor
        // firmware number 2.
        values.port1_index = 2;
        values.port2_index = 3;
        values.send_to_receiver = true;
        values.receiver_ip = c.ip;
        values.receiver_port = c.port;
        DeviceRecord copy = record;
        const PortsResult result = apply_converter_ports_values(values, &copy);
        if (!c.refused) {
            EXPECT_FALSE(result) << c.modbus << " " << c.ip << " " << c.port;
            EXPECT_EQ(std::memcmp(copy.settings + SETTINGS_RECEIVER_IP, c.receiver, 6), 0)
                << c.ip << " " << c.port;
            EXPECT_EQ(copy.settings[SETTINGS_PORT1_TYPE], 4);
            EXPECT_EQ(copy.settings[SETTINGS_PORT2_TYPE], 5);
            continue;
        }
        ASSERT_TRUE(result) << c.modbus << " " << c.ip << " " << c.port;
        EXPECT_EQ(result->field, *c.refused) << c.modbus << " " << c.ip << " " << c.port;
        // Works out the message from the expected field, so a right field with the text of another
        // one still fails.
        const char *message = *c.refused == PortsField::modbus_address ? TEXT_BAD_MODBUS_ADDRESS
                              : *c.refused == PortsField::receiver_ip  ? TEXT_BAD_RECEIVER_IP
                                                                       : TEXT_BAD_RECEIVER_PORT;
        EXPECT_STREQ(result->message, message);
    }
}

TEST(PortRules, ConverterWithoutReceiverBelowVersion2)
{
    // Settings version 1 has no receiver. The bytes at its place hold the nonzero pattern, and
    // still the check box must load cleared and the address empty.
    const DeviceRecord record = patterned_record(616, 1);
    ConverterPortsValues values = converter_ports_values(record);
    EXPECT_FALSE(values.send_to_receiver);
    EXPECT_EQ(values.receiver_ip, "");
    values.modbus_address = "5";
    values.port1_index = 1;
    values.port2_index = 2;
    // In version 2 a cleared box zeroes the address bytes. Here they must stay, which the list of
    // permitted offsets below checks.
    values.send_to_receiver = false;
    DeviceRecord copy = record;
    EXPECT_FALSE(apply_converter_ports_values(values, &copy));
    EXPECT_EQ(copy.settings[SETTINGS_MODBUS_ADDRESS], 5);
    EXPECT_EQ(copy.settings[SETTINGS_PORT1_TYPE], 3);
    EXPECT_EQ(copy.settings[SETTINGS_PORT2_TYPE], 4);
    expect_only_changed(record, copy, {2, 3, 5});
}

// Every byte no page edits goes back as it came: bytes 1, 4 and 6 always,
// and for model 616 everything after the receiver.
TEST(PortRules, BytesNoPageEditsAreKept)
{
    // Version 2 is needed so that the names are stored too, and both pages are applied to the same
    // copy one after the other.
    const DeviceRecord io = patterned_record(615, 2);
    DeviceRecord copy = io;
    IoPortsValues ports = io_ports_values(io);
    ports.modbus_address = "9";
    ports.port1_index = 12;
    ports.port2_index = 4;
    EXPECT_FALSE(apply_io_ports_values(ports, &copy));
    IoInputsValues inputs = io_inputs_values(io);
    for (int i = 0; i < INPUT_COUNT; ++i) {
        // Gives the codes 1 to 8, all of them listed modes and different from each other, so
        // swapped inputs would show.
        inputs.mode_index[i] = i + 1;
        inputs.names[i] = wxString::Format("Wej %d", i + 1);
    }
    apply_io_inputs_values(inputs, &copy);
    std::vector<int> edited = {2, 3, 5};
    // Eight mode bytes from 7 to 14, then eight name slots of 8 bytes from 15 to 78.
    for (int i : range(7, 78))
        edited.push_back(i);
    expect_only_changed(io, copy, edited);
    EXPECT_EQ(copy.settings[2], 9);
    // Index 12 is stored as code 14, and index 4 below as code 6.
    EXPECT_EQ(copy.settings[3], 14);
    EXPECT_EQ(copy.settings[5], 6);
    EXPECT_EQ(copy.settings[7], 1);
    EXPECT_EQ(copy.settings[14], 8);
    EXPECT_EQ(input_name_slot(copy, 7), std::string("Wej 8\0\0\0", 8));

    const DeviceRecord converter = patterned_record(616, 2);
    copy = converter;
    ConverterPortsValues values = converter_ports_values(converter);
    values.modbus_address = "200";
    values.port1_index = 3;
    values.port2_index = 1;
    values.send_to_receiver = true;
    values.receiver_ip = "1.2.3.4";
    // 258 is 1 * 256 + 2, so its two bytes differ and a swapped order would be noticed.
    values.receiver_port = "258";
    EXPECT_FALSE(apply_converter_ports_values(values, &copy));
    // Offsets 7 to 12 are the receiver's address and port here, where model 615 keeps its input
    // modes.
    expect_only_changed(converter, copy, {2, 3, 5, 7, 8, 9, 10, 11, 12});
    const uint8_t receiver[6] = {1, 2, 3, 4, 1, 2};
    EXPECT_EQ(std::memcmp(copy.settings + SETTINGS_RECEIVER_IP, receiver, 6), 0);
}

}  // namespace
