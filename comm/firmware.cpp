// Loading a firmware file into a device: the program image of models 615 and
// 616 in boot frames on port 68, and the raw byte stream of every other model
// in option messages on port 546.
#include "comm/firmware.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "comm/boot_frame.h"
#include "comm/firmware_batch.h"
#include "comm/exchange.h"
#include "comm/option_message.h"
#include "comm/system.h"
#include "comm/transport.h"

// Fixed for good: image files are masked with the first (tools/fwmake links
// it from here), and the devices expect the second in the closing block (the
// device simulator keeps a copy of it). Neither may ever change.
const uint8_t FIRMWARE_MASK[16] = {0x3C, 0xA7, 0x19, 0xE2, 0x5B, 0x74, 0xC8, 0x0D,
                                   0x96, 0x2F, 0xB1, 0x48, 0xD3, 0x6A, 0x85, 0xFE};
// "TR-IMAGE-CLOSE" and 0x5A.
const uint8_t FIRMWARE_CLOSING_SIGNATURE[15] = {0x54, 0x52, 0x2D, 0x49, 0x4D, 0x41, 0x47, 0x45,
                                                0x2D, 0x43, 0x4C, 0x4F, 0x53, 0x45, 0x5A};

namespace {

// The models loaded with a program image; every other takes the raw path.
constexpr int IMAGE_MODEL_A = 615;
constexpr int IMAGE_MODEL_B = 616;

// Where a firmware block frame carries the password (8 bytes) and the block
// position (16 bits, big-endian), and where its reply carries the status.
constexpr int BLOCK_V1_PASSWORD = 243;
constexpr int BLOCK_V1_POSITION = 251;
constexpr int BLOCK_V2_PASSWORD = 44;
constexpr int BLOCK_V2_POSITION = 52;
constexpr int BLOCK_PASSWORD_SIZE = 8;
constexpr int BLOCK_PAYLOAD_LENGTH = 10;

constexpr int RECORD_HEADER_SIZE = 4;  // position and length, 16 bits each
// Equal to the size of FIRMWARE_MASK, so a record always uses up the mask a whole number of times.
constexpr int RECORD_LENGTH_UNIT = 16;

// Option 220: position, count and total (32 bits each), then the data.
constexpr int RAW_BLOCK_HEADER_SIZE = 12;
// First byte of the password option's value, the kind; a zero byte and then the text follow it.
constexpr uint8_t PASSWORD_KIND_CURRENT = 2;

// The MODBUS serial-line tables of the CRC with the reflected polynomial
// 0xA001: the byte that goes to the register's first byte, and the byte that
// goes to its second.
const uint8_t crc_table_high[256] = {
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
};
// Must be indexed with the same byte as crc_table_high; the two together hold one 16-bit table
// split into halves.
const uint8_t crc_table_low[256] = {
    0x00, 0xC0, 0xC1, 0x01, 0xC3, 0x03, 0x02, 0xC2, 0xC6, 0x06, 0x07, 0xC7, 0x05, 0xC5, 0xC4, 0x04,
    0xCC, 0x0C, 0x0D, 0xCD, 0x0F, 0xCF, 0xCE, 0x0E, 0x0A, 0xCA, 0xCB, 0x0B, 0xC9, 0x09, 0x08, 0xC8,
    0xD8, 0x18, 0x19, 0xD9, 0x1B, 0xDB, 0xDA, 0x1A, 0x1E, 0xDE, 0xDF, 0x1F, 0xDD, 0x1D, 0x1C, 0xDC,
    0x14, 0xD4, 0xD5, 0x15, 0xD7, 0x17, 0x16, 0xD6, 0xD2, 0x12, 0x13, 0xD3, 0x11, 0xD1, 0xD0, 0x10,
    0xF0, 0x30, 0x31, 0xF1, 0x33, 0xF3, 0xF2, 0x32, 0x36, 0xF6, 0xF7, 0x37, 0xF5, 0x35, 0x34, 0xF4,
    0x3C, 0xFC, 0xFD, 0x3D, 0xFF, 0x3F, 0x3E, 0xFE, 0xFA, 0x3A, 0x3B, 0xFB, 0x39, 0xF9, 0xF8, 0x38,
    0x28, 0xE8, 0xE9, 0x29, 0xEB, 0x2B, 0x2A, 0xEA, 0xEE, 0x2E, 0x2F, 0xEF, 0x2D, 0xED, 0xEC, 0x2C,
    0xE4, 0x24, 0x25, 0xE5, 0x27, 0xE7, 0xE6, 0x26, 0x22, 0xE2, 0xE3, 0x23, 0xE1, 0x21, 0x20, 0xE0,
    0xA0, 0x60, 0x61, 0xA1, 0x63, 0xA3, 0xA2, 0x62, 0x66, 0xA6, 0xA7, 0x67, 0xA5, 0x65, 0x64, 0xA4,
    0x6C, 0xAC, 0xAD, 0x6D, 0xAF, 0x6F, 0x6E, 0xAE, 0xAA, 0x6A, 0x6B, 0xAB, 0x69, 0xA9, 0xA8, 0x68,
    0x78, 0xB8, 0xB9, 0x79, 0xBB, 0x7B, 0x7A, 0xBA, 0xBE, 0x7E, 0x7F, 0xBF, 0x7D, 0xBD, 0xBC, 0x7C,
    0xB4, 0x74, 0x75, 0xB5, 0x77, 0xB7, 0xB6, 0x76, 0x72, 0xB2, 0xB3, 0x73, 0xB1, 0x71, 0x70, 0xB0,
    0x50, 0x90, 0x91, 0x51, 0x93, 0x53, 0x52, 0x92, 0x96, 0x56, 0x57, 0x97, 0x55, 0x95, 0x94, 0x54,
    0x9C, 0x5C, 0x5D, 0x9D, 0x5F, 0x9F, 0x9E, 0x5E, 0x5A, 0x9A, 0x9B, 0x5B, 0x99, 0x59, 0x58, 0x98,
    0x88, 0x48, 0x49, 0x89, 0x4B, 0x8B, 0x8A, 0x4A, 0x4E, 0x8E, 0x8F, 0x4F, 0x8D, 0x4D, 0x4C, 0x8C,
    0x44, 0x84, 0x85, 0x45, 0x87, 0x47, 0x46, 0x86, 0x82, 0x42, 0x43, 0x83, 0x41, 0x81, 0x80, 0x40,
};

// The first byte is the high one: 0x02 0x67 gives 2 * 256 + 103 = 615.
unsigned read_be16(const uint8_t *p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

void write_be16(uint8_t *p, unsigned value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void write_be32(uint8_t *p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// The scan stops after RECORD_TEXT_SIZE - 1 bytes, so a text without a terminator is not read past
// its field, and the result fits the password buffer of firmware_send_raw_block.
size_t password_length(const DeviceRecord *record)
{
    return strnlen(record->current_password, RECORD_TEXT_SIZE - 1);
}

// The closing block sent after the image: the signature, then 0xFF.
const uint8_t *closing_block()
{
    static const struct Closing {
        uint8_t bytes[FIRMWARE_IMAGE_BLOCK];
        Closing()
        {
            memset(bytes, 0xFF, sizeof bytes);
            memcpy(bytes, FIRMWARE_CLOSING_SIGNATURE, sizeof FIRMWARE_CLOSING_SIGNATURE);
        }
    } closing;
    return closing.bytes;
}

// Builds the 61440-byte image from the records of the file. The list must
// end with its end record inside the file; a file that stops short of it is
// not an image.
}  // namespace

int firmware_build_image(uint8_t *image, const uint8_t *data, size_t size)
{
    memset(image, 0xFF, FIRMWARE_IMAGE_SIZE);
    size_t offset = 0;
    for (;;) {
        if (size - offset < RECORD_HEADER_SIZE)
            return ERROR_INVALID_DATA;
        const unsigned position = read_be16(data + offset);
        const unsigned length = read_be16(data + offset + 2);
        offset += RECORD_HEADER_SIZE;
        if (position == 0 && length == 0)
            return ERROR_SUCCESS;
        if (position + length > FIRMWARE_IMAGE_SIZE || length % RECORD_LENGTH_UNIT != 0)
            return ERROR_INVALID_DATA;
        if (size - offset < length)
            return ERROR_INVALID_DATA;
        for (unsigned i = 0; i < length; ++i)
            image[position + i] = static_cast<uint8_t>(data[offset + i] - FIRMWARE_MASK[i % 16]);
        offset += length;
    }
}

// The checks of the trailer; the first that fails refuses the file before
// anything is sent.
int firmware_check_image(const DeviceRecord *record, const uint8_t *image)
{
    if (static_cast<int>(read_be16(image + IMAGE_MODEL_WORD)) != record->model)
        return ERROR_INVALID_DATA;
    for (int word : {IMAGE_TRAILER_WORD3, IMAGE_TRAILER_WORD2, IMAGE_TRAILER_WORD1}) {
        if (read_be16(image + word) == 0xFFFF)
            return ERROR_INVALID_DATA;
    }
    if (read_be16(image + IMAGE_CHECKSUM) != crc16_modbus(0xFFFF, image, IMAGE_CHECKSUM))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

bool firmware_takes_image(int model) { return model == IMAGE_MODEL_A || model == IMAGE_MODEL_B; }

UploadPlan firmware_plan(bool image, const uint8_t *data, size_t size)
{
    if (image)
        return UploadPlan{true, data, FIRMWARE_IMAGE_SIZE, FIRMWARE_IMAGE_SIZE / FIRMWARE_IMAGE_BLOCK};
    return UploadPlan{false, data, size,
                      static_cast<uint32_t>((size + FIRMWARE_RAW_BLOCK - 1) / FIRMWARE_RAW_BLOCK)};
}

FirmwareBlock firmware_plan_block(const UploadPlan &plan, const DeviceRecord *record, uint32_t k)
{
    if (plan.image) {
        if (k == plan.blocks)
            return FirmwareBlock{record, true, FIRMWARE_IMAGE_SIZE, FIRMWARE_IMAGE_BLOCK, 0,
                                 closing_block()};
        const uint32_t position = k * FIRMWARE_IMAGE_BLOCK;
        return FirmwareBlock{record, true, position, FIRMWARE_IMAGE_BLOCK, 0, plan.data + position};
    }
    if (k == plan.blocks)  // the end marker
        return FirmwareBlock{record, false, 0, 0, 0, nullptr};
    const size_t position = static_cast<size_t>(k) * FIRMWARE_RAW_BLOCK;
    const size_t rest = plan.size - position;
    const uint32_t count = rest < FIRMWARE_RAW_BLOCK ? static_cast<uint32_t>(rest) : FIRMWARE_RAW_BLOCK;
    return FirmwareBlock{record, false, static_cast<uint32_t>(position), count,
                         static_cast<uint32_t>(plan.size), plan.data + position};
}

unsigned firmware_plan_percent(const UploadPlan &plan, uint32_t k)
{
    // The share sent before block k, in per mille, rounded to whole percent.
    const uint64_t position =
        static_cast<uint64_t>(k) * (plan.image ? FIRMWARE_IMAGE_BLOCK : FIRMWARE_RAW_BLOCK);
    return static_cast<unsigned>((position * 1000 / plan.size + 5) / 10);
}

namespace {

// A null callback: no progress wanted, the upload always goes on.
int report(FirmwareProgress progress, void *context, unsigned percent)
{
    return progress != nullptr ? progress(context, percent) : 0;
}

// The blocks of a plan one after the other, as one device alone is loaded.
int send_plan(const DeviceRecord *record, const UploadPlan &plan, FirmwareProgress progress,
              void *context)
{
    report(progress, context, 0);
    for (uint32_t k = 0; k < plan.blocks; ++k) {
        const FirmwareBlock block = firmware_plan_block(plan, record, k);
        int code = exchange_run(firmware_block_exchange(&block));
        if (code != ERROR_SUCCESS)
            return code;
        code = report(progress, context, firmware_plan_percent(plan, k));
        if (code != 0)
            return code;
    }
    report(progress, context, 100);
    const FirmwareBlock last = firmware_plan_block(plan, record, plan.blocks);
    return exchange_run(firmware_block_exchange(&last));
}

// One attempt of an image block: a boot frame with the block's data, a new
// transaction id, and by frame version the password and the position.
int build_image_block(const void *context, uint8_t *frame)
{
    const auto *block = static_cast<const FirmwareBlock *>(context);
    const DeviceRecord *record = block->record;
    const uint32_t transaction = ++transaction_counter;
    boot_frame_header(frame, transaction, record->mac, record->frame_version,
                      BOOT_COMMAND_FIRMWARE);
    frame[BOOT_OFFSET_PAYLOAD_LENGTH] = BLOCK_PAYLOAD_LENGTH;
    memcpy(frame + BOOT_OFFSET_FILE, block->data, FIRMWARE_IMAGE_BLOCK);
    // Other frame versions have no settled place for these two fields.
    int password_at = -1, position_at = -1;
    if (record->frame_version == 1) {
        password_at = BLOCK_V1_PASSWORD;
        position_at = BLOCK_V1_POSITION;
    } else if (record->frame_version == 2) {
        password_at = BLOCK_V2_PASSWORD;
        position_at = BLOCK_V2_POSITION;
    }
    if (password_at >= 0) {
        const size_t password = password_length(record);
        memcpy(frame + password_at, record->current_password,
               password < BLOCK_PASSWORD_SIZE ? password : BLOCK_PASSWORD_SIZE);
        write_be16(frame + position_at, block->position);
    }
    return BOOT_FRAME_SIZE;
}

// One attempt of a raw block (or of the end marker, count 0): an option
// message with a new transaction id, the client identifier, the password of
// a protected device and the block.
int build_raw_block(const void *context, uint8_t *message)
{
    const auto *block = static_cast<const FirmwareBlock *>(context);
    const DeviceRecord *record = block->record;
    uint8_t header_and_data[RAW_BLOCK_HEADER_SIZE + FIRMWARE_RAW_BLOCK];
    write_be32(header_and_data, block->position);
    write_be32(header_and_data + 4, block->count);
    write_be32(header_and_data + 8, block->total);
    if (block->count > 0)
        memcpy(header_and_data + RAW_BLOCK_HEADER_SIZE, block->data, block->count);

    const uint32_t transaction = ++transaction_counter;
    int length = option_message_header(message, OPTION_TYPE_FIRMWARE, transaction);
    length = option_append_client_id(message, length, record->mac);
    if (record->password_protected != 0) {
        uint8_t password[2 + RECORD_TEXT_SIZE];
        const size_t password_size = password_length(record);
        password[0] = PASSWORD_KIND_CURRENT;
        password[1] = 0;
        memcpy(password + 2, record->current_password, password_size);
        length = option_append(message, length, OPTION_PASSWORD, password,
                               static_cast<int>(password_size + 2));
    }
    return option_append(message, length, OPTION_FIRMWARE_BLOCK, header_and_data,
                         static_cast<int>(RAW_BLOCK_HEADER_SIZE + block->count));
}

}  // namespace

// Table-driven, one step per byte. The register's first byte ends up in the high half of the
// result, so storing the result big-endian gives the MODBUS byte order; compared with the usual
// numeric form the bytes are swapped. One byte 0x00 from 0xFFFF uses index 0xFF and gives 0xBF40,
// where the numeric form is 0x40BF. With length 0 the result is init, and a result passed back as
// init continues the sum.
uint16_t crc16_modbus(uint16_t init, const uint8_t *data, size_t length)
{
    uint8_t first = static_cast<uint8_t>(init >> 8);
    uint8_t second = static_cast<uint8_t>(init);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t index = data[i] ^ first;
        // The old second byte is needed here, so second may be replaced only afterwards.
        first = crc_table_high[index] ^ second;
        second = crc_table_low[index];
    }
    return static_cast<uint16_t>(first << 8 | second);
}

namespace {

// The progress of the one upload of firmware_load, told as a single upload
// tells it: 0 before the first block, after each data block the share sent
// before it, 100 before the closing block; the first and the last result
// are ignored, any other nonzero one stops the upload with that value.
struct SingleProgress {
    FirmwareProgress progress;
    void *context;
    UploadPlan plan;
    bool begun = false;
    uint32_t told = 0;      // data blocks told of
    bool all_told = false;  // 100 told
    int stopped_with = 0;
};

int tell_single(void *context, const UploadJob *jobs, size_t)
{
    auto *single = static_cast<SingleProgress *>(context);
    const UploadJob &job = jobs[0];
    // Told from its first block on: a device refused before (busy, another
    // model) hears nothing, as nothing was sent.
    if (single->progress == nullptr || (!single->begun && job.state != UploadState::running))
        return 0;
    if (!single->begun) {
        single->begun = true;
        single->progress(single->context, 0);
    }
    while (single->told < job.blocks) {
        const int code =
            single->progress(single->context, firmware_plan_percent(single->plan, single->told++));
        if (code != 0) {
            single->stopped_with = code;
            return code;
        }
    }
    if (job.blocks == single->plan.blocks && !single->all_told) {
        single->all_told = true;
        single->progress(single->context, 100);
    }
    return 0;
}

}  // namespace

int firmware_read_file(const char *path, std::string *data)
{
    const int code = system_read_file(path, FileLimits{FIRMWARE_FILE_LIMIT}, data);
    // No such file is firmware, however the system calls its refusal.
    if (code == ERROR_BAD_FILE_TYPE || code == ERROR_FILE_TOO_LARGE)
        return ERROR_INVALID_DATA;
    return code;
}

int firmware_load(const DeviceRecord *record, const char *path, FirmwareProgress progress,
                  void *context)
{
    std::string data;
    const int read = firmware_read_file(path, &data);
    if (read != ERROR_SUCCESS)
        return read;
    return firmware_load_data(record, reinterpret_cast<const uint8_t *>(data.data()), data.size(),
                              progress, context);
}

int firmware_load_data(const DeviceRecord *record, const uint8_t *data, size_t size,
                       FirmwareProgress progress, void *context)
{
    // The engine with one device: it holds the device's lock for the upload.
    UploadJob job;
    job.record = record;
    SingleProgress single{progress, context, firmware_plan(firmware_takes_image(record->model), data, size)};
    const int code = firmware_batch(&job, 1, data, size, 1, tell_single, &single);
    // Stopped by the callback: its value is the result.
    return single.stopped_with != 0 ? single.stopped_with : code;
}

int firmware_upload_image(const DeviceRecord *record, const uint8_t *data, size_t size,
                          FirmwareProgress progress, void *context)
{
    uint8_t *image = static_cast<uint8_t *>(malloc(FIRMWARE_IMAGE_SIZE));
    if (image == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    int code = firmware_build_image(image, data, size);
    if (code == ERROR_SUCCESS)
        code = firmware_check_image(record, image);
    if (code == ERROR_SUCCESS)
        code = send_plan(record, firmware_plan(true, image, FIRMWARE_IMAGE_SIZE), progress, context);
    free(image);
    return code;
}

int firmware_send_image_block(const DeviceRecord *record, unsigned position, const uint8_t *block)
{
    const FirmwareBlock image_block{record, true, position, FIRMWARE_IMAGE_BLOCK, 0, block};
    return exchange_run(firmware_block_exchange(&image_block));
}

int firmware_upload_raw(const DeviceRecord *record, const uint8_t *data, size_t size,
                        FirmwareProgress progress, void *context)
{
    if (size == 0)
        return ERROR_INVALID_DATA;
    return send_plan(record, firmware_plan(false, data, size), progress, context);
}

int firmware_send_raw_block(const DeviceRecord *record, uint32_t position, uint32_t count,
                            uint32_t total, const uint8_t *data)
{
    if (count > FIRMWARE_RAW_BLOCK)
        return ERROR_INVALID_DATA;
    const FirmwareBlock raw_block{record, false, position, count, total, data};
    return exchange_run(firmware_block_exchange(&raw_block));
}

Exchange firmware_block_exchange(const FirmwareBlock *block)
{
    if (block->image)
        return Exchange{block->record,         BOOT_PORT,
                        BOOT_COMMAND_FIRMWARE, OPTION_TYPE_FIRMWARE,
                        BootRefusal::status_one, FIRMWARE_BLOCK_BUDGET_MS,
                        FIRMWARE_ATTEMPTS,     build_image_block,
                        block};
    return Exchange{block->record,         OPTION_PORT,
                    BOOT_COMMAND_FIRMWARE, OPTION_TYPE_ACK,
                    BootRefusal::status_one, FIRMWARE_BLOCK_BUDGET_MS,
                    FIRMWARE_ATTEMPTS,     build_raw_block,
                    block};
}
