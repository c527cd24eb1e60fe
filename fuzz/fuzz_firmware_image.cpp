// The image file reader of models 615 and 616: the record list and the
// trailer checks over any file. The transport is never opened here, so an
// input that passes every check fails at its first block on the closed
// socket and nothing is sent.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "comm/errors.h"
#include "comm/firmware.h"
#include "comm/transport.h"
#include "fuzz_support.h"

namespace {

struct ProgressCalls {
    int count = 0;
    unsigned first_percent = 0;
};

// Asks to stop at once. The result of the call before the first block is
// ignored by the upload, so the closed socket is what keeps it from sending.
int stop_at_once(void *context, unsigned percent)
{
    ProgressCalls *calls = static_cast<ProgressCalls *>(context);
    if (calls->count++ == 0)
        calls->first_percent = percent;
    return ERROR_OPERATION_ABORTED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Should a socket ever be open after all, a block goes no further than loopback.
    udp_target = htonl(INADDR_LOOPBACK);

    // Bytes behind the end record are never read, so the last byte of the
    // input can pick the model without disturbing the record list:
    // odd for 616, even (as the end record leaves it) for 615.
    std::unique_ptr<DeviceRecord> record(new DeviceRecord{});
    record->model = size > 0 && (data[size - 1] & 1) != 0 ? 616 : 615;
    record->frame_version = 2;

    std::unique_ptr<uint8_t[]> file = exact_copy(data, size);
    ProgressCalls calls;
    const int code = firmware_upload_image(record.get(), file.get(), size, stop_at_once, &calls);
    if (code == ERROR_INVALID_DATA) {
        // Refused files are refused before the progress callback is called.
        if (calls.count != 0)
            std::abort();
        return 0;
    }
    // Every check passed: one progress call with 0, then the send of the
    // first block fails on the closed socket.
    if (code != os_error(EBADF) || calls.count != 1 || calls.first_percent != 0)
        std::abort();
    return 0;
}
