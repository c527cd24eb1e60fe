#include "option_message.h"

#include <cstring>

#include "errors.h"
#include "transport.h"

namespace {

constexpr int OPTION_HEADER_SIZE = 4;  // code and length, 16 bits each
constexpr int CLIENT_ID_SIZE = 10;     // DUID type, hardware type, MAC
constexpr int DUID_LINK_LAYER = 3;
constexpr int HARDWARE_ETHERNET = 1;

constexpr int OPTION_MANUFACTURER = 200;
constexpr int OPTION_MODEL_NAME = 201;
constexpr int OPTION_SERIAL = 202;
constexpr int OPTION_FIRMWARE_VERSION = 206;
constexpr int OPTION_NAME = 208;
constexpr int OPTION_ADDRESS_MODE = 212;
constexpr int OPTION_IP_ADDRESS = 213;
constexpr int OPTION_SUBNET_MASK = 214;
constexpr int OPTION_GATEWAY = 215;
constexpr int OPTION_RESTRICT_IP = 216;

constexpr int PASSWORD_NOT_PROTECTED = 0;
constexpr int PASSWORD_PROTECTED = 1;
constexpr int PASSWORD_CURRENT = 2;
constexpr int PASSWORD_NEW = 3;

int read_be16(const uint8_t *bytes) { return bytes[0] << 8 | bytes[1]; }

void write_be16(uint8_t *bytes, int value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

// Stores an option's value as a record text: at most 255 bytes, then a terminator.
void store_text(char *text, const uint8_t *value, int length)
{
    int n = length < RECORD_TEXT_SIZE - 1 ? length : RECORD_TEXT_SIZE - 1;
    std::memcpy(text, value, static_cast<size_t>(n));
    text[n] = '\0';
}

// Applies one option of a discovery reply to the record; false when the
// option is malformed.
bool apply_reply_option(DeviceRecord *record, int code, const uint8_t *value, int length)
{
    switch (code) {
    case OPTION_MANUFACTURER: store_text(record->manufacturer, value, length); return true;
    case OPTION_MODEL_NAME: store_text(record->model_name, value, length); return true;
    case OPTION_SERIAL: store_text(record->serial_text, value, length); return true;
    case OPTION_FIRMWARE_VERSION: store_text(record->firmware_text, value, length); return true;
    case OPTION_NAME: store_text(record->name, value, length); return true;
    case OPTION_PASSWORD:
        if (length < 2 || value[1] != 0)
            return false;
        if (value[0] == PASSWORD_NOT_PROTECTED)
            record->password_protected = 0;
        else if (value[0] == PASSWORD_PROTECTED)
            record->password_protected = 1;
        return true;
    case OPTION_ADDRESS_MODE:
        if (length != 1)
            return false;
        record->address_mode = value[0];
        return true;
    case OPTION_IP_ADDRESS:
    case OPTION_SUBNET_MASK:
    case OPTION_GATEWAY:
    case OPTION_RESTRICT_IP: {
        if (length != 4)
            return false;
        uint8_t *addresses[] = {record->ip_address, record->subnet_mask, record->gateway,
                                record->restrict_ip};
        std::memcpy(addresses[code - OPTION_IP_ADDRESS], value, 4);
        return true;
    }
    case 217: return length == 1;
    case 219: return length == 16;
    default: return true;  // 203 to 205 and 218 are not used; unknown codes are skipped
    }
}

// The message must fit the buffer every caller hands in, which is also the
// most a receiver reads in one datagram.
constexpr int MESSAGE_LIMIT = UDP_BUFFER_SIZE;

// Appends option 207 with the password kind and text, cut so that `reserve`
// more bytes still fit within the message limit.
int append_password(uint8_t *buffer, int offset, int kind, const char *password, int reserve)
{
    uint8_t value[2 + RECORD_TEXT_SIZE - 1] = {static_cast<uint8_t>(kind), 0};
    int n = static_cast<int>(strnlen(password, RECORD_TEXT_SIZE - 1));
    int room = MESSAGE_LIMIT - reserve - offset - OPTION_HEADER_SIZE - 2;
    if (n > room)
        n = room;
    std::memcpy(value + 2, password, static_cast<size_t>(n));
    return option_append(buffer, offset, OPTION_PASSWORD, value, 2 + n);
}

}  // namespace

int option_message_header(uint8_t *buffer, int type, uint32_t transaction)
{
    buffer[0] = static_cast<uint8_t>(type);
    // Bits 0-7, 8-15, 16-23 in that order; the top byte is not sent.
    buffer[1] = static_cast<uint8_t>(transaction);
    buffer[2] = static_cast<uint8_t>(transaction >> 8);
    buffer[3] = static_cast<uint8_t>(transaction >> 16);
    return 4;
}

int option_append(uint8_t *buffer, int offset, int code, const void *value, int length)
{
    write_be16(buffer + offset, code);
    write_be16(buffer + offset + 2, length);
    if (length > 0)
        std::memcpy(buffer + offset + OPTION_HEADER_SIZE, value, static_cast<size_t>(length));
    return offset + OPTION_HEADER_SIZE + length;
}

int option_append_client_id(uint8_t *buffer, int offset, const uint8_t *mac)
{
    uint8_t value[CLIENT_ID_SIZE] = {0, DUID_LINK_LAYER, 0, HARDWARE_ETHERNET};
    std::memcpy(value + 4, mac, 6);
    return option_append(buffer, offset, OPTION_CLIENT_ID, value, CLIENT_ID_SIZE);
}

int build_option_probe(uint8_t *buffer, uint32_t transaction)
{
    return option_message_header(buffer, OPTION_TYPE_DISCOVER, transaction);
}

const uint8_t *find_client_id(const uint8_t *message, int length)
{
    int position = 4;
    while (length - position >= OPTION_HEADER_SIZE) {
        int code = read_be16(message + position);
        int option_length = read_be16(message + position + 2);
        const uint8_t *value = message + position + OPTION_HEADER_SIZE;
        if (option_length > length - position - OPTION_HEADER_SIZE)
            return nullptr;  // runs past the end
        if (code == OPTION_CLIENT_ID && option_length == CLIENT_ID_SIZE &&
            read_be16(value) == DUID_LINK_LAYER && read_be16(value + 2) == HARDWARE_ETHERNET)
            return value + 4;
        position += OPTION_HEADER_SIZE + option_length;
    }
    return nullptr;
}

int decode_option_reply(DeviceRecord *record, const uint8_t *message, int length)
{
    if (length < 4)
        return ERROR_INVALID_DATA;
    int remaining = length - 4;
    int position = 4;
    while (remaining > 0) {
        if (remaining < OPTION_HEADER_SIZE)
            return ERROR_INVALID_DATA;
        int code = read_be16(message + position);
        int option_length = read_be16(message + position + 2);
        remaining -= OPTION_HEADER_SIZE + option_length;
        if (remaining < 0)
            return ERROR_INVALID_DATA;
        if (!apply_reply_option(record, code, message + position + OPTION_HEADER_SIZE, option_length))
            return ERROR_INVALID_DATA;
        position += OPTION_HEADER_SIZE + option_length;
    }
    return ERROR_SUCCESS;
}

int build_option_settings(uint8_t *buffer, const DeviceRecord *record)
{
    ++transaction_counter;
    int offset = option_message_header(buffer, OPTION_TYPE_SETTINGS, transaction_counter);
    offset = option_append_client_id(buffer, offset, record->mac);

    // Room kept for the options after the passwords: 212, 213 to 216, and the
    // header of 208. Passwords and name are record texts of up to 255 bytes
    // each, more than the message can hold together, so a text is cut where
    // it would not fit; the name, last, is the one that gives way first.
    constexpr int FIXED_TAIL = (OPTION_HEADER_SIZE + 1) + 4 * (OPTION_HEADER_SIZE + 4) + OPTION_HEADER_SIZE;
    constexpr int NEW_PASSWORD_HEADER = OPTION_HEADER_SIZE + 2;
    if (record->password_protected != 0)
        offset = append_password(buffer, offset, PASSWORD_CURRENT, record->current_password,
                                 FIXED_TAIL + (record->set_new_password != 0 ? NEW_PASSWORD_HEADER : 0));
    if (record->set_new_password != 0)
        offset = append_password(buffer, offset, PASSWORD_NEW, record->new_password, FIXED_TAIL);

    uint8_t address_mode = static_cast<uint8_t>(record->address_mode);
    offset = option_append(buffer, offset, OPTION_ADDRESS_MODE, &address_mode, 1);
    offset = option_append(buffer, offset, OPTION_IP_ADDRESS, record->ip_address, 4);
    offset = option_append(buffer, offset, OPTION_SUBNET_MASK, record->subnet_mask, 4);
    offset = option_append(buffer, offset, OPTION_GATEWAY, record->gateway, 4);
    offset = option_append(buffer, offset, OPTION_RESTRICT_IP, record->restrict_ip, 4);

    // Option 208 goes out even when the name is empty.
    int name_length = static_cast<int>(strnlen(record->name, RECORD_TEXT_SIZE - 1));
    int name_room = MESSAGE_LIMIT - offset - OPTION_HEADER_SIZE;
    if (name_length > name_room)
        name_length = name_room;
    return option_append(buffer, offset, OPTION_NAME, record->name, name_length);
}

unsigned option_status(const uint8_t *message, int length)
{
    if (length < 10 || read_be16(message + 4) != OPTION_STATUS || read_be16(message + 6) < 2)
        return 1;
    return static_cast<unsigned>(read_be16(message + 8));
}
