// The devices' side of both wire formats, written from the frame layouts on
// its own (the simulator never uses the tool's codecs), so that a layout
// mistake on either side shows up as a failed exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "population.h"

namespace devsim {

using Bytes = std::vector<uint8_t>;

constexpr int BOOT_PORT = 68;
constexpr int OPTION_PORT = 546;
constexpr int FRAME_SIZE = 300;
constexpr int MAX_DATAGRAM = 576;  // the most the tool reads in one go

constexpr int COMMAND_DISCOVER = 0;
constexpr int COMMAND_SETTINGS = 1;
constexpr int COMMAND_FIRMWARE = 2;

constexpr int TYPE_DISCOVER = 200;
constexpr int TYPE_DISCOVER_REPLY = 201;
constexpr int TYPE_SETTINGS = 202;
constexpr int TYPE_FIRMWARE = 203;
constexpr int TYPE_ACK = 204;

constexpr int STATUS_SUCCESS = 0;
constexpr int STATUS_REFUSED = 1;             // first generation: the password was wrong
constexpr int STATUS_PASSWORD_REFUSED = 100;  // second generation
constexpr int STATUS_INVALID = 1;             // second generation: a block the device cannot take

// The first 15 bytes of the closing block that ends an image upload.
extern const uint8_t CLOSING_SIGNATURE[15];

// A first-generation request: exactly 300 bytes with the magic at 236.
struct BootRequest {
    const uint8_t *frame = nullptr;
    uint32_t xid = 0;
    int version = 0;
    int command = 0;
    Mac mac{};
};
bool parse_boot_request(const uint8_t *data, size_t length, BootRequest *request);

// What a settings request (command 1) carries, read at the offsets of the
// device's frame version.
struct BootSettings {
    uint8_t current_password[8];
    uint8_t new_password[8];
    bool has_name = false;
    uint8_t name[16];
    int ethernet_mode = 0;
    int address_mode = 0;
    Address ip{}, mask{}, gateway{}, restrict_ip{};
    int settings_bytes = 0;  // how much of the block the frame holds
    uint8_t settings[SETTINGS_BLOCK_SIZE];
    int payload_length = 0;
};
void read_boot_settings(const BootRequest &request, int frame_version, BootSettings *settings);

// A firmware block (command 2); false for a frame version with no place for
// the password and the position.
struct BootBlock {
    uint8_t password[8];
    unsigned position = 0;
    const uint8_t *data = nullptr;  // 128 bytes
};
bool read_boot_block(const BootRequest &request, int frame_version, BootBlock *block);

Bytes boot_discovery_reply(const Device &device, const uint8_t *xid);
// The acknowledgement of a settings request or a firmware block; the status
// byte sits where the device's frame version puts it.
Bytes boot_ack(const Device &device, const uint8_t *xid, int command, int status);

struct Option {
    int code = 0;
    const uint8_t *value = nullptr;
    int length = 0;
};
// Splits the options behind the 4-byte header; false when one runs past the end.
bool parse_options(const uint8_t *data, size_t length, std::vector<Option> *options);
// The MAC of a client identifier option of type link-layer, hardware Ethernet.
bool client_id_mac(const Option &option, Mac *mac);

Bytes option_discovery_reply(const Device &device, const uint8_t *xid);
Bytes option_ack(const Device &device, const uint8_t *xid, int status);

// A malformed near-copy of reply (a datagram of the given wire format) that
// the tool must drop; false when the kind does not fit that format.
bool make_noise(const std::string &kind, int port, const Bytes &reply, Bytes *noise);

// Replaces the transaction id of a reply.
void set_xid(int port, Bytes *reply, const uint8_t *xid);
uint32_t xid_number(int port, const uint8_t *message);

uint16_t be16(const uint8_t *at);
uint32_t be32(const uint8_t *at);

}  // namespace devsim
