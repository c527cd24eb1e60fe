// The second-generation message: type byte, 3-byte transaction id, then
// options of 16-bit code, 16-bit length and value, all big-endian.
#pragma once

#include <cstdint>

#include "device_record.h"

constexpr int OPTION_TYPE_DISCOVER = 200;
constexpr int OPTION_TYPE_DISCOVER_REPLY = 201;
constexpr int OPTION_TYPE_SETTINGS = 202;
constexpr int OPTION_TYPE_FIRMWARE = 203;
constexpr int OPTION_TYPE_ACK = 204;

constexpr int OPTION_CLIENT_ID = 1;
constexpr int OPTION_STATUS = 13;
constexpr int OPTION_PASSWORD = 207;
constexpr int OPTION_FIRMWARE_BLOCK = 220;

constexpr int OPTION_STATUS_PASSWORD_REFUSED = 100;

// Writes type and the low three bytes of transaction; returns 4.
int option_message_header(uint8_t *buffer, int type, uint32_t transaction);
// Appends option code with length value bytes at buffer + offset; returns the new offset.
int option_append(uint8_t *buffer, int offset, int code, const void *value, int length);
// Appends the client identifier option carrying mac; returns the new offset.
int option_append_client_id(uint8_t *buffer, int offset, const uint8_t *mac);
// The discovery request (type 200, no options); returns 4.
int build_option_probe(uint8_t *buffer, uint32_t transaction);
// The MAC inside the first Ethernet link-layer client identifier, or nullptr.
const uint8_t *find_client_id(const uint8_t *message, int length);
int decode_option_reply(DeviceRecord *record, const uint8_t *message, int length);
int build_option_settings(uint8_t *buffer, const DeviceRecord *record);
// The status of an acknowledgement: the first option if it is a status of
// two or more bytes, else 1.
unsigned option_status(const uint8_t *message, int length);
