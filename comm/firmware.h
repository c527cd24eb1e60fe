// Loading a firmware file into a device: the image path of models 615 and
// 616 and the raw path of every other model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "device_record.h"
#include "exchange.h"

constexpr int FIRMWARE_IMAGE_SIZE = 61440;
constexpr int FIRMWARE_IMAGE_BLOCK = 128;
constexpr int FIRMWARE_RAW_BLOCK = 256;
constexpr int FIRMWARE_ATTEMPTS = 4;
constexpr uint32_t FIRMWARE_BLOCK_BUDGET_MS = 1000;

// Trailer words of the program image, 16-bit big-endian.
constexpr int IMAGE_TRAILER_WORD1 = 61418;
constexpr int IMAGE_TRAILER_WORD2 = 61420;
constexpr int IMAGE_TRAILER_WORD3 = 61422;
constexpr int IMAGE_MODEL_WORD = 61424;
constexpr int IMAGE_CHECKSUM = 61438;

// Added to data byte i of an image record (modulo 256) in the file.
extern const uint8_t FIRMWARE_MASK[16];
// The first 15 bytes of the closing block sent after the image.
extern const uint8_t FIRMWARE_CLOSING_SIGNATURE[15];

// Progress in whole percent; 0 goes on, anything else stops the upload. A
// null callback means no progress is wanted.
using FirmwareProgress = int (*)(void *context, unsigned percent);

// Far more than any device's program; a larger file is no firmware.
constexpr size_t FIRMWARE_FILE_LIMIT = 16 << 20;

// Reads a firmware file whole through one handle (system_read_file), so that
// the bytes a caller checks are the bytes it sends. ERROR_FILE_NOT_FOUND when
// nothing is there; ERROR_INVALID_DATA when it is empty, no regular file or
// larger than FIRMWARE_FILE_LIMIT; ERROR_HANDLE_EOF when it held other than
// its size; the system's code when it cannot be read.
int firmware_read_file(const char *path, std::string *data);
// Reads the file at path with firmware_read_file and loads its bytes with
// firmware_load_data.
int firmware_load(const DeviceRecord *record, const char *path, FirmwareProgress progress,
                  void *context);
// Loads these bytes of a firmware file: the image path for models 615 and
// 616, the raw path for every other model. It holds the device's lock
// (device_lock.h) for the upload: ERROR_BUSY, with nothing sent, while
// another program holds it.
int firmware_load_data(const DeviceRecord *record, const uint8_t *data, size_t size,
                       FirmwareProgress progress, void *context);
int firmware_upload_image(const DeviceRecord *record, const uint8_t *data, size_t size,
                          FirmwareProgress progress, void *context);
int firmware_send_image_block(const DeviceRecord *record, unsigned position, const uint8_t *block);
int firmware_upload_raw(const DeviceRecord *record, const uint8_t *data, size_t size,
                        FirmwareProgress progress, void *context);
int firmware_send_raw_block(const DeviceRecord *record, uint32_t position, uint32_t count,
                            uint32_t total, const uint8_t *data);
uint16_t crc16_modbus(uint16_t init, const uint8_t *data, size_t length);

// One block of an upload: of the image in a boot frame (128 bytes at
// position) or of the raw stream in an option message (count bytes at
// position of total; count 0 with position and total 0 is the end marker).
struct FirmwareBlock {
    const DeviceRecord *record;
    bool image;
    uint32_t position;
    uint32_t count;
    uint32_t total;
    const uint8_t *data;
};
// The exchange of one block: up to FIRMWARE_ATTEMPTS attempts of
// FIRMWARE_BLOCK_BUDGET_MS each. It refers to the block, which must outlive it.
Exchange firmware_block_exchange(const FirmwareBlock *block);

// The models loaded with a program image; every other takes the raw path.
bool firmware_takes_image(int model);
// Builds the image (FIRMWARE_IMAGE_SIZE bytes) from the records of an image
// file: 0, or ERROR_INVALID_DATA for a file that is no image.
int firmware_build_image(uint8_t *image, const uint8_t *data, size_t size);
// The checks of an image's trailer for the device, in their order: 0, or
// ERROR_INVALID_DATA for another model, a trailer word missing, a wrong checksum.
int firmware_check_image(const DeviceRecord *record, const uint8_t *image);

// The blocks of one upload: the image's 480 data blocks and the closing
// block, or the raw file's data blocks and the end marker.
struct UploadPlan {
    bool image;
    const uint8_t *data;  // the image, or the raw file
    size_t size;
    uint32_t blocks;      // data blocks; block number blocks is the closing one
};
UploadPlan firmware_plan(bool image, const uint8_t *data, size_t size);
// Block k of the plan for the device, 0 to plan.blocks.
FirmwareBlock firmware_plan_block(const UploadPlan &plan, const DeviceRecord *record, uint32_t k);
// The progress once data block k is delivered: the share sent before it,
// rounded to whole percent.
unsigned firmware_plan_percent(const UploadPlan &plan, uint32_t k);
