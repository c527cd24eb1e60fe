// The second-generation message: options decoded into a record, the client
// identifier search, the settings request and the acknowledgement status.
// Every message is handed over in a vector of its exact size, so a read past
// its end shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "comm/errors.h"
#include "comm/option_message.h"
#include "comm/transport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The result holds the characters without a terminating zero, because an option's length field
// alone marks where its value ends.
Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Builds a message option by option, independently of the codec.
struct Message {
    // Starts as the 4-byte header, a type and three transaction id bytes, and grows by appending.
    // The methods that append return the object itself, so calls can be chained and the finished
    // bytes read at the end of the chain.
    Bytes bytes;

    explicit Message(uint8_t type = OPTION_TYPE_DISCOVER_REPLY) : bytes{type, 0x11, 0x22, 0x33} {}
    Message &option(int code, const Bytes &value)
    {
        // The length field takes the low 16 bits of this size, so a value may have up to 65535
        // bytes before the header stops describing it.
        return option(code, static_cast<int>(value.size()), value);
    }
    // An option whose length field may differ from the bytes that follow.
    Message &option(int code, int length, const Bytes &value)
    {
        // Code and length go out as 16-bit numbers, high byte first: code 200 with length 6
        // becomes 0, 200, 0, 6. The length is written as given, which lets a case promise 6 bytes
        // and supply 5.
        bytes.insert(bytes.end(), {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code),
                                   static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // Appends bytes with no option header of their own, for tails too short to be an option, such
    // as 0, 200, 0, or for an option spelled out by hand.
    Message &raw(const Bytes &tail)
    {
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return *this;
    }
};

const Bytes MAC = {0x00, 0x50, 0xC2, 0xAA, 0xBB, 0xCC};
// The value of option 1: DUID type 3 (link-layer address), hardware type 1 (Ethernet), then six
// bytes that must stay equal to MAC, since the search and the request tests compare against both.
const Bytes CLIENT_ID = {0, 3, 0, 1, 0x00, 0x50, 0xC2, 0xAA, 0xBB, 0xCC};

// Passes the vector's exact size as the length. For an empty vector that is length 0, and the data
// pointer may then be null.
int decode(DeviceRecord *record, const Bytes &message)
{
    return decode_option_reply(record, message.data(), static_cast<int>(message.size()));
}

Bytes field(const uint8_t *bytes, size_t n) { return Bytes(bytes, bytes + n); }
// Converting through uint8_t lets text fields be compared with byte values above 0x7F even where
// char is signed. Unlike a string comparison, it also takes in zero bytes.
Bytes field(const char *text, size_t n) { return Bytes(text, text + n); }

// Options that land in no record field are mixed in, some of them empty and one of 40 bytes. The
// decoder has to step over each by its length and still succeed. Option 13 comes after 219, so
// codes need not ascend.
TEST(OptionMessage, DecodesEveryOptionOfADiscoveryReply)
{
    Bytes reply = Message()
                      .option(1, CLIENT_ID)
                      .option(200, text_bytes("VELTRONIK"))
                      .option(201, text_bytes("TR-720"))
                      .option(202, text_bytes("SN0042"))
                      .option(203, text_bytes("unused"))
                      .option(204, {})
                      .option(205, {1, 2, 3})
                      .option(206, text_bytes("3.1.4"))
                      .option(207, {1, 0})
                      .option(208, text_bytes("Hala 3"))
                      .option(209, {9, 9, 9})
                      .option(210, {})
                      .option(211, {1})
                      .option(212, {2})
                      .option(213, {192, 168, 1, 10})
                      .option(214, {255, 255, 255, 0})
                      .option(215, {192, 168, 1, 1})
                      .option(216, {10, 0, 0, 9})
                      .option(217, {1})
                      .option(218, Bytes(16, 7))
                      .option(219, Bytes(16, 8))
                      .option(13, {0, 0})
                      .option(199, {1, 2})
                      .option(230, Bytes(40, 0xFF))
                      .bytes;
    // Starting from zero is what gives the later checks of the first-generation fields their
    // meaning: a value other than zero there must have come from the decoder.
    DeviceRecord record{};
    ASSERT_EQ(decode(&record, reply), ERROR_SUCCESS);
    EXPECT_STREQ(record.manufacturer, "VELTRONIK");
    EXPECT_STREQ(record.model_name, "TR-720");
    EXPECT_STREQ(record.serial_text, "SN0042");
    EXPECT_STREQ(record.firmware_text, "3.1.4");
    EXPECT_STREQ(record.name, "Hala 3");
    EXPECT_EQ(record.password_protected, 1);
    EXPECT_EQ(record.address_mode, 2);
    EXPECT_EQ(field(record.ip_address, 4), Bytes({192, 168, 1, 10}));
    EXPECT_EQ(field(record.subnet_mask, 4), Bytes({255, 255, 255, 0}));
    EXPECT_EQ(field(record.gateway, 4), Bytes({192, 168, 1, 1}));
    EXPECT_EQ(field(record.restrict_ip, 4), Bytes({10, 0, 0, 9}));
    // Nothing of the first generation is filled in.
    DeviceRecord zero{};
    EXPECT_EQ(record.frame_version, 0);
    EXPECT_EQ(record.model, 0);
    EXPECT_EQ(record.serial, 0u);
    EXPECT_EQ(record.ethernet_mode, 0);
    EXPECT_EQ(field(record.settings, SETTINGS_SIZE), field(zero.settings, SETTINGS_SIZE));
    EXPECT_EQ(field(record.boot_frame, BOOT_FRAME_SIZE), field(zero.boot_frame, BOOT_FRAME_SIZE));
}

// A message without options is valid, and so is one with just the client identifier. Because the
// whole record is compared, this also fixes that decoding option 1 does not fill in the record's
// mac; that address is obtained through find_client_id.
TEST(OptionMessage, ReplyWithOnlyTheClientIdentifierLeavesTheRecordZero)
{
    for (const Bytes &reply : {Message().option(1, CLIENT_ID).bytes, Message().bytes}) {
        DeviceRecord record{};
        ASSERT_EQ(decode(&record, reply), ERROR_SUCCESS);
        DeviceRecord zero{};
        EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
    }
}

TEST(OptionMessage, TextsAreCutAt255BytesWithNeighboursUntouched)
{
    // Pointers to the array members let one loop drive the same checks over five different fields.
    const std::pair<int, char (DeviceRecord::*)[RECORD_TEXT_SIZE]> texts[] = {
        {200, &DeviceRecord::manufacturer}, {201, &DeviceRecord::model_name},
        {202, &DeviceRecord::serial_text},  {206, &DeviceRecord::firmware_text},
        {208, &DeviceRecord::name},
    };
    for (const auto &[code, member] : texts) {
        // The lengths surround the limit of 255 stored bytes and end at 65535, the largest number
        // a 16-bit length field can hold.
        for (int length : {0, 1, 254, 255, 256, 300, 65535}) {
            SCOPED_TRACE(testing::Message() << "option " << code << ", " << length << " bytes");
            Bytes value(static_cast<size_t>(length));
            for (int i = 0; i < length; ++i)
                value[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i % 26);
            // Option 212 follows the text to show that the decoder advances by the declared
            // length, not by what it stored. After a text of 300 bytes it must skip 300; skipping
            // 255 would land inside the text and miss the address mode.
            Bytes reply = Message().option(code, value).option(212, {1}).bytes;

            DeviceRecord record;
            // The filler is neither zero nor a letter used in the values, so a stray write shows.
            // The expected record is copied from it before decoding and then changed just where
            // the decoder may write: the text, its terminator and address_mode. The bytes behind
            // the terminator must therefore keep the filler.
            std::memset(&record, 0x5A, sizeof record);
            DeviceRecord expected = record;
            // A text of 256 bytes keeps its first 255 and has its terminator at index 255; a text
            // of 254 is stored whole with the terminator at index 254.
            size_t stored = std::min<size_t>(value.size(), 255);
            std::copy(value.begin(), value.begin() + static_cast<long>(stored), expected.*member);
            (expected.*member)[stored] = '\0';
            expected.address_mode = 1;

            ASSERT_EQ(decode(&record, reply), ERROR_SUCCESS);
            EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
        }
    }
}

// An option of length 0 ends the message exactly at its header: the last
// option of a device with an empty name, say. It is decoded, not taken for
// an option running past the end.
TEST(OptionMessage, EmptyLastOptionDecodes)
{
    const std::pair<int, char (DeviceRecord::*)[RECORD_TEXT_SIZE]> texts[] = {
        {200, &DeviceRecord::manufacturer}, {201, &DeviceRecord::model_name},
        {202, &DeviceRecord::serial_text},  {206, &DeviceRecord::firmware_text},
        {208, &DeviceRecord::name},
    };
    for (const auto &[code, member] : texts) {
        SCOPED_TRACE(code);
        // The message is 4 + 14 + 5 + 4 = 27 bytes long, and the last option's value would start
        // at offset 27, exactly the end. A bounds check that demanded a start before the end would
        // refuse it.
        Bytes reply = Message().option(1, CLIENT_ID).option(212, {2}).option(code, {}).bytes;
        DeviceRecord record;
        // With a zeroed record the empty string would be there already. The filler makes sure that
        // the decoder itself writes the terminator.
        std::memset(&record, 0x5A, sizeof record);
        ASSERT_EQ(decode(&record, reply), ERROR_SUCCESS);
        EXPECT_STREQ(record.*member, "");
        EXPECT_EQ(record.address_mode, 2);
    }
    // An option the decoder does not know, empty and last.
    DeviceRecord record{};
    EXPECT_EQ(decode(&record, Message().option(1, CLIENT_ID).option(250, {}).bytes), ERROR_SUCCESS);
}

TEST(OptionMessage, NameBytesAreTakenAsTheyCome)
{
    // A letter, a two-byte UTF-8 character, a control character and DEL: none is converted,
    // replaced or refused.
    Bytes name = {'K', 0xC4, 0x85, 0x01, 0x7F};
    DeviceRecord record{};
    ASSERT_EQ(decode(&record, Message().option(208, name).bytes), ERROR_SUCCESS);
    // Six bytes are compared for a name of five, so that the terminator is checked too.
    EXPECT_EQ(field(record.name, 6), Bytes({'K', 0xC4, 0x85, 0x01, 0x7F, 0}));
}

// Byte 0 sets the flag when it is 0 or 1 and leaves it alone for other values; byte 1 must be 0;
// bytes from the third on are ignored. Fewer than two bytes make the message invalid.
TEST(OptionMessage, PasswordOption)
{
    struct Case {
        Bytes value;
        int result;
        int protected_after;  // starting from 7
    };
    const Case cases[] = {
        {{0, 0}, ERROR_SUCCESS, 0},
        {{1, 0}, ERROR_SUCCESS, 1},
        {{2, 0}, ERROR_SUCCESS, 7},
        {{255, 0, 'x', 'y'}, ERROR_SUCCESS, 7},
        {{0, 0, 'x'}, ERROR_SUCCESS, 0},
        {{1, 5}, ERROR_INVALID_DATA, 7},
        {{1}, ERROR_INVALID_DATA, 7},
        {{}, ERROR_INVALID_DATA, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        DeviceRecord record{};
        // 7 is a value the decoder does not produce, so a flag left untouched can be told from one
        // set to 0 or 1. The refused values must leave it at 7 as well.
        record.password_protected = 7;
        EXPECT_EQ(decode(&record, Message().option(207, c.value).bytes), c.result);
        EXPECT_EQ(record.password_protected, c.protected_after);
    }
}

TEST(OptionMessage, MalformedOptionListsAreInvalid)
{
    // A copy, not a reference: option returns a reference into the temporary, which is gone after
    // this statement. The cases below copy it again before they append, so one case does not
    // change the next.
    const Message good = Message().option(1, CLIENT_ID);
    struct Case {
        const char *label;
        Bytes message;
    };
    // Three kinds of fault are covered: a tail shorter than the 4-byte option header, a length
    // that reaches past the end, and a wrong size or content for a known code. Options 212 and 217
    // take exactly 1 byte, 213 to 216 take 4, and 219 takes 16. One bad option makes the whole
    // result invalid, even after good ones.
    const Case cases[] = {
        {"3 bytes", {201, 0x11, 0x22}},
        {"empty", {}},
        {"tail of 1 byte", Message(good).raw({0}).bytes},
        {"tail of 3 bytes", Message(good).raw({0, 200, 0}).bytes},
        {"option header alone promising a value", Message().option(200, 1, {}).bytes},
        {"option 1 byte longer than the rest", Message().option(200, 6, text_bytes("abcde")).bytes},
        {"length far past the end", Message().option(230, 0xFFFF, {1, 2, 3, 4}).bytes},
        {"client id longer than the rest", Message().option(1, 10, {0, 3, 0, 1, 1, 2}).bytes},
        {"212 of 0 bytes", Message().option(212, {}).bytes},
        {"212 of 2 bytes", Message().option(212, {1, 0}).bytes},
        {"213 of 3 bytes", Message().option(213, {1, 2, 3}).bytes},
        {"214 of 5 bytes", Message().option(214, {1, 2, 3, 4, 5}).bytes},
        {"215 of 0 bytes", Message().option(215, {}).bytes},
        {"216 of 8 bytes", Message().option(216, Bytes(8, 1)).bytes},
        {"217 of 0 bytes", Message().option(217, {}).bytes},
        {"217 of 2 bytes", Message().option(217, {1, 1}).bytes},
        {"219 of 15 bytes", Message().option(219, Bytes(15, 0)).bytes},
        {"219 of 17 bytes", Message().option(219, Bytes(17, 0)).bytes},
        {"207 of 1 byte", Message().option(207, {0}).bytes},
        {"207 with byte 1 not 0", Message().option(207, {1, 5}).bytes},
        {"bad option after good ones", Message(good).option(200, text_bytes("ok")).option(212, {1, 2}).bytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DeviceRecord record{};
        EXPECT_EQ(decode(&record, c.message), ERROR_INVALID_DATA);
    }
}

TEST(OptionMessage, DecoderReadsNoFurtherThanTheGivenLength)
{
    // The buffer holds a whole option, but the length handed over ends inside it.
    Bytes buffer = Message().option(1, CLIENT_ID).option(213, {10, 0, 0, 1}).bytes;
    DeviceRecord record{};
    // The buffer has 4 + 14 + 8 = 26 bytes. With 25 handed over, option 213 promises 4 bytes and
    // has 3. The missing byte does exist in memory, so AddressSanitizer would stay silent and the
    // result code has to show the fault.
    EXPECT_EQ(decode_option_reply(&record, buffer.data(), static_cast<int>(buffer.size()) - 1),
              ERROR_INVALID_DATA);
    // 18 bytes end exactly after the client identifier, so the message is whole and option 213
    // does not belong to it. The same record served the failed call, so the zero address below
    // also shows that neither call stored it.
    EXPECT_EQ(decode_option_reply(&record, buffer.data(), 18), ERROR_SUCCESS);
    EXPECT_EQ(field(record.ip_address, 4), Bytes(4, 0));
}

// The result points into the message itself, at the six address bytes, so it is usable only while
// the message lives. Null means that no suitable identifier was found.
TEST(OptionMessage, FindClientId)
{
    struct Case {
        const char *label;
        Bytes message;
        // The first option's address is at 4 (message header) + 4 (option header) + 4 (DUID type
        // and hardware type) = 12. Behind options of 3 and 4 bytes it moves by 7 + 8 to 27; behind
        // one skipped identifier of 10 bytes it moves by 14 to 26.
        int mac_offset;  // -1: none
    };
    const Bytes other_mac = {0, 3, 0, 1, 1, 2, 3, 4, 5, 6};
    // An identifier of another kind does not end the search, but a broken option does. In the case
    // with option 200 promising 40 bytes, 15 remain, and the well-formed identifier among them
    // must not be found.
    const Case cases[] = {
        {"empty", {}, -1},
        {"3 bytes", {201, 1, 2}, -1},
        {"header alone", Message().bytes, -1},
        {"first option", Message().option(1, CLIENT_ID).bytes, 12},
        {"after other options", Message().option(200, text_bytes("abc")).option(213, {1, 2, 3, 4}).option(1, CLIENT_ID).bytes, 27},
        {"first of two", Message().option(1, CLIENT_ID).option(1, other_mac).bytes, 12},
        {"DUID-LLT skipped", Message().option(1, {0, 1, 0, 1, 9, 9, 9, 9, 9, 9}).option(1, CLIENT_ID).bytes, 26},
        {"hardware type not Ethernet", Message().option(1, {0, 3, 0, 6, 1, 2, 3, 4, 5, 6}).bytes, -1},
        {"client id of 14 bytes", Message().option(1, {0, 3, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).bytes, -1},
        {"code 2 carrying a MAC", Message().option(2, CLIENT_ID).bytes, -1},
        {"client id cut short", Message().option(1, 10, {0, 3, 0, 1, 1, 2, 3, 4, 5}).bytes, -1},
        {"earlier option runs past the end", Message().option(200, 40, {1}).raw({0, 1, 0, 10}).raw(CLIENT_ID).bytes, -1},
        {"tail of 3 bytes", Message().raw({0, 1, 0}).bytes, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const uint8_t *mac = find_client_id(c.message.data(), static_cast<int>(c.message.size()));
        if (c.mac_offset < 0) {
            EXPECT_EQ(mac, nullptr);
        } else {
            // A fatal check, since the next line reads six bytes through the pointer.
            ASSERT_EQ(mac, c.message.data() + c.mac_offset);
            EXPECT_EQ(field(mac, 6), MAC);
        }
    }
}

TEST(OptionMessage, ProbeAndHeader)
{
    Bytes buffer(8, 0xEE);
    // The id goes out low byte first and without its top byte: 0x99ABCDEF becomes EF, CD, AB. The
    // untouched filler behind shows that just 4 bytes were written.
    EXPECT_EQ(build_option_probe(buffer.data(), 0x99ABCDEF), 4);
    EXPECT_EQ(buffer, Bytes({200, 0xEF, 0xCD, 0xAB, 0xEE, 0xEE, 0xEE, 0xEE}));
    Bytes option(14);
    // Written at offset 0, the option ends at 14: a 4-byte header and the 10-byte identifier.
    EXPECT_EQ(option_append_client_id(option.data(), 0, MAC.data()), 14);
    Bytes expected = {0, 1, 0, 10};
    expected.insert(expected.end(), CLIENT_ID.begin(), CLIENT_ID.end());
    EXPECT_EQ(option, expected);
}

// The options of a message as (code, value), read independently of the codec.
std::vector<std::pair<int, Bytes>> options_of(const Bytes &message)
{
    std::vector<std::pair<int, Bytes>> options;
    size_t position = 4;
    // Fewer than 4 bytes cannot hold another option header, so the loop stops there and leaves the
    // position short of the end, which the check after the loop reports.
    while (position + 4 <= message.size()) {
        int code = message[position] << 8 | message[position + 1];
        size_t length = static_cast<size_t>(message[position + 2] << 8 | message[position + 3]);
        EXPECT_LE(position + 4 + length, message.size());
        // The expectation above records a failure but does not stop, and a fatal assertion is not
        // possible in a function that returns a value. Leaving the loop here keeps the iterators
        // below inside the message.
        if (position + 4 + length > message.size())
            break;
        options.emplace_back(code, Bytes(message.begin() + static_cast<long>(position) + 4,
                                         message.begin() + static_cast<long>(position + 4 + length)));
        position += 4 + length;
    }
    // Holds only if the last option ends exactly at the end of the message; leftover bytes fail
    // here.
    EXPECT_EQ(position, message.size());
    return options;
}

DeviceRecord settings_record()
{
    DeviceRecord record{};
    std::memcpy(record.mac, MAC.data(), 6);
    // 0x101 is sent as the single byte 1, which is the value the expected option 212 carries.
    record.address_mode = 0x101;  // only the low byte goes out
    const uint8_t addresses[16] = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 10, 0, 0, 9};
    std::memcpy(record.ip_address, addresses, 4);
    std::memcpy(record.subnet_mask, addresses + 4, 4);
    std::memcpy(record.gateway, addresses + 8, 4);
    std::memcpy(record.restrict_ip, addresses + 12, 4);
    std::strcpy(record.name, "Hala 3");
    std::strcpy(record.current_password, "tajne");
    std::strcpy(record.new_password, "nowe1234");
    // What the request must not carry.
    record.ethernet_mode = 5;
    // The settings and the Ethernet mode are given values other than zero so that they would be
    // noticeable if they got into the request, where the full option list is compared.
    std::memset(record.settings, 0x44, sizeof record.settings);
    return record;
}

// The order is fixed: client identifier, current password, new password, options 212 to 216, name.
// Both passwords use code 207 and differ in the first value byte, 2 for the current one and 3 for
// the new one.
TEST(OptionMessage, SettingsRequestOptionOrder)
{
    const std::pair<int, Bytes> addresses[] = {{212, {1}},
                                               {213, {192, 168, 1, 10}},
                                               {214, {255, 255, 255, 0}},
                                               {215, {192, 168, 1, 1}},
                                               {216, {10, 0, 0, 9}}};
    const std::pair<int, Bytes> client_id = {1, CLIENT_ID};
    const std::pair<int, Bytes> current = {207, {2, 0, 't', 'a', 'j', 'n', 'e'}};
    const std::pair<int, Bytes> fresh = {207, {3, 0, 'n', 'o', 'w', 'e', '1', '2', '3', '4'}};
    struct Case {
        const char *label;
        int password_protected;
        int set_new_password;
        const char *new_password;
        const char *name;
        std::vector<std::pair<int, Bytes>> before_addresses;
        Bytes name_value;
    };
    // The flags decide which passwords are sent, not the texts: the first case has both texts
    // filled in and sends neither. An empty new password with its flag set still goes out, as the
    // bare value 3, 0, and an empty name still goes out as an option of length 0.
    const Case cases[] = {
        {"no passwords", 0, 0, "nowe1234", "Hala 3", {client_id}, text_bytes("Hala 3")},
        {"protected", 1, 0, "nowe1234", "Hala 3", {client_id, current}, text_bytes("Hala 3")},
        {"new password", 0, 1, "nowe1234", "Hala 3", {client_id, fresh}, text_bytes("Hala 3")},
        {"both", 1, 1, "nowe1234", "Hala 3", {client_id, current, fresh}, text_bytes("Hala 3")},
        {"password removed", 1, 1, "", "Hala 3", {client_id, current, {207, {3, 0}}}, text_bytes("Hala 3")},
        {"empty name", 0, 0, "", "", {client_id}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DeviceRecord record = settings_record();
        record.password_protected = c.password_protected;
        record.set_new_password = c.set_new_password;
        std::strcpy(record.new_password, c.new_password);
        std::strcpy(record.name, c.name);
        // The counter is shared by the whole program, so each case sets it first. The builder
        // increments it before use: 0x55ABCDEE becomes 0x55ABCDEF, and EF, CD, AB are sent.
        transaction_counter = 0x55ABCDEE;

        Bytes buffer(UDP_BUFFER_SIZE, 0xEE);
        int length = build_option_settings(buffer.data(), &record);
        // Both limits are fatal checks because the length is used below to form iterators into the
        // buffer.
        ASSERT_GE(length, 4);
        ASSERT_LE(length, UDP_BUFFER_SIZE);
        EXPECT_EQ(transaction_counter, 0x55ABCDEFu);
        Bytes message(buffer.begin(), buffer.begin() + length);
        EXPECT_EQ(Bytes(message.begin(), message.begin() + 4), Bytes({202, 0xEF, 0xCD, 0xAB}));

        std::vector<std::pair<int, Bytes>> expected = c.before_addresses;
        expected.insert(expected.end(), std::begin(addresses), std::end(addresses));
        expected.emplace_back(208, c.name_value);
        EXPECT_EQ(options_of(message), expected);
        // The filler behind the returned length must be intact. The first case, for example, takes
        // 4 + 14 + 5 + 32 + 10 = 65 bytes, so the remaining 511 must be unchanged.
        EXPECT_EQ(Bytes(buffer.begin() + length, buffer.end()), Bytes(buffer.size() - length, 0xEE));
    }
}

TEST(OptionMessage, SettingsRequestTransactionCounterWraps)
{
    DeviceRecord record = settings_record();
    // The increment wraps to 0, and 0 is used as an id like any other value, not skipped.
    transaction_counter = 0xFFFFFFFF;
    Bytes buffer(UDP_BUFFER_SIZE);
    build_option_settings(buffer.data(), &record);
    EXPECT_EQ(transaction_counter, 0u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes({202, 0, 0, 0}));
}

// Passwords and name are each up to 255 bytes in the record, more than a
// 576-byte message holds together. The request must stay inside the buffer;
// the name, the last option, is cut to the room left.
TEST(OptionMessage, SettingsRequestWithLongTextsStaysInsideTheBuffer)
{
    struct Case {
        const char *label;
        size_t current;
        int set_new_password;
        size_t fresh;
        size_t name;
        size_t name_sent;
        size_t fresh_sent;
    };
    // Header, client identifier, addresses and the name's own header take 4 + 14 + 37 + 4 = 59 of
    // the 576 bytes, and a password takes 6 more than its text. A current password of 255 and a
    // new one of 8 leave 576 - 59 - 261 - 14 = 242 for the name. With both at 255, the new one
    // gets 576 - 59 - 261 - 6 = 250 and the name 0.
    const Case cases[] = {
        {"short passwords, longest name", 8, 1, 8, 255, 255, 8},
        {"longest current password and name", 255, 0, 0, 255, 255, 0},
        {"longest current password and name, new password of 8", 255, 1, 8, 255, 242, 8},
        {"every text at its longest", 255, 1, 255, 255, 0, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DeviceRecord record = settings_record();
        record.password_protected = 1;
        record.set_new_password = c.set_new_password;
        // Clearing the whole field first removes the text from settings_record and leaves a
        // terminator behind the fill, even at 255 characters.
        std::memset(record.current_password, 0, RECORD_TEXT_SIZE);
        std::memset(record.current_password, 'c', c.current);
        std::memset(record.new_password, 0, RECORD_TEXT_SIZE);
        std::memset(record.new_password, 'n', c.fresh);
        std::memset(record.name, 0, RECORD_TEXT_SIZE);
        std::memset(record.name, 'm', c.name);

        Bytes buffer(UDP_BUFFER_SIZE);  // exactly the size callers hand in
        int length = build_option_settings(buffer.data(), &record);
        ASSERT_LE(length, UDP_BUFFER_SIZE);
        auto options = options_of(Bytes(buffer.begin(), buffer.begin() + length));
        // Client identifier, current password, five address options and name make 8, and a new
        // password makes 9. So no option is dropped when room is short, and the indexes below are
        // valid.
        ASSERT_EQ(options.size(), c.set_new_password ? 9u : 8u);
        // The 2 stands for the two bytes that come before the password text in option 207.
        EXPECT_EQ(options[1].second.size(), 2 + c.current);
        if (c.set_new_password) {
            EXPECT_EQ(options[2].second.size(), 2 + c.fresh_sent);
        }
        EXPECT_EQ(options.back().first, 208);
        EXPECT_EQ(options.back().second, Bytes(c.name_sent, 'm'));
    }
}

// The status is read only from option 13 placed first, as its first two value bytes with the high
// byte first: 0x12, 0x34 gives 0x1234. When it cannot be read there, the result is 1, so a damaged
// acknowledgement does not pass for success, which is 0.
TEST(OptionMessage, Status)
{
    struct Case {
        const char *label;
        Bytes message;
        unsigned status;
    };
    // The 1-byte status has a loose byte behind it, which brings the message to the 10 bytes a
    // full status needs; the length field must be checked as well as the size. The 9-byte case is
    // the reverse: the field says 2, but one byte is there.
    const Case cases[] = {
        {"success", Message(204).option(13, {0, 0}).bytes, 0},
        {"password refused", Message(204).option(13, {0, 100}).bytes, 100},
        {"big-endian", Message(204).option(13, {0x12, 0x34}).bytes, 0x1234},
        {"longer status, extra bytes unread", Message(204).option(13, {0, 100, 'x', 'y'}).bytes, 100},
        {"followed by other options", Message(204).option(13, {0, 0}).option(1, CLIENT_ID).bytes, 0},
        {"status second, after the client id", Message(204).option(1, CLIENT_ID).option(13, {0, 0}).bytes, 1},
        {"status of 1 byte", Message(204).option(13, {0}).raw({0}).bytes, 1},
        {"9 bytes", Message(204).option(13, 2, {0}).bytes, 1},
        {"header alone", Message(204).bytes, 1},
        {"empty", {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(option_status(c.message.data(), static_cast<int>(c.message.size())), c.status);
    }
}

}  // namespace
