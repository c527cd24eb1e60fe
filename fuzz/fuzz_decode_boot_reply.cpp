// A first-generation discovery reply decoded into a record, and the settings
// request built back from that record into a buffer of exactly one frame.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "comm/boot_frame.h"
#include "comm/errors.h"
#include "fuzz_support.h"

namespace {

bool terminated(const char *text) { return strnlen(text, RECORD_TEXT_SIZE) < RECORD_TEXT_SIZE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Discovery only hands over 300-byte replies; a shorter input fills the
    // start of the frame and the rest stays zero.
    if (size > BOOT_FRAME_SIZE)
        return -1;
    std::unique_ptr<uint8_t[]> input = exact_copy(data, size);
    std::unique_ptr<DeviceRecord> record(new DeviceRecord{});
    if (size > 0)
        std::memcpy(record->boot_frame, input.get(), size);

    int code = decode_boot_reply(record.get());
    if (code != ERROR_SUCCESS) {
        require(code == ERROR_GEN_FAILURE);
        return 0;
    }
    require(record->frame_version >= 1 && record->frame_version <= 3);
    for (const char *text : {record->manufacturer, record->model_name, record->serial_text,
                             record->firmware_text, record->name, record->current_password,
                             record->new_password})
        require(terminated(text));
    // The name rule leaves only printable ASCII and DEL.
    for (size_t i = 0; record->name[i] != '\0'; ++i) {
        uint8_t byte = static_cast<uint8_t>(record->name[i]);
        require(byte >= 0x20 && byte <= 0x7F);
    }
    require(strlen(record->name) <= 16);

    std::unique_ptr<uint8_t[]> request(new uint8_t[BOOT_FRAME_SIZE]);
    require(build_boot_settings(request.get(), record.get()) == BOOT_FRAME_SIZE);
    require(std::memcmp(request.get() + BOOT_OFFSET_MAGIC, "trip", 4) == 0);
    require(request[BOOT_OFFSET_COMMAND] == BOOT_COMMAND_SETTINGS);
    return 0;
}
