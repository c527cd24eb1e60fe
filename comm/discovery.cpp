#include "discovery.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "boot_frame.h"
#include "errors.h"
#include "interfaces.h"
#include "option_message.h"
#include "transport.h"

namespace {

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

// The MAC address a matched reply carries, or nullptr when it has none.
const uint8_t *reply_mac(int source_port, const uint8_t *message, int length)
{
    // Only a whole frame is copied into a record; the matching lets no
    // other length through, and nothing here reads past the message.
    if (source_port == BOOT_PORT)
        return length == BOOT_FRAME_SIZE ? message + BOOT_OFFSET_CHADDR : nullptr;
    if (source_port == OPTION_PORT)
        return find_client_id(message, length);
    return nullptr;
}

// Fills a zeroed record from a reply by the decoder of its generation.
int decode_reply(DeviceRecord *record, int source_port, const uint8_t *mac,
                 const uint8_t *message, int length)
{
    record->next = nullptr;
    record->port = source_port;
    std::memcpy(record->mac, mac, sizeof record->mac);
    if (source_port == BOOT_PORT) {
        record->generation = GENERATION_BOOT;
        std::memcpy(record->boot_frame, message, BOOT_FRAME_SIZE);
        return decode_boot_reply(record);
    }
    record->generation = GENERATION_OPTION;
    return decode_option_reply(record, message, length);
}

// How long queued replies are read at a stretch before the next device
// found is handed over, even though more keep coming (a flood never runs dry).
constexpr uint32_t LONGEST_BURST_MS = 100;
// The most datagrams read after a round's time is up: all that a full
// receive buffer holds, so that a flood cannot lengthen the round by more
// than the reading of them.
constexpr int MOST_READ_AFTER_ROUND = 8192;

// The rounds of a search: each sends its probes and listens listen ms for
// the replies that match them. take(source port, reply, length, &stop,
// &record) sees every matched reply and may give a new record, which goes
// to hand(record, &stop). Before each record is handed over the socket is
// read dry, so that no reply waits in it while the caller is busy, where a
// full buffer would lose it. The round's time is that of the tick counter
// the budgets are charged by, less the time spent in hand; a flood of
// replies, however fast it comes, cannot lengthen it. Its time bounds the
// waiting only: what came within it is read whole, however slowly a loaded
// machine reads. Either setting stop ends the search with 0, a nonzero code
// of either with that code; records read but not handed over then are cut
// from the list, so that every record listed was handed over.
template <class Take, class Hand>
int listen_rounds(const char *host, int rounds, uint32_t listen, Take take, Hand hand)
{
    if (rounds == 0)
        rounds = DISCOVERY_DEFAULT_ROUNDS;
    if (listen == 0)
        listen = DISCOVERY_DEFAULT_LISTEN_MS;
    uint8_t buffer[UDP_BUFFER_SIZE];
    int source_port = 0;
    int length = 0;
    bool stop = false;
    std::vector<DeviceRecord *> found;  // read, not yet handed over
    for (int round = 0; round < rounds && !stop; ++round) {
        int code = send_discovery_probes(host);
        if (code != ERROR_SUCCESS)
            return code;
        // Both probes carry this id; replies to an earlier round no longer match.
        const uint32_t transaction = transaction_counter;
        uint32_t handing_over = 0;
        const uint32_t round_start = udp_ticks();
        auto left_ms = [&] {
            const uint32_t spent = udp_ticks() - round_start - handing_over;
            return spent >= listen ? 0u : listen - spent;
        };
        auto take_reply = [&] {
            DeviceRecord *record = nullptr;
            const int taken = take(source_port, buffer, length, &stop, &record);
            if (record != nullptr)
                found.push_back(record);
            return taken;
        };
        // Reads what the socket holds, without waiting, until it is dry, the
        // caller stops, or more_wanted() says enough.
        auto read_queued = [&](auto more_wanted) {
            int read_code = ERROR_SUCCESS;
            while (read_code == ERROR_SUCCESS && !stop && more_wanted()) {
                read_code = udp_take_queued_reply(0, &source_port, buffer, &length, 0,
                                                  BOOT_COMMAND_DISCOVER,
                                                  OPTION_TYPE_DISCOVER_REPLY, nullptr, transaction);
                if (read_code == ERROR_TIMEOUT)
                    return ERROR_SUCCESS;  // read dry
                if (read_code == ERROR_SUCCESS)
                    read_code = take_reply();
            }
            return read_code;
        };
        auto read_in_round = [&] {
            const uint32_t start = udp_ticks();
            return read_queued(
                [&] { return left_ms() != 0 && udp_ticks() - start < LONGEST_BURST_MS; });
        };
        // Hands the records over one by one, reading what came meanwhile
        // before each while reading is wanted. What was found goes to the
        // caller even when reading failed.
        auto hand_over = [&](int read_code, bool read_between) {
            int handed = ERROR_SUCCESS;
            size_t next = 0;
            while (handed == ERROR_SUCCESS && !stop && next < found.size()) {
                if (read_between && read_code == ERROR_SUCCESS)
                    read_code = read_in_round();
                if (stop)
                    break;
                const uint32_t start = udp_ticks();
                handed = hand(found[next++], &stop);
                handing_over += udp_ticks() - start;
            }
            if (next < found.size())
                device_list_cut(found[next]);
            found.clear();
            return read_code != ERROR_SUCCESS ? read_code : handed;
        };
        for (uint32_t left = left_ms(); left != 0 && !stop; left = left_ms()) {
            // Both generations answer a round's probes.
            code = udp_await_reply(0, &source_port, buffer, &length, 0, BOOT_COMMAND_DISCOVER,
                                   OPTION_TYPE_DISCOVER_REPLY, nullptr, transaction, &left);
            if (code == ERROR_TIMEOUT)
                break;
            if (code == ERROR_SUCCESS)
                code = take_reply();
            code = hand_over(code, true);
            if (code != ERROR_SUCCESS)
                return code;
        }
        int after_round = 0;
        code = read_queued([&] { return after_round++ < MOST_READ_AFTER_ROUND; });
        code = hand_over(code, false);
        if (code != ERROR_SUCCESS)
            return code;
    }
    return ERROR_SUCCESS;
}

}  // namespace

const std::vector<NetInterface> &discovery_interfaces() { return round_interfaces; }

int device_discover(const char *host, int rounds, uint32_t listen, uint32_t model, uint32_t serial,
                    DeviceFoundCallback callback, void *context)
{
    const bool early_stop = model != 0 && serial != 0;
    // A new device is listed at once, so that its later replies are known
    // as duplicates, and handed to the callback once the socket is read dry.
    auto take = [](int source_port, const uint8_t *reply, int length, bool *,
                   DeviceRecord **record) {
        const int code = device_from_reply(source_port, reply, length, record);
        if (code == ERROR_SUCCESS && *record != nullptr)
            // Listed on the interface of its first reply, which later
            // requests to it go out of.
            interface_of_reply(round_interfaces, udp_arrival_interface(),
                               udp_arrival_destination(), &(*record)->interface_index,
                               (*record)->interface_name);
        return code;
    };
    auto hand = [&](DeviceRecord *record, bool *stop) {
        const int code = callback != nullptr ? callback(context, record) : ERROR_SUCCESS;
        if (early_stop && static_cast<uint32_t>(record->model) == model && record->serial == serial)
            *stop = true;
        return code;
    };
    return listen_rounds(host, rounds, listen, take, hand);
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
    if (destination != BROADCAST_ADDRESS)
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
    const uint8_t *mac = reply_mac(source_port, message, length);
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
    int code = decode_reply(fresh, source_port, mac, message, length);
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

int device_refresh(DeviceRecord *record, int rounds, uint32_t listen)
{
    bool answered = false;
    auto take = [&](int source_port, const uint8_t *reply, int length, bool *stop,
                    DeviceRecord **) {
        const uint8_t *mac = reply_mac(source_port, reply, length);
        if (mac == nullptr || std::memcmp(mac, record->mac, sizeof record->mac) != 0)
            return ERROR_SUCCESS;
        auto *fresh = static_cast<DeviceRecord *>(std::calloc(1, sizeof(DeviceRecord)));
        if (fresh == nullptr)
            return ERROR_NOT_ENOUGH_MEMORY;
        if (decode_reply(fresh, source_port, mac, reply, length) != ERROR_SUCCESS) {
            std::free(fresh);
            return ERROR_SUCCESS;  // as in a search: a later reply may do
        }
        fresh->next = record->next;
        fresh->interface_index = record->interface_index;
        std::memcpy(fresh->interface_name, record->interface_name, INTERFACE_NAME_SIZE);
        std::memcpy(fresh->current_password, record->current_password, RECORD_TEXT_SIZE);
        *record = *fresh;
        std::free(fresh);
        answered = true;
        *stop = true;
        return ERROR_SUCCESS;
    };
    auto hand = [](DeviceRecord *, bool *) { return ERROR_SUCCESS; };
    const int code = listen_rounds(nullptr, rounds, listen, take, hand);
    if (code != ERROR_SUCCESS)
        return code;
    return answered ? ERROR_SUCCESS : ERROR_TIMEOUT;
}
