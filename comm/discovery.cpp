#include "discovery.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boot_frame.h"
#include "errors.h"
#include "interfaces.h"
#include "option_message.h"
#include "transport.h"

namespace {

using Clock = std::chrono::steady_clock;

// The interfaces as the last round's probes found them; the replies of the
// round are told by them which interface they belong to.
std::vector<NetInterface> round_interfaces;

// One probe of each generation out of one interface (0: by the routing table).
int send_probe_pair(const uint8_t *frame, const uint8_t *request, int request_length,
                    uint32_t destination, int interface_index)
{
    int code = udp_send_via(frame, BOOT_FRAME_SIZE, destination, BOOT_PORT, interface_index);
    if (code != ERROR_SUCCESS)
        return code;
    return udp_send_via(request, request_length, destination, OPTION_PORT, interface_index);
}

}  // namespace

int device_discover(const char *host, int rounds, uint32_t listen, uint32_t model, uint32_t serial,
                    DeviceFoundCallback callback, void *context)
{
    if (rounds == 0)
        rounds = DISCOVERY_DEFAULT_ROUNDS;
    if (listen == 0)
        listen = DISCOVERY_DEFAULT_LISTEN_MS;
    bool early_stop = model != 0 && serial != 0;
    uint8_t buffer[UDP_BUFFER_SIZE];

    for (int round = 0; round < rounds; ++round) {
        int code = send_discovery_probes(host);
        if (code != ERROR_SUCCESS)
            return code;
        // Both probes carry this id; replies to an earlier round no longer match.
        uint32_t transaction = transaction_counter;
        // The round lasts listen ms of this clock, less the time spent in
        // the callback: a slow window loses no reply queued meanwhile, and a
        // flood of replies, however fast it comes, cannot lengthen the round.
        const Clock::time_point round_start = Clock::now();
        Clock::duration in_callback{0};
        for (;;) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   Clock::now() - round_start - in_callback)
                                   .count();
            if (spent >= static_cast<int64_t>(listen))
                break;
            uint32_t budget = listen - static_cast<uint32_t>(spent);
            int source_port = 0;
            int length = 0;
            // Both generations answer a round's probes.
            code = udp_await_reply(0, &source_port, buffer, &length, 0, BOOT_COMMAND_DISCOVER,
                                   OPTION_TYPE_DISCOVER_REPLY, nullptr, transaction, &budget);
            if (code == ERROR_TIMEOUT)
                break;
            if (code != ERROR_SUCCESS)
                return code;
            DeviceRecord *record = nullptr;
            code = device_from_reply(source_port, buffer, length, &record);
            if (code != ERROR_SUCCESS)
                return code;
            if (record == nullptr)
                continue;  // a device already listed, or a reply that cannot be used
            // Listed on the interface of its first reply, which later
            // requests to it go out of.
            interface_of_reply(round_interfaces, udp_arrival_interface(),
                               udp_arrival_destination(), &record->interface_index,
                               record->interface_name);
            if (callback != nullptr) {
                const Clock::time_point called = Clock::now();
                code = callback(context, record);
                in_callback += Clock::now() - called;
                if (code != ERROR_SUCCESS)
                    return code;
            }
            if (early_stop && static_cast<uint32_t>(record->model) == model &&
                record->serial == serial)
                return ERROR_SUCCESS;
        }
    }
    return ERROR_SUCCESS;
}

int send_discovery_probes(const char *host)
{
    uint32_t destination = udp_target;
    if (host != nullptr) {
        int code = udp_resolve(&destination, host);
        if (code != ERROR_SUCCESS)
            return code;
    }
    uint32_t transaction = ++transaction_counter;
    uint8_t frame[BOOT_FRAME_SIZE];
    build_boot_probe(frame, transaction);
    uint8_t request[4];
    int length = build_option_probe(request, transaction);

    // The system sends a limited broadcast out of the interface of the
    // default route only, or nowhere when there is none; so the probes go
    // out of every interface that can carry them, each pair naming its
    // interface. A host named by the caller is reached by the routing table.
    if (interfaces_read(&round_interfaces) != ERROR_SUCCESS)
        round_interfaces.clear();
    if (destination != htonl(INADDR_BROADCAST))
        return send_probe_pair(frame, request, length, destination, 0);
    int first_failure = ERROR_SUCCESS;
    bool sent = false;
    bool tried = false;
    for (const NetInterface &interface : round_interfaces) {
        if (!interface.probed)
            continue;
        tried = true;
        int code = send_probe_pair(frame, request, length, destination, interface.index);
        if (code == ERROR_SUCCESS)
            sent = true;
        else if (first_failure == ERROR_SUCCESS)
            first_failure = code;
    }
    if (!tried)  // no interface to name: by the routing table, as a lone machine does
        return send_probe_pair(frame, request, length, destination, 0);
    // One interface that took its probes is enough to go on with the search.
    return sent ? ERROR_SUCCESS : first_failure;
}

int device_from_reply(int source_port, const uint8_t *message, int length, DeviceRecord **record)
{
    if (record != nullptr)
        *record = nullptr;
    const uint8_t *mac = nullptr;
    if (source_port == BOOT_PORT) {
        // Only a whole frame is copied into the record; the matching lets no
        // other length through, and nothing here reads past the message.
        if (length == BOOT_FRAME_SIZE)
            mac = message + BOOT_OFFSET_CHADDR;
    } else if (source_port == OPTION_PORT) {
        mac = find_client_id(message, length);
    }
    if (mac == nullptr)
        return ERROR_SUCCESS;  // no device to tell it by: ignored

    // One record per MAC address, whatever the generation of the reply.
    if (device_list_find(mac) != nullptr)
        return ERROR_SUCCESS;
    if (!device_list_has_room())
        return ERROR_SUCCESS;  // counted; the devices already listed stay

    auto *fresh = static_cast<DeviceRecord *>(std::calloc(1, sizeof(DeviceRecord)));
    if (fresh == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    fresh->next = nullptr;
    fresh->port = source_port;
    std::memcpy(fresh->mac, mac, sizeof fresh->mac);
    int code;
    if (source_port == BOOT_PORT) {
        fresh->generation = GENERATION_BOOT;
        std::memcpy(fresh->boot_frame, message, BOOT_FRAME_SIZE);
        code = decode_boot_reply(fresh);
    } else {
        fresh->generation = GENERATION_OPTION;
        code = decode_option_reply(fresh, message, length);
    }
    if (code != ERROR_SUCCESS) {
        // Dropped without a report: the device may be found in a later round.
        std::free(fresh);
        return ERROR_SUCCESS;
    }
    code = device_list_append(fresh);
    if (code != ERROR_SUCCESS) {
        std::free(fresh);
        return code;
    }
    if (record != nullptr)
        *record = fresh;
    return ERROR_SUCCESS;
}
