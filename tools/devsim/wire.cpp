/*
 * Builds and takes apart the datagrams of both generations: fixed-size frames on UDP 68, whose
 * layout depends on the frame version, and messages of type, id and options on UDP 546. Requests
 * are checked for shape first, and the parsed results point into the caller's bytes, so they last
 * only as long as those do. Replies are built whole from a device; make_noise then derives a
 * faulty copy from a finished reply, and set_xid can put another id into one. Nothing is
 * remembered between calls.
 */
#include "wire.h"

#include <algorithm>
#include <cstring>

namespace devsim {

// "TR-IMAGE-CLOSE" and 0x5A: what the devices' loader expects at the start
// of the block at position 61440 before it takes an image.
const uint8_t CLOSING_SIGNATURE[15] = {0x54, 0x52, 0x2D, 0x49, 0x4D, 0x41, 0x47, 0x45,
                                       0x2D, 0x43, 0x4C, 0x4F, 0x53, 0x45, 0x5A};

namespace {

// The frame: BOOTP header, then the vendor area with magic, frame version,
// command and payload length.
constexpr int OFF_OP = 0;
constexpr int OFF_HTYPE = 1;
constexpr int OFF_HLEN = 2;
constexpr int OFF_XID = 4;
constexpr int OFF_CHADDR = 28;
constexpr int OFF_FILE = 108;
constexpr int OFF_MAGIC = 236;
constexpr int OFF_VERSION = 240;
constexpr int OFF_COMMAND = 241;
constexpr int OFF_LENGTH = 242;
constexpr int OFF_V1_PAYLOAD = 243;
constexpr int OFF_PAYLOAD = 44;  // versions 2 and 3: sname and file

// Filler for the bytes a discovery reply carries but the tool must not read.
constexpr uint8_t NOT_INTERPRETED = 0xA5;

constexpr int OPTION_CLIENT_ID = 1;
constexpr int OPTION_STATUS = 13;
constexpr int DUID_LINK_LAYER = 3;
constexpr int DUID_LINK_LAYER_TIME = 1;
constexpr int HARDWARE_ETHERNET = 1;
constexpr int HARDWARE_IEEE802 = 6;

// Most significant byte first: 615 is 0x0267 and becomes 0x02, 0x67. Higher bits are dropped, so
// callers rely on the limits set when the population was loaded.
void put16(uint8_t *at, unsigned value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void put32(uint8_t *at, uint32_t value)
{
    put16(at, value >> 16);
    put16(at + 2, value & 0xFFFF);
}

// Writes no closing zero. A shorter text leaves the zeros the frame was created with, a text of
// full width fills the field to its last byte, and a longer one is cut.
void put_text(uint8_t *at, const std::string &text, size_t width)
{
    std::memcpy(at, text.data(), std::min(text.size(), width));
}

// Sets the fields that frame replies share and leaves the rest zero. The length byte also stays 0
// until the caller, who knows the payload, fills it in.
Bytes boot_header(const Device &device, const uint8_t *xid, int command, const Mac &mac)
{
    Bytes frame(FRAME_SIZE, 0);
    frame[OFF_OP] = 2;  // reply
    frame[OFF_HTYPE] = 1;
    frame[OFF_HLEN] = 6;
    std::memcpy(&frame[OFF_XID], xid, 4);
    std::memcpy(&frame[OFF_CHADDR], mac.data(), 6);
    std::memcpy(&frame[OFF_MAGIC], "trip", 4);
    frame[OFF_VERSION] = static_cast<uint8_t>(device.frame_version);
    frame[OFF_COMMAND] = static_cast<uint8_t>(command);
    return frame;
}

// An option is a 16-bit code, a 16-bit length that leaves out these four header bytes, then the
// value. The value must not lie inside the message, because resize may move its memory.
void append_option(Bytes *message, int code, const void *value, size_t length)
{
    size_t at = message->size();
    message->resize(at + 4 + length);
    put16(&(*message)[at], static_cast<unsigned>(code));
    put16(&(*message)[at + 2], static_cast<unsigned>(length));
    // With an empty value the message ends right after the option's header, so there is no element
    // at + 4 to take the address of.
    if (length > 0)
        std::memcpy(&(*message)[at + 4], value, length);
}

void append_text(Bytes *message, int code, const std::string &text)
{
    append_option(message, code, text.data(), text.size());
}

// Two bytes of type, two of hardware and six of MAC make the ten bytes that client_id_mac insists
// on. Type and hardware are parameters so that make_noise can write a wrong one.
void append_client_id(Bytes *message, int duid_type, int hardware, const Mac &mac)
{
    uint8_t value[10];
    put16(value, static_cast<unsigned>(duid_type));
    put16(value + 2, static_cast<unsigned>(hardware));
    std::memcpy(value + 4, mac.data(), 6);
    append_option(message, OPTION_CLIENT_ID, value, sizeof value);
}

// A different MAC for noise, so that a reply the tool wrongly takes shows
// up as a device of its own.
Mac noise_mac(const uint8_t *mac)
{
    Mac other{};
    std::memcpy(other.data(), mac, 6);
    // Flipping one bit makes the result differ from any input: a first byte of 02 becomes 00.
    other[0] ^= 0x02;
    return other;
}

// The second-generation discovery reply with the client identifier written
// by the given function in its place.
template <typename ClientId>
Bytes option_reply_with(const Device &device, const uint8_t *xid, ClientId client_id)
{
    Bytes message = {static_cast<uint8_t>(TYPE_DISCOVER_REPLY), xid[0], xid[1], xid[2]};
    if (!device.client_id_last)
        client_id(&message);
    append_text(&message, 200, device.manufacturer);
    append_text(&message, 201, device.model_name);
    append_text(&message, 202, device.serial_text);
    append_text(&message, 203, "");
    append_text(&message, 206, device.firmware_text);
    // Tells only whether a password is set, 1 or 0 in the first byte, not the password itself.
    uint8_t password[2] = {static_cast<uint8_t>(device.password.empty() ? 0 : 1), 0};
    append_option(&message, 207, password, 2);
    append_text(&message, 208, device.name);
    uint8_t mode = static_cast<uint8_t>(device.address_mode);
    append_option(&message, 212, &mode, 1);
    append_option(&message, 213, device.ip.data(), 4);
    append_option(&message, 214, device.mask.data(), 4);
    append_option(&message, 215, device.gateway.data(), 4);
    append_option(&message, 216, device.restrict_ip.data(), 4);
    uint8_t unused[16] = {};
    append_option(&message, 217, unused, 1);
    append_option(&message, 218, unused, 16);
    append_option(&message, 219, unused, 16);
    if (device.client_id_last)
        client_id(&message);
    return message;
}

}  // namespace

uint16_t be16(const uint8_t *at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

uint32_t be32(const uint8_t *at) { return static_cast<uint32_t>(be16(at)) << 16 | be16(at + 2); }

// The length is tested first, since the magic lies at byte 236 and a short datagram would not
// reach it. The request keeps a pointer to data, not a copy, so it must be used before the buffer
// takes the next datagram.
bool parse_boot_request(const uint8_t *data, size_t length, BootRequest *request)
{
    if (length != FRAME_SIZE || std::memcmp(data + OFF_MAGIC, "trip", 4) != 0)
        return false;
    request->frame = data;
    request->xid = xid_number(BOOT_PORT, data);
    request->version = data[OFF_VERSION];
    request->command = data[OFF_COMMAND];
    std::memcpy(request->mac.data(), data + OFF_CHADDR, 6);
    return true;
}

// The layout follows the frame_version argument, not the version in the request; anything but 1
// and 2 reads as version 3. Request offsets differ from reply offsets: in version 2 the addresses
// start at 62 here but at 56 in the discovery reply, so the two tables cannot be shared.
void read_boot_settings(const BootRequest &request, int frame_version, BootSettings *settings)
{
    const uint8_t *frame = request.frame;
    // Offsets of current password, new password, name, Ethernet mode,
    // address mode, the four addresses and the settings block.
    struct Layout {
        int current, fresh, name, ethernet, mode, ip, mask, gateway, restrict_ip, block;
    };
    // An offset of -1 marks a field the layout lacks: has_name becomes false and settings->name is
    // left untouched.
    static const Layout V1 = {243, 251, -1, 259, 260, 261, 265, 269, 273, 277};
    static const Layout V2 = {44, 52, 78, 60, 61, 62, 66, 70, 74, 94};
    static const Layout V3 = {44, 52, 60, 76, 77, 78, 82, 86, 90, 94};
    const Layout &at = frame_version == 1 ? V1 : frame_version == 2 ? V2 : V3;
    std::memcpy(settings->current_password, frame + at.current, 8);
    std::memcpy(settings->new_password, frame + at.fresh, 8);
    settings->has_name = at.name >= 0;
    if (settings->has_name)
        std::memcpy(settings->name, frame + at.name, 16);
    settings->ethernet_mode = frame[at.ethernet];
    settings->address_mode = frame[at.mode];
    std::memcpy(settings->ip.data(), frame + at.ip, 4);
    std::memcpy(settings->mask.data(), frame + at.mask, 4);
    std::memcpy(settings->gateway.data(), frame + at.gateway, 4);
    std::memcpy(settings->restrict_ip.data(), frame + at.restrict_ip, 4);
    // Version 1 ends inside the block: only its first 23 bytes fit.
    settings->settings_bytes = std::min(SETTINGS_BLOCK_SIZE, FRAME_SIZE - at.block);
    // For version 1 the bytes after the first 23 keep what the caller had there, so readers must
    // stop at settings_bytes. The other layouts copy all 79.
    std::memcpy(settings->settings, frame + at.block,
                static_cast<size_t>(settings->settings_bytes));
    settings->payload_length = frame[OFF_LENGTH];
}

// Knows versions 1 and 2 only; for others it returns false and leaves the block untouched. The
// password and position move between the two, the data does not. block->data points into the
// request's frame.
bool read_boot_block(const BootRequest &request, int frame_version, BootBlock *block)
{
    int password_at;
    int position_at;
    if (frame_version == 1) {
        password_at = 243;
        position_at = 251;
    } else if (frame_version == 2) {
        password_at = 44;
        position_at = 52;
    } else {
        return false;
    }
    std::memcpy(block->password, request.frame + password_at, 8);
    block->position = be16(request.frame + position_at);
    block->data = request.frame + OFF_FILE;
    return true;
}

// The length byte counts from the start of the payload to the end of the last field: 300 - 243 =
// 57 for version 1, 88 + 79 - 44 = 123 for version 2 and 92 + 79 - 44 = 127 for version 3. Version
// 1 has no field for the name.
Bytes boot_discovery_reply(const Device &device, const uint8_t *xid)
{
    Bytes frame = boot_header(device, xid, COMMAND_DISCOVER, device.mac);
    uint8_t *f = frame.data();
    uint8_t protected_flag = device.password.empty() ? 0 : 1;
    if (device.frame_version == 1) {
        f[OFF_LENGTH] = FRAME_SIZE - OFF_V1_PAYLOAD;
        f[243] = protected_flag;
        put16(f + 244, device.model);
        put16(f + 246, device.serial);
        std::memcpy(f + 248, device.firmware.data(), 4);
        f[252] = NOT_INTERPRETED;
        f[253] = static_cast<uint8_t>(device.ethernet_mode);
        f[254] = static_cast<uint8_t>(device.address_mode);
        std::memcpy(f + 255, device.ip.data(), 4);
        std::memcpy(f + 259, device.mask.data(), 4);
        std::memcpy(f + 263, device.gateway.data(), 4);
        std::memcpy(f + 267, device.restrict_ip.data(), 4);
        std::memcpy(f + 271, device.settings.data(), FRAME_SIZE - 271);  // bytes 0 to 28
    } else if (device.frame_version == 2) {
        f[OFF_LENGTH] = 88 + SETTINGS_BLOCK_SIZE - OFF_PAYLOAD;
        f[44] = protected_flag;
        put16(f + 45, device.model);
        put16(f + 47, device.serial);
        std::memcpy(f + 49, device.firmware.data(), 4);
        f[53] = NOT_INTERPRETED;
        f[54] = static_cast<uint8_t>(device.ethernet_mode);
        f[55] = static_cast<uint8_t>(device.address_mode);
        std::memcpy(f + 56, device.ip.data(), 4);
        std::memcpy(f + 60, device.mask.data(), 4);
        std::memcpy(f + 64, device.gateway.data(), 4);
        std::memcpy(f + 68, device.restrict_ip.data(), 4);
        put_text(f + 72, device.name, 16);
        std::memcpy(f + 88, device.settings.data(), SETTINGS_BLOCK_SIZE);
    } else {
        f[OFF_LENGTH] = 92 + SETTINGS_BLOCK_SIZE - OFF_PAYLOAD;
        // The model as three ASCII digits, hundreds first.
        f[44] = static_cast<uint8_t>('0' + device.model / 100 % 10);
        // Model 615 gives 615 / 10 % 10 = 1 here, between the 6 and the 5. A fourth digit would be
        // lost, which is why the loader stops at 999.
        f[45] = static_cast<uint8_t>('0' + device.model / 10 % 10);
        f[46] = static_cast<uint8_t>('0' + device.model % 10);
        f[47] = NOT_INTERPRETED;
        put32(f + 48, device.serial);
        std::memcpy(f + 52, device.firmware.data(), 4);
        put_text(f + 56, device.name, 16);
        f[72] = protected_flag;
        f[73] = NOT_INTERPRETED;
        f[74] = static_cast<uint8_t>(device.ethernet_mode);
        f[75] = static_cast<uint8_t>(device.address_mode);
        std::memcpy(f + 76, device.ip.data(), 4);
        std::memcpy(f + 80, device.mask.data(), 4);
        std::memcpy(f + 84, device.gateway.data(), 4);
        std::memcpy(f + 88, device.restrict_ip.data(), 4);
        std::memcpy(f + 92, device.settings.data(), SETTINGS_BLOCK_SIZE);
    }
    return frame;
}

// The payload is the single status byte, at 243 in version 1 and at 44 in the others.
Bytes boot_ack(const Device &device, const uint8_t *xid, int command, int status)
{
    Bytes frame = boot_header(device, xid, command, device.mac);
    frame[OFF_LENGTH] = 1;
    frame[device.frame_version == 1 ? OFF_V1_PAYLOAD : OFF_PAYLOAD] = static_cast<uint8_t>(status);
    return frame;
}

// Starts after the type and the three id bytes, so a message of four bytes or fewer gives true and
// no options. Options are appended and their values point into data. On false, those read before
// the broken one stay in the list.
bool parse_options(const uint8_t *data, size_t length, std::vector<Option> *options)
{
    size_t at = 4;
    while (at < length) {
        if (length - at < 4)
            return false;
        Option option;
        option.code = be16(data + at);
        option.length = be16(data + at + 2);
        // Subtracting keeps the test within range, because the four header bytes are known to be
        // there. With 10 bytes left and a stated length of 7, 10 - 4 = 6 is too few and the
        // message is refused.
        if (length - at - 4 < static_cast<size_t>(option.length))
            return false;
        option.value = data + at + 4;
        options->push_back(option);
        at += 4 + static_cast<size_t>(option.length);
    }
    return true;
}

// Tests the length before it reads the value. On false the MAC is unchanged, so it can be run over
// a whole list of options.
bool client_id_mac(const Option &option, Mac *mac)
{
    if (option.code != OPTION_CLIENT_ID || option.length != 10 ||
        be16(option.value) != DUID_LINK_LAYER || be16(option.value + 2) != HARDWARE_ETHERNET)
        return false;
    std::memcpy(mac->data(), option.value + 4, 6);
    return true;
}

Bytes option_discovery_reply(const Device &device, const uint8_t *xid)
{
    return option_reply_with(device, xid, [&](Bytes *message) {
        append_client_id(message, DUID_LINK_LAYER, HARDWARE_ETHERNET, device.mac);
    });
}

Bytes option_ack(const Device &device, const uint8_t *xid, int status)
{
    Bytes message = {static_cast<uint8_t>(TYPE_ACK), xid[0], xid[1], xid[2]};
    uint8_t value[2];
    put16(value, static_cast<unsigned>(status));
    append_option(&message, OPTION_STATUS, value, 2);
    append_client_id(&message, DUID_LINK_LAYER, HARDWARE_ETHERNET, device.mac);
    return message;
}

// Starts from a copy of the genuine reply, marks it so that it can be recognised if taken, then
// applies the one fault named by kind. Returns false when the kind does not fit the port or the
// reply; noise may have been changed by then and is not meant for sending.
bool make_noise(const std::string &kind, int port, const Bytes &reply, Bytes *noise)
{
    *noise = reply;
    if (port == BOOT_PORT) {
        if (reply.size() != FRAME_SIZE)
            return false;
        // A discovery reply names another MAC; an acknowledgement reports a
        // refused password. Either way a taken noise frame shows.
        if (reply[OFF_COMMAND] == COMMAND_DISCOVER) {
            Mac other = noise_mac(&reply[OFF_CHADDR]);
            std::memcpy(&(*noise)[OFF_CHADDR], other.data(), 6);
        } else {
            (*noise)[reply[OFF_VERSION] == 1 ? OFF_V1_PAYLOAD : OFF_PAYLOAD] = STATUS_REFUSED;
        }
        if (kind == "wrong_magic")
            std::memcpy(&(*noise)[OFF_MAGIC], "trop", 4);
        else if (kind == "short_frame")
            noise->resize(FRAME_SIZE - 1);
        else if (kind == "long_frame")
            noise->push_back(0);
        else if (kind == "wrong_command")
            (*noise)[OFF_COMMAND] = static_cast<uint8_t>(reply[OFF_COMMAND] + 1);
        else
            return false;
        return true;
    }
    if (reply.size() < 4)
        return false;
    bool discovery = reply[0] == TYPE_DISCOVER_REPLY;
    std::vector<Option> options;
    parse_options(reply.data(), reply.size(), &options);
    Mac mac{};
    // Only a matching option changes mac, so the loop ends with the device's MAC whether the
    // client identifier stands first or last.
    for (const Option &option : options)
        client_id_mac(option, &mac);
    Mac other = noise_mac(mac.data());

    // Rebuilt without the genuine client identifier, then given the faulty one.
    auto rebuilt = [&](auto client_id) {
        // The callback runs where the genuine identifier stood, so the order of the options is
        // kept. A callback that writes nothing simply leaves the identifier out.
        Bytes message(reply.begin(), reply.begin() + 4);
        for (const Option &option : options) {
            if (option.code == OPTION_CLIENT_ID)
                client_id(&message);
            else
                append_option(&message, option.code, option.value,
                              static_cast<size_t>(option.length));
        }
        return message;
    };
    if (kind == "wrong_type" || kind == "three_bytes") {
        if (discovery) {
            *noise = rebuilt([&](Bytes *message) {
                append_client_id(message, DUID_LINK_LAYER, HARDWARE_ETHERNET, other);
            });
        } else {
            // An acknowledgement is reduced to its header and a refused status, so one that is
            // taken shows up as a refused password.
            uint8_t refused[2];
            put16(refused, STATUS_PASSWORD_REFUSED);
            *noise = Bytes(reply.begin(), reply.begin() + 4);
            append_option(noise, OPTION_STATUS, refused, 2);
        }
        if (kind == "wrong_type")
            (*noise)[0] = static_cast<uint8_t>(reply[0] + 1);
        else
            noise->resize(3);
        return true;
    }
    // The client identifier faults concern discovery replies only: the tool
    // does not look for a client identifier in an acknowledgement.
    if (!discovery)
        return false;
    if (kind == "no_client_id") {
        *noise = rebuilt([](Bytes *) {});
    } else if (kind == "not_ethernet") {
        *noise = rebuilt([&](Bytes *message) {
            append_client_id(message, DUID_LINK_LAYER, HARDWARE_IEEE802, other);
        });
    } else if (kind == "not_link_layer") {
        // A link-layer-plus-time identifier: type 1, Ethernet, 4 bytes of time, the MAC.
        *noise = rebuilt([&](Bytes *message) {
            // Two bytes of type, two of hardware, four of time and six of MAC make 14.
            // client_id_mac turns this down by its length alone.
            uint8_t value[14];
            put16(value, DUID_LINK_LAYER_TIME);
            put16(value + 2, HARDWARE_ETHERNET);
            put32(value + 4, 0x2A000000);
            std::memcpy(value + 8, other.data(), 6);
            append_option(message, OPTION_CLIENT_ID, value, sizeof value);
        });
    } else {
        return false;
    }
    return true;
}

// Overwrites only the id, in place, so a finished reply can go out under another one. xid must
// supply four bytes for UDP 68 and three for UDP 546.
void set_xid(int port, Bytes *reply, const uint8_t *xid)
{
    if (port == BOOT_PORT)
        std::memcpy(reply->data() + OFF_XID, xid, 4);
    else
        std::memcpy(reply->data() + 1, xid, 3);
}

// The first byte is the lowest, unlike in be32: the bytes 01 02 03 04 give 0x04030201. Ids on UDP
// 546 have three bytes, so the top byte of their number is 0.
uint32_t xid_number(int port, const uint8_t *message)
{
    if (port == BOOT_PORT)
        return static_cast<uint32_t>(message[4]) | static_cast<uint32_t>(message[5]) << 8 |
               static_cast<uint32_t>(message[6]) << 16 | static_cast<uint32_t>(message[7]) << 24;
    return static_cast<uint32_t>(message[1]) | static_cast<uint32_t>(message[2]) << 8 |
           static_cast<uint32_t>(message[3]) << 16;
}

}  // namespace devsim
