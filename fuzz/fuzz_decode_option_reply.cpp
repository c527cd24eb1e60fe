// A second-generation discovery reply decoded into a record, and the
// settings request built back from that record, with the longest passwords a
// record can hold, into a buffer of exactly the size callers hand in.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "comm/errors.h"
#include "comm/option_message.h"
#include "comm/transport.h"
#include "fuzz_support.h"

namespace {

bool terminated(const char *text) { return strnlen(text, RECORD_TEXT_SIZE) < RECORD_TEXT_SIZE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > static_cast<size_t>(UDP_BUFFER_SIZE))
        return -1;  // the transport never hands over more
    std::unique_ptr<uint8_t[]> message = exact_copy(data, size);
    std::unique_ptr<DeviceRecord> record(new DeviceRecord{});

    int code = decode_option_reply(record.get(), message.get(), static_cast<int>(size));
    if (code != ERROR_SUCCESS) {
        require(code == ERROR_INVALID_DATA);
        return 0;
    }
    for (const char *text : {record->manufacturer, record->model_name, record->serial_text,
                             record->firmware_text, record->name})
        require(terminated(text));
    require(record->model == 0 && record->frame_version == 0 && record->ethernet_mode == 0);

    const uint8_t *mac = find_client_id(message.get(), static_cast<int>(size));
    if (mac != nullptr)
        std::memcpy(record->mac, mac, 6);
    record->password_protected = 1;
    record->set_new_password = 1;
    std::memset(record->current_password, 'c', RECORD_TEXT_SIZE - 1);
    std::memset(record->new_password, 'n', RECORD_TEXT_SIZE - 1);

    std::unique_ptr<uint8_t[]> request(new uint8_t[UDP_BUFFER_SIZE]);
    int length = build_option_settings(request.get(), record.get());
    require(length > 4 && length <= UDP_BUFFER_SIZE);
    // The request is itself a well-formed option list carrying the device's MAC.
    DeviceRecord check{};
    require(decode_option_reply(&check, request.get(), length) == ERROR_SUCCESS);
    const uint8_t *sent_mac = find_client_id(request.get(), length);
    require(sent_mac != nullptr && std::memcmp(sent_mac, record->mac, 6) == 0);
    return 0;
}
