#include "cli/device_search.h"

#include <cstdio>
#include <cstring>

#include "comm/discovery.h"
#include "comm/transport.h"

namespace {

// What the callback returns to end discovery once the device has answered.
// Discovery hands any nonzero value back unchanged; no error code is negative.
constexpr int FOUND_IT = -1;

struct Wanted {
    const uint8_t *mac;
    DeviceRecord *found;
};

// Called with each record discovery reports; 0 lets the search go on. The pointer kept is the
// list's own record, not a copy.
int stop_at_wanted(void *context, DeviceRecord *record)
{
    auto *wanted = static_cast<Wanted *>(context);
    if (std::memcmp(record->mac, wanted->mac, 6) != 0)
        return 0;
    wanted->found = record;
    return FOUND_IT;
}

}  // namespace

TransportSession::TransportSession() : code_(udp_open(nullptr)) {}

TransportSession::~TransportSession() { udp_close(); }

int search_devices(const SearchParameters &parameters)
{
    device_list_free();
    return device_discover(nullptr, parameters.rounds, parameters.listen, 0, 0, nullptr, nullptr);
}

int search_segment(const TransportSession &transport, const SearchParameters &parameters)
{
    const int code =
        transport.code() != ERROR_SUCCESS ? transport.code() : search_devices(parameters);
    if (code == ERROR_SUCCESS)
        report_dropped_replies();
    return code;
}

int search_device(const SearchParameters &parameters, const uint8_t (&mac)[6],
                  DeviceRecord **found)
{
    device_list_free();
    Wanted wanted{mac, nullptr};
    const int code = device_discover(nullptr, parameters.rounds, parameters.listen, 0, 0,
                                     stop_at_wanted, &wanted);
    *found = wanted.found;
    // FOUND_IT is a stop, not a failure, so it becomes success; a real error passes through, and
    // *found is set either way.
    return code == FOUND_IT ? ERROR_SUCCESS : code;
}

DeviceRecord *listed_device(const uint8_t (&mac)[6])
{
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        if (std::memcmp(record->mac, mac, 6) == 0)
            return record;
    return nullptr;
}

void report_dropped_replies()
{
    if (device_list_dropped() != 0)
        std::fprintf(stderr,
                     "the device list is full (%lu devices): replies of %lu more were left out\n",
                     DEVICE_LIST_LIMIT, device_list_dropped());
    unsigned long lost = 0;
    if (udp_kernel_dropped(&lost) && lost != 0)
        std::fprintf(stderr,
                     "replies were dropped: the system's receive buffer overflowed %lu times "
                     "(net.core.rmem_max limits it), so devices may be missing\n",
                     lost);
}
