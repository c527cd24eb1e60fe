// Firmware for many devices at once: up to a given number of lock-step
// uploads run side by side, each with its own blocks, waits, retries and
// result, and the same frames on the wire per device as one upload alone
// (firmware.h). A device's failure (silence, refusal of the password or the
// image, another model) ends its upload alone; the others go on. The file
// is held once, and the image of models 615 and 616 is built from it once,
// however many devices there are.
//
// All runs on the caller's thread over the transport's one socket: one
// receiver hands each reply to the upload whose block it answers, told by
// the transaction id (each attempt of each block draws its own) and checked
// by the rules of that block's exchange (exchange.h). Each device's lock
// (device_lock.h) is held for its upload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device_record.h"

constexpr unsigned FIRMWARE_PARALLEL_DEFAULT = 8;
constexpr unsigned FIRMWARE_PARALLEL_MOST = 32;

enum class UploadState {
    waiting,  // not begun: its turn has not come
    running,  // its blocks are going
    loaded,   // every block and the closing block or end marker delivered
    failed,   // ended by its own error (result)
    stopped,  // the caller stopped the batch before it was loaded (result 995)
};

// One device of a batch. The caller fills record and password and leaves
// the rest as it is made; the engine writes the rest.
struct UploadJob {
    const DeviceRecord *record = nullptr;  // a record of the last search; not changed
    // For a protected device: the current password (at most 255 bytes),
    // used in place of the record's own; nullptr keeps the record's.
    const char *password = nullptr;
    UploadState state = UploadState::waiting;
    unsigned percent = 0;      // 0 to 100, as the single upload reports it
    uint32_t blocks = 0;       // data blocks delivered (the closing block not counted)
    int result = 0;            // 0 once loaded; the error code once failed or stopped
    uint32_t start_ticks = 0;  // udp_ticks() when its upload began
    uint32_t end_ticks = 0;    // udp_ticks() when it ended
};

// Called between exchanges: after any job changed (began, delivered a block,
// ended) and at least every 100 ms while the uploads wait. A nonzero result
// stops every upload after its current block: no new block or attempt is
// sent, each block in flight is waited for (at most its attempt's second),
// and the jobs not loaded by then end stopped with ERROR_OPERATION_ABORTED
// (995), those not begun included.
using BatchProgress = int (*)(void *context, const UploadJob *jobs, size_t count);

// Whether a firmware file's bytes fit the device, checked as the upload
// checks them before anything is sent: for models 615 and 616 the image the
// records build must be for the device's model with its trailer words and
// checksum; any other model takes any file of at least one byte. 0,
// ERROR_INVALID_DATA, or ERROR_NOT_ENOUGH_MEMORY.
int firmware_fits(const DeviceRecord *record, const uint8_t *data, size_t size);

// Uploads the file's bytes to every job's device, at most parallel (1 to
// FIRMWARE_PARALLEL_MOST; 0 means FIRMWARE_PARALLEL_DEFAULT) at once, in the
// order of the jobs. A device that the file does not fit fails with
// ERROR_INVALID_DATA before anything is sent to any device; one held by
// another program fails with ERROR_BUSY. Returns 0 when every device was
// loaded, else the result of the first job that was not; a failure of the
// socket's receive, which no upload can go on after, ends every unfinished
// job with its code, and so does ERROR_NOT_ENOUGH_MEMORY. progress may be
// nullptr.
int firmware_batch(UploadJob *jobs, size_t count, const uint8_t *data, size_t size,
                   unsigned parallel, BatchProgress progress, void *context);
