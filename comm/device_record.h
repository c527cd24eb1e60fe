// One device found by the last search, and the list of them.
#pragma once

#include <cstdint>

constexpr int RECORD_TEXT_SIZE = 256;  // 255 bytes of text and a terminator
constexpr int BOOT_FRAME_SIZE = 300;
constexpr int SETTINGS_SIZE = 79;
// An interface's whole name and a terminator: POSIX names are at most 15
// bytes; a Windows adapter's is up to 256 UTF-16 units, 3 bytes each in UTF-8.
constexpr int INTERFACE_NAME_SIZE = 3 * 256 + 1;

// Byte offsets inside the 79-byte settings block of a first-generation device.
constexpr int SETTINGS_VERSION = 0;
constexpr int SETTINGS_MODBUS_ADDRESS = 2;
constexpr int SETTINGS_PORT1_TYPE = 3;
constexpr int SETTINGS_PORT2_TYPE = 5;
constexpr int SETTINGS_INPUT_MODES = 7;     // model 615: eight mode codes
constexpr int SETTINGS_RECEIVER_IP = 7;     // model 616, block version 2+
constexpr int SETTINGS_RECEIVER_PORT = 11;  // model 616, block version 2+, big-endian
constexpr int SETTINGS_INPUT_NAMES = 15;    // model 615, block version 2+: 8 x 8 bytes

constexpr int GENERATION_BOOT = 0;    // first generation, BootFrame on UDP 68
constexpr int GENERATION_OPTION = 1;  // second generation, OptionMessage on UDP 546

struct DeviceRecord {
    DeviceRecord *next;
    int32_t port;        // 68 or 546
    int32_t generation;  // GENERATION_BOOT or GENERATION_OPTION
    uint8_t mac[6];
    // The network interface the device's first reply came in on, by index
    // and by name ("eth0"); requests to the device go out of it only. 0 and
    // "" when unknown: requests then go by the routing table.
    int32_t interface_index;
    char interface_name[INTERFACE_NAME_SIZE];
    char manufacturer[RECORD_TEXT_SIZE];
    char model_name[RECORD_TEXT_SIZE];
    char serial_text[RECORD_TEXT_SIZE];
    char firmware_text[RECORD_TEXT_SIZE];
    char name[RECORD_TEXT_SIZE];
    int32_t address_mode;  // 0 static, 1 BOOTP, 2 DHCP
    uint8_t ip_address[4];  // all four addresses in network order
    uint8_t subnet_mask[4];
    uint8_t gateway[4];
    uint8_t restrict_ip[4];  // 0.0.0.0: no restriction
    int32_t password_protected;
    int32_t set_new_password;
    char current_password[RECORD_TEXT_SIZE];
    char new_password[RECORD_TEXT_SIZE];
    uint8_t boot_frame[BOOT_FRAME_SIZE];  // first generation: the discovery reply as received
    int32_t frame_version;
    int32_t model;
    uint32_t serial;
    int32_t fw_major;
    int32_t fw_minor;
    int32_t fw_patch;
    int32_t fw_beta;
    int32_t ethernet_mode;  // bit 0 fixed link, bit 1 100 Mbit/s, bit 2 full duplex
    uint8_t settings[SETTINGS_SIZE];
};

// Records in order of discovery, at most one per MAC address, linked
// through next. The transport owns it; device_list_free empties it.
struct DeviceList {
    DeviceRecord *head;
};

extern DeviceList device_list;
