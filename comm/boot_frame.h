// The first-generation frame: 300 bytes in the BOOTP layout, vendor area
// starting with the magic "trip", frame version, command and payload length.
#pragma once

#include <cstdint>

#include "device_record.h"

constexpr int BOOT_OFFSET_XID = 4;
constexpr int BOOT_OFFSET_CHADDR = 28;
constexpr int BOOT_OFFSET_SNAME = 44;
constexpr int BOOT_OFFSET_FILE = 108;
constexpr int BOOT_OFFSET_MAGIC = 236;
constexpr int BOOT_OFFSET_VERSION = 240;
constexpr int BOOT_OFFSET_COMMAND = 241;
constexpr int BOOT_OFFSET_PAYLOAD_LENGTH = 242;
constexpr int BOOT_OFFSET_V1_PAYLOAD = 243;

constexpr int BOOT_COMMAND_DISCOVER = 0;
constexpr int BOOT_COMMAND_SETTINGS = 1;
constexpr int BOOT_COMMAND_FIRMWARE = 2;

// Clears the 300 bytes and writes op, htype, hlen, the transaction id (least
// significant byte first), chaddr, the magic, frame version and command.
void boot_frame_header(uint8_t *frame, uint32_t transaction, const uint8_t *mac, int frame_version,
                       int command);
// The discovery probe with the given transaction id.
void build_boot_probe(uint8_t *frame, uint32_t transaction);
int decode_boot_reply(DeviceRecord *record);
int build_boot_settings(uint8_t *buffer, const DeviceRecord *record);
