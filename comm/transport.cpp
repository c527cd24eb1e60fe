/*
 * Sends requests to devices, picks the matching replies out of whatever arrives, and keeps the
 * devices found in a linked list with a hash index beside it. udp_open sets the target and seeds
 * the transaction counter; a wait then marks the tick counter, reads through the platform layer
 * and charges the elapsed time to the caller's budget until a reply matches or the time runs out.
 * The list head, the tail pointer and the index describe the same records, so records must enter
 * and leave through the device_list functions. This state is global and has no lock.
 */
#include "transport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_map>

#include "platform.h"

uint32_t udp_target = 0;
uint32_t transaction_counter = 0;
DeviceList device_list = {nullptr};

namespace {

uint32_t tick_mark = 0;
int arrival_interface = 0;
uint32_t arrival_destination = 0;
unsigned long oversized_dropped = 0;

// The index of the device list. Its hash is keyed with a secret drawn when
// the transport opens, so that forged MACs cannot be picked to fall into
// one bucket.
struct MacHash {
    // Must not change while the index holds entries, or lookups would go to the wrong buckets.
    // device_list_append sets it before it builds the map, which keeps its own copy of the hasher.
    uint64_t key = 0;
    size_t operator()(uint64_t mac) const
    {
        uint64_t x = mac ^ key;  // the finaliser of splitmix64
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(x ^ (x >> 31));
    }
};
std::unordered_map<uint64_t, DeviceRecord *, MacHash> *mac_index = nullptr;
DeviceRecord *list_tail = nullptr;
unsigned long list_dropped = 0;

// Packs the six bytes, first one highest, into the low 48 bits: 00:1A:2B:3C:4D:5E gives
// 0x001A2B3C4D5E. Different addresses give different keys, so a key found in the index is an exact
// match.
uint64_t mac_key(const uint8_t *mac)
{
    uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

TickSource tick_source = system_ticks;

bool matches_boot_frame(const uint8_t *buffer, int length, int version, int command,
                        const uint8_t *mac, uint32_t transaction)
{
    // Tested first because the reads below reach offset 241 with no check of their own.
    if (length != 300)
        return false;
    // The transaction id travels least significant byte first.
    for (int i = 0; i < 4; ++i)
        if (buffer[4 + i] != static_cast<uint8_t>(transaction >> (8 * i)))
            return false;
    if (std::memcmp(buffer + 236, "trip", 4) != 0)
        return false;
    // Version 0 accepts a reply of any version, as a null mac below accepts any device.
    if (version != 0 && buffer[240] != version)
        return false;
    if (buffer[241] != static_cast<uint8_t>(command))
        return false;
    return mac == nullptr || std::memcmp(buffer + 28, mac, 6) == 0;
}

// Compares only the low 24 bits of the transaction: for 0x12345678 the message must carry 78 56
// 34, and the 12 is ignored. The length test leads so that a shorter datagram is not read at these
// offsets.
bool matches_option_message(const uint8_t *buffer, int length, int reply_type, uint32_t transaction)
{
    return length >= 4 && buffer[0] == static_cast<uint8_t>(reply_type) &&
           buffer[1] == static_cast<uint8_t>(transaction) &&
           buffer[2] == static_cast<uint8_t>(transaction >> 8) &&
           buffer[3] == static_cast<uint8_t>(transaction >> 16);
}

}  // namespace

void set_tick_source(TickSource source) { tick_source = source ? source : system_ticks; }

uint32_t udp_ticks() { return tick_source(); }

int udp_open(const char *host)
{
    uint32_t parsed = 0;
    // A null host, or text that does not parse as an address, selects broadcast. The target is set
    // even when net_open then fails.
    udp_target = (host != nullptr && net_parse_address(host, &parsed)) ? parsed : BROADCAST_ADDRESS;
    const int code = net_open();
    if (code != ERROR_SUCCESS)
        return code;
    transaction_counter = static_cast<uint32_t>(time(nullptr));
    oversized_dropped = 0;
    return ERROR_SUCCESS;
}

// Frees the device records too, so a DeviceRecord pointer kept from a search is invalid
// afterwards.
int udp_close()
{
    net_close();
    device_list_free();
    return ERROR_SUCCESS;
}

int udp_receive_buffer_size() { return net_receive_buffer_size(); }

void device_list_free()
{
    DeviceRecord *record = device_list.head;
    while (record != nullptr) {
        DeviceRecord *next = record->next;
        std::free(record);
        record = next;
    }
    device_list.head = nullptr;
    list_tail = nullptr;
    // Deleting null is allowed, so a list that never held a record can be freed as well. The next
    // append builds a new index with a new key.
    delete mac_index;
    mac_index = nullptr;
    list_dropped = 0;
}

void device_list_cut(DeviceRecord *first)
{
    // Ends as the last record kept, or null when the cut starts at the head; it then becomes the
    // new tail.
    DeviceRecord *before = nullptr;
    for (DeviceRecord *record = device_list.head; record != first; record = record->next) {
        if (record == nullptr)
            return;  // not listed
        before = record;
    }
    (before == nullptr ? device_list.head : before->next) = nullptr;
    list_tail = before;
    while (first != nullptr) {
        DeviceRecord *next = first->next;
        // The key is read from the record itself, so the index entry has to go before the record
        // is freed.
        mac_index->erase(mac_key(first->mac));
        std::free(first);
        first = next;
    }
}

// Has a side effect: a refusal counts one dropped reply, so ask once per reply. With 65535 records
// listed it returns true, with 65536 it returns false.
bool device_list_has_room()
{
    if (mac_index == nullptr || mac_index->size() < DEVICE_LIST_LIMIT)
        return true;
    ++list_dropped;
    return false;
}

unsigned long device_list_dropped() { return list_dropped; }

DeviceRecord *device_list_find(const uint8_t *mac)
{
    if (mac_index == nullptr)
        return nullptr;
    auto found = mac_index->find(mac_key(mac));
    return found == mac_index->end() ? nullptr : found->second;
}

// On success the list owns the record and later releases it with std::free, so it must come from
// malloc or calloc.
int device_list_append(DeviceRecord *record)
{
    try {
        if (mac_index == nullptr) {
            MacHash hash;
            hash.key = random_key();
            mac_index = new std::unordered_map<uint64_t, DeviceRecord *, MacHash>(16, hash);
        }
        // The index is filled before any link changes, so running out of memory here leaves the
        // list as it was.
        mac_index->emplace(mac_key(record->mac), record);
    } catch (const std::bad_alloc &) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    record->next = nullptr;
    if (list_tail == nullptr)
        device_list.head = record;
    else
        list_tail->next = record;
    list_tail = record;
    return ERROR_SUCCESS;
}

int udp_send(const void *data, int length, uint32_t address, int port)
{
    return udp_send_via(data, length, address, port, 0);
}

int udp_send_via(const void *data, int length, uint32_t address, int port, int interface_index)
{
    return net_send(data, length, address, port, interface_index);
}

int udp_send_to_device(const DeviceRecord *record, const void *data, int length, int port)
{
    if (udp_target != BROADCAST_ADDRESS)
        return udp_send_via(data, length, udp_target, port, 0);
    int code = udp_send_via(data, length, udp_target, port, record->interface_index);
    // An adapter unplugged and plugged in again since the search may be
    // back under a new index.
    if (net_interface_gone(code) && record->interface_index != 0) {
        // The record is const and keeps its old index, so a later send to this device fails and
        // looks the interface up again. There is one retry, and its result replaces the first
        // error; with no interface found the first error is returned.
        const int current_index =
            net_interface_again(record->interface_index, record->interface_name);
        if (current_index != 0)
            code = udp_send_via(data, length, udp_target, port, current_index);
    }
    return code;
}

int udp_resolve(uint32_t *address, const char *host)
{
    if (net_parse_address(host, address))
        return ERROR_SUCCESS;
    return net_resolve(host, address);
}

void budget_mark() { tick_mark = tick_source(); }

// Subtracts the time since the last mark, stopping at 0: with the mark at 1000 and the counter at
// 1300, a budget of 500 becomes 200. The mark stays put unless the counter wrapped, so mark again
// before the next wait or the same time is charged twice.
void budget_charge(uint32_t *budget)
{
    uint32_t now = tick_source();
    if (now < tick_mark)  // the counter wrapped: this charge counts nothing
        tick_mark = now;
    uint32_t elapsed = now - tick_mark;
    *budget = elapsed >= *budget ? 0 : *budget - elapsed;
}

namespace {

// Notes where a datagram came in; false when it is none a device sends (an
// empty one, or one longer than the buffer, which every device reply
// fits), so that the wait goes on without it.
bool keep_arrival(const Arrival &arrival, int capacity)
{
    // Noted before the length is judged, so the arrival getters can also describe a datagram that
    // was dropped.
    arrival_interface = arrival.interface_index;
    arrival_destination = arrival.destination;
    if (arrival.length > capacity)
        ++oversized_dropped;
    return arrival.length > 0 && arrival.length <= capacity;
}

}  // namespace

int udp_receive(int *source_port, uint8_t *buffer, int *length, uint32_t *budget)
{
    budget_mark();
    if (budget == nullptr) {
        *length = 0;
        return ERROR_SUCCESS;
    }
    for (;;) {
        Arrival arrival{};
        bool received = false;
        // The mark was set just now: all of the budget is left to wait.
        const int code = net_receive(*budget, buffer, *length, &arrival, &received);
        if (code != ERROR_SUCCESS)
            return code;
        if (!received) {
            *length = 0;
            return ERROR_SUCCESS;
        }
        const int got = arrival.length;
        // An empty datagram would read as a timed-out wait to the caller,
        // and one longer than the buffer is no reply of a device: charge it
        // and wait on for the rest of the budget. One stray datagram must
        // not end a search or an upload.
        const bool usable = keep_arrival(arrival, *length);
        budget_charge(budget);
        if (usable) {
            *source_port = arrival.source_port;
            *length = got;
            return ERROR_SUCCESS;
        }
        if (*budget == 0) {
            *length = 0;
            return ERROR_SUCCESS;
        }
        // Starts the next wait at this moment, since the time up to the charge above is already
        // paid for.
        budget_mark();
    }
}

int udp_arrival_interface() { return arrival_interface; }

uint32_t udp_arrival_destination() { return arrival_destination; }

unsigned long udp_oversized_dropped() { return oversized_dropped; }

bool udp_reply_matches(int from_port, int source_port, const uint8_t *buffer, int length,
                       int version, int command, int reply_type, const uint8_t *mac,
                       uint32_t transaction)
{
    // A from_port of 0 skips this test, and the source port alone then decides which format is
    // checked.
    if (from_port != 0 && source_port != from_port)
        return false;  // the other generation's port cannot answer this request
    if (source_port == BOOT_PORT)
        return matches_boot_frame(buffer, length, version, command, mac, transaction);
    if (source_port == OPTION_PORT)
        return matches_option_message(buffer, length, reply_type, transaction);
    return false;
}

int udp_await_reply(int from_port, int *source_port, uint8_t *buffer, int *length, int version,
                    int command, int reply_type, const uint8_t *mac, uint32_t transaction,
                    uint32_t *budget)
{
    if (*budget == 0)
        return ERROR_TIMEOUT;
    for (;;) {
        // Reset on each pass because udp_receive replaces the capacity with the length it read.
        int got = UDP_BUFFER_SIZE;
        int code = udp_receive(source_port, buffer, &got, budget);
        if (code != ERROR_SUCCESS)
            return code;
        // udp_receive reports an expired wait as success with length 0; here that becomes a
        // timeout.
        if (got == 0)
            return ERROR_TIMEOUT;
        *length = got;
        if (udp_reply_matches(from_port, *source_port, buffer, got, version, command, reply_type,
                              mac, transaction))
            return ERROR_SUCCESS;
        if (*budget == 0)
            return ERROR_TIMEOUT;
    }
}

int udp_take_queued_reply(int from_port, int *source_port, uint8_t *buffer, int *length,
                          int version, int command, int reply_type, const uint8_t *mac,
                          uint32_t transaction)
{
    for (;;) {
        Arrival arrival{};
        bool received = false;
        // A wait of 0 takes only what is already queued. No budget is charged, and the loop ends
        // when the socket has nothing left, fails or yields a match.
        const int code = net_receive(0, buffer, UDP_BUFFER_SIZE, &arrival, &received);
        if (code != ERROR_SUCCESS)
            return code;
        if (!received)
            return ERROR_TIMEOUT;
        if (!keep_arrival(arrival, UDP_BUFFER_SIZE))
            continue;
        *source_port = arrival.source_port;
        *length = arrival.length;
        if (udp_reply_matches(from_port, *source_port, buffer, *length, version, command,
                              reply_type, mac, transaction))
            return ERROR_SUCCESS;
    }
}

bool udp_kernel_dropped(unsigned long *count) { return net_receive_dropped(count); }
