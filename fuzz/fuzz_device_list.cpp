// A run of replies through device_from_reply: whatever they hold, the device
// list keeps one record per MAC address in order of first reply, and its
// index finds each record. The input is a series of replies, each a byte
// that picks the port (odd: 68, even: 546), a byte of length, then the reply.
#include <cstring>
#include <memory>
#include <vector>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/transport.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<DeviceRecord *> first_replies;
    size_t offset = 0;
    while (size - offset >= 2) {
        const int port = data[offset] % 2 ? BOOT_PORT : OPTION_PORT;
        // A first-generation reply is 300 bytes long: lengths of 256 and up are reached from 0x80.
        size_t length = data[offset + 1];
        if (port == BOOT_PORT && length >= 0x80)
            length = BOOT_FRAME_SIZE;
        offset += 2;
        if (length > size - offset)
            length = size - offset;
        std::unique_ptr<uint8_t[]> reply = exact_copy(data + offset, length);
        offset += length;

        DeviceRecord *record = nullptr;
        require(device_from_reply(port, reply.get(), static_cast<int>(length), &record) ==
                ERROR_SUCCESS);
        if (record == nullptr)
            continue;
        for (const DeviceRecord *earlier : first_replies)
            require(std::memcmp(earlier->mac, record->mac, 6) != 0);
        first_replies.push_back(record);
    }

    size_t index = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next) {
        require(index < first_replies.size() && first_replies[index] == record);
        require(device_list_find(record->mac) == record);
        ++index;
    }
    require(index == first_replies.size());
    device_list_free();
    require(device_list.head == nullptr);
    return 0;
}
