// The first-generation frame: discovery replies of each frame version decoded
// into a record, and settings requests checked byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "comm/boot_frame.h"
#include "comm/errors.h"
#include "comm/transport.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Byte runs placed into an otherwise zero frame, each at its offset.
using Placement = std::vector<std::pair<int, Bytes>>;

Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes counting(int count, uint8_t first)
{
    Bytes bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
    return bytes;
}

Bytes frame_from(const Placement &placement)
{
    Bytes frame(BOOT_FRAME_SIZE, 0);
    for (const auto &[offset, bytes] : placement) {
        EXPECT_LE(offset + bytes.size(), frame.size()) << "placement at " << offset;
        std::copy(bytes.begin(), bytes.end(), frame.begin() + offset);
    }
    return frame;
}

// A record as discovery hands it to the decoder: zeroed, with the reply.
DeviceRecord record_with_reply(const Bytes &frame)
{
    DeviceRecord record{};
    std::memcpy(record.boot_frame, frame.data(), BOOT_FRAME_SIZE);
    return record;
}

const Bytes ADDRESSES = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 10, 0, 0, 9};

struct ReplyCase {
    const char *label;
    Placement frame;
    int frame_version;
    int password_protected;
    int model;
    uint32_t serial;
    int fw[4];
    int ethernet_mode;
    int address_mode;
    const char *name;
    int settings_offset;  // where the settings block starts in the frame
    int settings_bytes;   // how much of it the frame carries
    const char *model_name;
    const char *serial_text;
    const char *firmware_text;
};

// The name field is filled in every version: version 1 must not read it.
const Bytes GHOST_NAME = text_bytes("GHOSTNAMEFIELD!!");

const ReplyCase REPLY_CASES[] = {
    {"version 1",
     {{56, GHOST_NAME}, {72, GHOST_NAME}, {240, {1, 0}}, {243, {1}}, {244, {0x02, 0x67}},
      {246, {0x04, 0xD2}}, {248, {1, 5, 1, 3}}, {252, {0x99}}, {253, {0x07}}, {254, {2}},
      {255, ADDRESSES}, {271, counting(29, 0xA0)}},
     1, 1, 615, 1234, {1, 5, 1, 3}, 7, 2, "", 271, 29, "TR-615", "1234", "1.5.1b3"},
    {"version 2",
     {{44, {0}}, {45, {0x03, 0x48}}, {47, {0xFF, 0xFF}}, {49, {2, 0, 7, 0}}, {54, {0xF5}}, {55, {1}},
      {56, ADDRESSES}, {72, text_bytes("Hala 3")}, {88, counting(79, 0x40)}, {240, {2, 0}}},
     2, 0, 840, 65535, {2, 0, 7, 0}, 0xF5, 1, "Hala 3", 88, 79, "TR-840", "65535", "2.0.7"},
    {"version 3",
     {{44, text_bytes("615")}, {47, {0xEE}}, {48, {0x80, 0x00, 0x00, 0x01}}, {52, {1, 2, 3, 0}},
      {56, text_bytes("Magazyn")}, {72, {0x80}}, {73, {0x11}}, {74, {4}}, {75, {0}}, {76, ADDRESSES},
      {92, counting(79, 0x80)}, {240, {3, 0}}},
     3, 1, 615, 2147483649u, {1, 2, 3, 0}, 4, 0, "Magazyn", 92, 79, "TR-615", "2147483649", "1.2.3"},
    // Only the low half of each digit byte counts; a short model gets a blank.
    {"version 3, digits in low halves",
     {{44, {0xF0, 0x34, 0x32}}, {52, {9, 9, 9, 255}}, {76, ADDRESSES}, {240, {3, 0}}},
     3, 0, 42, 0, {9, 9, 9, 255}, 0, 0, "", 92, 79, "TR- 42", "0", "9.9.9b255"},
};

TEST(BootFrame, DecodesTheReplyOfEachFrameVersion)
{
    for (const ReplyCase &c : REPLY_CASES) {
        SCOPED_TRACE(c.label);
        Bytes frame = frame_from(c.frame);
        DeviceRecord record = record_with_reply(frame);
        std::memset(record.current_password, 'c', sizeof record.current_password);
        std::memset(record.new_password, 'n', sizeof record.new_password);
        std::memset(record.settings, 0x77, sizeof record.settings);

        ASSERT_EQ(decode_boot_reply(&record), ERROR_SUCCESS);
        EXPECT_EQ(record.frame_version, c.frame_version);
        EXPECT_EQ(record.password_protected, c.password_protected);
        EXPECT_EQ(record.model, c.model);
        EXPECT_EQ(record.serial, c.serial);
        EXPECT_EQ(record.fw_major, c.fw[0]);
        EXPECT_EQ(record.fw_minor, c.fw[1]);
        EXPECT_EQ(record.fw_patch, c.fw[2]);
        EXPECT_EQ(record.fw_beta, c.fw[3]);
        EXPECT_EQ(record.ethernet_mode, c.ethernet_mode);
        EXPECT_EQ(record.address_mode, c.address_mode);
        Bytes addresses(record.ip_address, record.ip_address + 4);
        addresses.insert(addresses.end(), record.subnet_mask, record.subnet_mask + 4);
        addresses.insert(addresses.end(), record.gateway, record.gateway + 4);
        addresses.insert(addresses.end(), record.restrict_ip, record.restrict_ip + 4);
        EXPECT_EQ(addresses, ADDRESSES);
        EXPECT_STREQ(record.name, c.name);
        Bytes settings(SETTINGS_SIZE, 0);
        std::copy(frame.begin() + c.settings_offset, frame.begin() + c.settings_offset + c.settings_bytes,
                  settings.begin());
        EXPECT_EQ(Bytes(record.settings, record.settings + SETTINGS_SIZE), settings);
        EXPECT_STREQ(record.manufacturer, "VELTRONIK");
        EXPECT_STREQ(record.model_name, c.model_name);
        EXPECT_STREQ(record.serial_text, c.serial_text);
        EXPECT_STREQ(record.firmware_text, c.firmware_text);
        EXPECT_EQ(Bytes(record.current_password, record.current_password + RECORD_TEXT_SIZE),
                  Bytes(RECORD_TEXT_SIZE, 0));
        EXPECT_EQ(Bytes(record.new_password, record.new_password + RECORD_TEXT_SIZE),
                  Bytes(RECORD_TEXT_SIZE, 0));
        // The reply itself is left as received.
        EXPECT_EQ(Bytes(record.boot_frame, record.boot_frame + BOOT_FRAME_SIZE), frame);
    }
}

TEST(BootFrame, FrameVersionOneLeavesAnEarlierNameEmpty)
{
    DeviceRecord record = record_with_reply(frame_from({{240, {1}}}));
    std::strcpy(record.name, "stale");
    ASSERT_EQ(decode_boot_reply(&record), ERROR_SUCCESS);
    EXPECT_STREQ(record.name, "");
}

TEST(BootFrame, NameRule)
{
    struct Case {
        const char *label;
        Bytes field;  // the 16-byte name field
        std::string name;
    };
    const Case cases[] = {
        {"16 bytes without a zero", text_bytes("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP"},
        {"cut at the first zero", {'A', 'b', 'c', 0, 'X', 'Y', 'Z'}, "Abc"},
        {"empty", {}, ""},
        {"control and 8-bit bytes become underscores",
         {0xC4, 0x01, 0x1F, 0x7F, 0x80, 0xFF, ' ', '~', 0x20}, "___\x7F__ ~ "},
    };
    for (int frame_version : {2, 3}) {
        int name_offset = frame_version == 2 ? 72 : 56;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.label) + ", version " + std::to_string(frame_version));
            // The bytes right after the field must not join the name.
            Bytes frame = frame_from({{240, {static_cast<uint8_t>(frame_version)}},
                                      {name_offset, Bytes(17, 'Q')},
                                      {name_offset, c.field}});
            if (c.field.size() < 16)
                std::fill(frame.begin() + name_offset + static_cast<long>(c.field.size()),
                          frame.begin() + name_offset + 16, 0);
            DeviceRecord record = record_with_reply(frame);
            std::memset(record.name, 'z', sizeof record.name);
            ASSERT_EQ(decode_boot_reply(&record), ERROR_SUCCESS);
            EXPECT_EQ(std::string(record.name), c.name);
            EXPECT_EQ(Bytes(record.name + c.name.size(), record.name + RECORD_TEXT_SIZE),
                      Bytes(RECORD_TEXT_SIZE - c.name.size(), 0));
        }
    }
}

TEST(BootFrame, UnknownFrameVersionIsRefusedWithRecordUntouched)
{
    for (int frame_version : {0, 4, 255}) {
        SCOPED_TRACE(frame_version);
        DeviceRecord record = record_with_reply(
            frame_from({{240, {static_cast<uint8_t>(frame_version)}}, {243, {1, 2, 3}}, {44, {1, 2, 3}}}));
        std::strcpy(record.name, "keep");
        DeviceRecord before = record;
        EXPECT_EQ(decode_boot_reply(&record), ERROR_GEN_FAILURE);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
}

TEST(BootFrame, DiscoveryProbe)
{
    Bytes frame(BOOT_FRAME_SIZE + 8, 0xEE);
    build_boot_probe(frame.data(), 0xA1B2C3D4);
    Bytes expected = frame_from({{0, {1, 1, 6}},
                                 {4, {0xD4, 0xC3, 0xB2, 0xA1}},
                                 {28, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                                 {236, text_bytes("trip")},
                                 {240, {1, 0, 0}}});
    expected.resize(BOOT_FRAME_SIZE + 8, 0xEE);  // nothing written past the frame
    EXPECT_EQ(frame, expected);
}

DeviceRecord settings_record(int frame_version)
{
    DeviceRecord record{};
    record.frame_version = frame_version;
    const uint8_t mac[6] = {0x00, 0x50, 0xC2, 0x12, 0x34, 0x56};
    std::memcpy(record.mac, mac, 6);
    std::strcpy(record.current_password, "secret-12345");  // 12 characters: only 8 go out
    std::strcpy(record.new_password, "abc");
    std::strcpy(record.name, "Hala produkcyjna 3");  // 18 characters: only 16 go out
    record.ethernet_mode = 0x105;
    record.address_mode = 2;
    std::memcpy(record.ip_address, ADDRESSES.data(), 4);
    std::memcpy(record.subnet_mask, ADDRESSES.data() + 4, 4);
    std::memcpy(record.gateway, ADDRESSES.data() + 8, 4);
    std::memcpy(record.restrict_ip, ADDRESSES.data() + 12, 4);
    record.model = 615;
    for (int i = 0; i < SETTINGS_SIZE; ++i)
        record.settings[i] = static_cast<uint8_t>(0x30 + i);
    record.settings[SETTINGS_VERSION] = 2;
    // What the request must not use.
    record.password_protected = 0;
    record.set_new_password = 0;
    std::memset(record.boot_frame, 0xAB, sizeof record.boot_frame);
    return record;
}

Bytes settings_block(int count)
{
    DeviceRecord record = settings_record(1);
    return Bytes(record.settings, record.settings + count);
}

TEST(BootFrame, SettingsRequestOfEachFrameVersion)
{
    const Bytes header_mac = {0x00, 0x50, 0xC2, 0x12, 0x34, 0x56};
    const Bytes current = text_bytes("secret-1");
    const Bytes fresh = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    const Bytes name = text_bytes("Hala produkcyjna");
    struct Case {
        int frame_version;
        Placement payload;
    };
    const Case cases[] = {
        {1,
         {{242, {36 + 77}}, {243, current}, {251, fresh}, {259, {5, 2}}, {261, ADDRESSES},
          {277, settings_block(23)}}},
        {2,
         {{242, {52 + 77}}, {44, current}, {52, fresh}, {60, {5, 2}}, {62, ADDRESSES}, {78, name},
          {94, settings_block(79)}}},
        {3,
         {{242, {52 + 77}}, {44, current}, {52, fresh}, {60, name}, {76, {5, 2}}, {78, ADDRESSES},
          {94, settings_block(79)}}},
        // An unknown frame version: header only, empty payload of length 0.
        {7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame_version);
        DeviceRecord record = settings_record(c.frame_version);
        transaction_counter = 0x12345677;
        Bytes frame(BOOT_FRAME_SIZE + 8, 0xEE);
        EXPECT_EQ(build_boot_settings(frame.data(), &record), BOOT_FRAME_SIZE);
        EXPECT_EQ(transaction_counter, 0x12345678u);

        Placement placement = {{0, {1, 1, 6}},
                               {4, {0x78, 0x56, 0x34, 0x12}},
                               {28, header_mac},
                               {236, text_bytes("trip")},
                               {240, {static_cast<uint8_t>(c.frame_version), 1}}};
        placement.insert(placement.end(), c.payload.begin(), c.payload.end());
        Bytes expected = frame_from(placement);
        expected.resize(BOOT_FRAME_SIZE + 8, 0xEE);
        EXPECT_EQ(frame, expected);
    }
}

TEST(BootFrame, SettingsRequestPasswordsAndNameFillTheirFieldsExactly)
{
    DeviceRecord record = settings_record(3);
    std::strcpy(record.current_password, "12345678");  // exactly 8: no terminator
    record.new_password[0] = '\0';                    // empty: all zero
    std::strcpy(record.name, "ABCDEFGHIJKLMNOP");     // exactly 16
    Bytes frame(BOOT_FRAME_SIZE, 0xEE);
    build_boot_settings(frame.data(), &record);
    EXPECT_EQ(Bytes(frame.begin() + 44, frame.begin() + 52), text_bytes("12345678"));
    EXPECT_EQ(Bytes(frame.begin() + 52, frame.begin() + 60), Bytes(8, 0));
    EXPECT_EQ(Bytes(frame.begin() + 60, frame.begin() + 76), text_bytes("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(frame[76], 5);
}

TEST(BootFrame, SettingsRequestPayloadLength)
{
    struct Case {
        int frame_version;
        int model;
        int settings_version;
        int payload_length;
    };
    const Case cases[] = {
        {1, 615, 1, 36 + 13}, {1, 615, 2, 36 + 77}, {1, 615, 3, 36},      {2, 615, 1, 52 + 13},
        {2, 615, 2, 52 + 77}, {3, 615, 0, 52},      {2, 616, 1, 52 + 5},  {3, 616, 2, 52 + 11},
        {1, 616, 2, 36 + 11}, {2, 616, 3, 52},      {3, 842, 1, 52 + 2},  {1, 842, 1, 36 + 2},
        {2, 842, 2, 52},      {2, 840, 2, 0},       {1, 0, 1, 0},         {3, 617, 1, 0},
        {4, 615, 2, 0},       {0, 616, 1, 0},       {4, 842, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "frame version " << c.frame_version << ", model " << c.model
                                        << ", settings version " << c.settings_version);
        DeviceRecord record = settings_record(c.frame_version);
        record.model = c.model;
        record.settings[SETTINGS_VERSION] = static_cast<uint8_t>(c.settings_version);
        Bytes frame(BOOT_FRAME_SIZE);
        build_boot_settings(frame.data(), &record);
        EXPECT_EQ(frame[BOOT_OFFSET_PAYLOAD_LENGTH], c.payload_length);
    }
}

TEST(BootFrame, SettingsRequestTransactionCounterWraps)
{
    DeviceRecord record = settings_record(2);
    transaction_counter = 0xFFFFFFFF;
    Bytes frame(BOOT_FRAME_SIZE);
    build_boot_settings(frame.data(), &record);
    EXPECT_EQ(transaction_counter, 0u);
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 8), Bytes(4, 0));
    build_boot_settings(frame.data(), &record);
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 8), Bytes({1, 0, 0, 0}));
}

TEST(BootFrame, DecodedReplyGoesBackUnchangedInTheSettingsRequest)
{
    // The settings block and the addresses of a version 2 reply reach the
    // request at their own offsets without conversion.
    Bytes reply = frame_from({{44, {1}}, {45, {0x02, 0x68}}, {54, {3}}, {55, {1}}, {56, ADDRESSES},
                              {72, text_bytes("Brama")}, {88, counting(79, 0x10)}, {240, {2}}});
    DeviceRecord record = record_with_reply(reply);
    ASSERT_EQ(decode_boot_reply(&record), ERROR_SUCCESS);
    Bytes request(BOOT_FRAME_SIZE);
    build_boot_settings(request.data(), &record);
    Bytes modes_and_addresses = {3, 1};
    modes_and_addresses.insert(modes_and_addresses.end(), ADDRESSES.begin(), ADDRESSES.end());
    EXPECT_EQ(Bytes(request.begin() + 60, request.begin() + 78), modes_and_addresses);
    Bytes name = text_bytes("Brama");
    name.resize(16, 0);
    EXPECT_EQ(Bytes(request.begin() + 78, request.begin() + 94), name);
    EXPECT_EQ(Bytes(request.begin() + 94, request.begin() + 94 + SETTINGS_SIZE), counting(79, 0x10));
}

}  // namespace
