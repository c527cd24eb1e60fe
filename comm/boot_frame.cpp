#include "boot_frame.h"

#include <cstdio>
#include <cstring>

#include "errors.h"
#include "transport.h"

namespace {

constexpr uint8_t MAGIC[4] = {'t', 'r', 'i', 'p'};
constexpr uint8_t ETHERNET_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr int NAME_FIELD_SIZE = 16;
constexpr int PASSWORD_FIELD_SIZE = 8;

// Where the fields of a discovery reply sit, by frame version.
struct ReplyLayout {
    int password_flag;
    int firmware;  // major, minor, patch, beta in four bytes
    int ethernet_mode;
    int address_mode;
    int addresses;  // IP address, mask, gateway, restricted address: 4 x 4 bytes
    int name;       // 0: the frame carries no name
    int settings;
};

constexpr ReplyLayout REPLY_V1 = {243, 248, 253, 254, 255, 0, 271};
constexpr ReplyLayout REPLY_V2 = {44, 49, 54, 55, 56, 72, 88};
constexpr ReplyLayout REPLY_V3 = {72, 52, 74, 75, 76, 56, 92};

// Where the fields of a settings request go, by frame version.
struct RequestLayout {
    int current_password;
    int new_password;
    int name;  // 0: the frame carries no name
    int ethernet_mode;
    int address_mode;
    int addresses;
    int settings;
    int settings_bytes;  // how much of the block fits before the end of the frame
    int payload_base;    // payload length before the model's share of the settings block
};

// Version 1 ends inside the settings block: bytes 0 to 22 fit.
constexpr RequestLayout REQUEST_V1 = {243, 251, 0, 259, 260, 261, 277, 23, 36};
constexpr RequestLayout REQUEST_V2 = {44, 52, 78, 60, 61, 62, 94, SETTINGS_SIZE, 52};
constexpr RequestLayout REQUEST_V3 = {44, 52, 60, 76, 77, 78, 94, SETTINGS_SIZE, 52};

const ReplyLayout *reply_layout(int frame_version)
{
    switch (frame_version) {
    case 1: return &REPLY_V1;
    case 2: return &REPLY_V2;
    case 3: return &REPLY_V3;
    default: return nullptr;
    }
}

const RequestLayout *request_layout(int frame_version)
{
    switch (frame_version) {
    case 1: return &REQUEST_V1;
    case 2: return &REQUEST_V2;
    case 3: return &REQUEST_V3;
    default: return nullptr;
    }
}

uint32_t read_be16(const uint8_t *bytes) { return static_cast<uint32_t>(bytes[0] << 8 | bytes[1]); }

uint32_t read_be32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Copies a record text into a fixed field: up to the terminator, at most the
// field's size, zero-filled; a text that fills the field has no terminator.
void put_text_field(uint8_t *field, int field_size, const char *text)
{
    size_t n = strnlen(text, static_cast<size_t>(field_size));
    std::memcpy(field, text, n);
}

// Payload bytes of the settings block a model sends beyond its first two bytes.
int settings_share(int model, int settings_version)
{
    switch (model) {
    case 615: return settings_version == 1 ? 13 : settings_version == 2 ? 77 : 0;
    case 616: return settings_version == 1 ? 5 : settings_version == 2 ? 11 : 0;
    case 842: return settings_version == 1 ? 2 : 0;
    default: return 0;
    }
}

bool has_settings_share(int model) { return model == 615 || model == 616 || model == 842; }

}  // namespace

void boot_frame_header(uint8_t *frame, uint32_t transaction, const uint8_t *mac, int frame_version,
                       int command)
{
    std::memset(frame, 0, BOOT_FRAME_SIZE);
    frame[0] = 1;  // request
    frame[1] = 1;  // Ethernet
    frame[2] = 6;  // hardware address length
    // Least significant byte first, unlike every other number on the wire.
    for (int i = 0; i < 4; ++i)
        frame[BOOT_OFFSET_XID + i] = static_cast<uint8_t>(transaction >> (8 * i));
    std::memcpy(frame + BOOT_OFFSET_CHADDR, mac, 6);
    std::memcpy(frame + BOOT_OFFSET_MAGIC, MAGIC, sizeof MAGIC);
    frame[BOOT_OFFSET_VERSION] = static_cast<uint8_t>(frame_version);
    frame[BOOT_OFFSET_COMMAND] = static_cast<uint8_t>(command);
}

void build_boot_probe(uint8_t *frame, uint32_t transaction)
{
    boot_frame_header(frame, transaction, ETHERNET_BROADCAST, 1, BOOT_COMMAND_DISCOVER);
}

int decode_boot_reply(DeviceRecord *record)
{
    const uint8_t *frame = record->boot_frame;
    int frame_version = frame[BOOT_OFFSET_VERSION];
    const ReplyLayout *layout = reply_layout(frame_version);
    if (layout == nullptr)
        return ERROR_GEN_FAILURE;
    record->frame_version = frame_version;

    if (frame_version == 3) {
        // Three decimal digits, each in the low half of its byte ("615" reads as 615).
        const uint8_t *digits = frame + 44;
        record->model = 100 * (digits[0] & 15) + 10 * (digits[1] & 15) + (digits[2] & 15);
        record->serial = read_be32(frame + 48);
    } else {
        int numbers = layout->password_flag + 1;  // model and serial follow the flag
        record->model = static_cast<int32_t>(read_be16(frame + numbers));
        record->serial = read_be16(frame + numbers + 2);
    }
    record->password_protected = frame[layout->password_flag] != 0 ? 1 : 0;
    record->fw_major = frame[layout->firmware];
    record->fw_minor = frame[layout->firmware + 1];
    record->fw_patch = frame[layout->firmware + 2];
    record->fw_beta = frame[layout->firmware + 3];
    record->ethernet_mode = frame[layout->ethernet_mode];
    record->address_mode = frame[layout->address_mode];
    std::memcpy(record->ip_address, frame + layout->addresses, 4);
    std::memcpy(record->subnet_mask, frame + layout->addresses + 4, 4);
    std::memcpy(record->gateway, frame + layout->addresses + 8, 4);
    std::memcpy(record->restrict_ip, frame + layout->addresses + 12, 4);

    std::memset(record->name, 0, sizeof record->name);
    if (layout->name != 0) {
        const char *field = reinterpret_cast<const char *>(frame + layout->name);
        std::memcpy(record->name, field, strnlen(field, NAME_FIELD_SIZE));
        // Only printable ASCII (and DEL) is kept; control and 8-bit bytes show as "_".
        for (char &c : record->name) {
            uint8_t byte = static_cast<uint8_t>(c);
            if ((byte >= 0x01 && byte <= 0x1F) || byte >= 0x80)
                c = '_';
        }
    }
    std::memset(record->current_password, 0, sizeof record->current_password);
    std::memset(record->new_password, 0, sizeof record->new_password);

    // Version 1 carries only the first 29 bytes of the block before the frame ends.
    std::memset(record->settings, 0, sizeof record->settings);
    int settings_bytes = BOOT_FRAME_SIZE - layout->settings;
    if (settings_bytes > SETTINGS_SIZE)
        settings_bytes = SETTINGS_SIZE;
    std::memcpy(record->settings, frame + layout->settings, static_cast<size_t>(settings_bytes));

    std::snprintf(record->manufacturer, sizeof record->manufacturer, "VELTRONIK");
    std::snprintf(record->model_name, sizeof record->model_name, "TR-%3u",
                  static_cast<unsigned>(record->model));
    std::snprintf(record->serial_text, sizeof record->serial_text, "%u", record->serial);
    if (record->fw_beta == 0)
        std::snprintf(record->firmware_text, sizeof record->firmware_text, "%u.%u.%u",
                      static_cast<unsigned>(record->fw_major), static_cast<unsigned>(record->fw_minor),
                      static_cast<unsigned>(record->fw_patch));
    else
        std::snprintf(record->firmware_text, sizeof record->firmware_text, "%u.%u.%ub%u",
                      static_cast<unsigned>(record->fw_major), static_cast<unsigned>(record->fw_minor),
                      static_cast<unsigned>(record->fw_patch), static_cast<unsigned>(record->fw_beta));
    return ERROR_SUCCESS;
}

int build_boot_settings(uint8_t *buffer, const DeviceRecord *record)
{
    ++transaction_counter;
    boot_frame_header(buffer, transaction_counter, record->mac, record->frame_version,
                      BOOT_COMMAND_SETTINGS);

    // A frame version the codec does not know gets an empty payload.
    const RequestLayout *layout = request_layout(record->frame_version);
    if (layout == nullptr)
        return BOOT_FRAME_SIZE;

    // The passwords go in whatever the protection state: the dialog has put
    // the right texts into the record.
    put_text_field(buffer + layout->current_password, PASSWORD_FIELD_SIZE, record->current_password);
    put_text_field(buffer + layout->new_password, PASSWORD_FIELD_SIZE, record->new_password);
    if (layout->name != 0)
        put_text_field(buffer + layout->name, NAME_FIELD_SIZE, record->name);
    buffer[layout->ethernet_mode] = static_cast<uint8_t>(record->ethernet_mode);
    buffer[layout->address_mode] = static_cast<uint8_t>(record->address_mode);
    std::memcpy(buffer + layout->addresses, record->ip_address, 4);
    std::memcpy(buffer + layout->addresses + 4, record->subnet_mask, 4);
    std::memcpy(buffer + layout->addresses + 8, record->gateway, 4);
    std::memcpy(buffer + layout->addresses + 12, record->restrict_ip, 4);
    std::memcpy(buffer + layout->settings, record->settings, static_cast<size_t>(layout->settings_bytes));

    // Only the models with a settings block of their own announce a payload length.
    int payload_length = 0;
    if (has_settings_share(record->model))
        payload_length =
            layout->payload_base + settings_share(record->model, record->settings[SETTINGS_VERSION]);
    buffer[BOOT_OFFSET_PAYLOAD_LENGTH] = static_cast<uint8_t>(payload_length);
    return BOOT_FRAME_SIZE;
}
