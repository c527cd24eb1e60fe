#include "transport.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_map>

uint32_t udp_target = 0;
uint32_t transaction_counter = 0;
DeviceList device_list = {nullptr};

namespace {

int udp_socket = -1;
int64_t receive_timeout_us = 0;  // as set on udp_socket; 0: none, it waits forever
uint32_t tick_mark = 0;
int arrival_interface = 0;
uint32_t arrival_destination = 0;
unsigned long oversized_dropped = 0;

// The index of the device list. Its hash is keyed with a secret drawn when
// the transport opens, so that forged MACs cannot be picked to fall into
// one bucket.
struct MacHash {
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

uint64_t mac_key(const uint8_t *mac)
{
    uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

// A search in a large segment gets a burst of replies each round while the
// caller is still busy showing the first ones; the default buffer keeps only
// about 166 of them. The kernel grants up to twice net.core.rmem_max.
constexpr int RECEIVE_BUFFER_WANTED = 4 * 1024 * 1024;

uint32_t system_ticks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncated to 32 bits: the counter wraps at 2^32 ms like the devices' own tools expect.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

TickSource tick_source = system_ticks;

void close_socket()
{
    if (udp_socket >= 0) {
        close(udp_socket);  // a failing close leaves nothing to undo
        udp_socket = -1;
        receive_timeout_us = 0;
    }
}

bool matches_boot_frame(const uint8_t *buffer, int length, int version, int command,
                        const uint8_t *mac, uint32_t transaction)
{
    if (length != 300)
        return false;
    // The transaction id travels least significant byte first.
    for (int i = 0; i < 4; ++i)
        if (buffer[4 + i] != static_cast<uint8_t>(transaction >> (8 * i)))
            return false;
    if (std::memcmp(buffer + 236, "trip", 4) != 0)
        return false;
    if (version != 0 && buffer[240] != version)
        return false;
    if (buffer[241] != static_cast<uint8_t>(command))
        return false;
    return mac == nullptr || std::memcmp(buffer + 28, mac, 6) == 0;
}

bool matches_option_message(const uint8_t *buffer, int length, int reply_type, uint32_t transaction)
{
    return length >= 4 && buffer[0] == static_cast<uint8_t>(reply_type) &&
           buffer[1] == static_cast<uint8_t>(transaction) &&
           buffer[2] == static_cast<uint8_t>(transaction >> 8) &&
           buffer[3] == static_cast<uint8_t>(transaction >> 16);
}

}  // namespace

void set_tick_source(TickSource source) { tick_source = source ? source : system_ticks; }

int udp_open(const char *host)
{
    in_addr parsed{};
    udp_target = (host != nullptr && inet_pton(AF_INET, host, &parsed) == 1) ? parsed.s_addr
                                                                              : INADDR_BROADCAST;
    close_socket();  // opening again must not leak the earlier socket

    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return os_error(errno);
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        int err = errno;
        close(fd);
        return os_error(err);
    }
    // Whatever size the kernel grants will do; a refusal is no failure.
    int wanted = RECEIVE_BUFFER_WANTED;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    // The interface each reply comes in on; without it a device is simply
    // reached as before, by the routing table.
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        int err = errno;
        close(fd);
        return os_error(err);
    }
    udp_socket = fd;
    transaction_counter = static_cast<uint32_t>(time(nullptr));
    oversized_dropped = 0;
    return ERROR_SUCCESS;
}

int udp_close()
{
    close_socket();
    device_list_free();
    return ERROR_SUCCESS;
}

int udp_receive_buffer_size()
{
    int size = 0;
    socklen_t size_length = sizeof size;
    if (getsockopt(udp_socket, SOL_SOCKET, SO_RCVBUF, &size, &size_length) != 0)
        return 0;
    return size;
}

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
    delete mac_index;
    mac_index = nullptr;
    list_dropped = 0;
}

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

int device_list_append(DeviceRecord *record)
{
    try {
        if (mac_index == nullptr) {
            MacHash hash;
            // A key the system cannot give is no failure: the list still works.
            if (getrandom(&hash.key, sizeof hash.key, GRND_NONBLOCK) != sizeof hash.key)
                hash.key = static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull;
            mac_index = new std::unordered_map<uint64_t, DeviceRecord *, MacHash>(16, hash);
        }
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
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(static_cast<uint16_t>(port));
    iovec payload{const_cast<void *>(data), static_cast<size_t>(length)};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    // The interface goes with the datagram, so the socket stays bound to
    // every interface and no privilege is needed.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (interface_index != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interface_index;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    if (sendmsg(udp_socket, &message, 0) < 0)
        return os_error(errno);
    return ERROR_SUCCESS;
}

int udp_send_to_device(const DeviceRecord *record, const void *data, int length, int port)
{
    if (udp_target != htonl(INADDR_BROADCAST))
        return udp_send_via(data, length, udp_target, port, 0);
    int code = udp_send_via(data, length, udp_target, port, record->interface_index);
    // An adapter unplugged and plugged in again since the search keeps its
    // name but has a new index.
    if (code == os_error(ENODEV) && record->interface_name[0] != '\0') {
        const unsigned current_index = if_nametoindex(record->interface_name);
        if (current_index != 0)
            code = udp_send_via(data, length, udp_target, port, static_cast<int>(current_index));
    }
    return code;
}

int udp_resolve(uint32_t *address, const char *host)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) == 1) {
        *address = parsed.s_addr;
        return ERROR_SUCCESS;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr)
        return ERROR_FILE_NOT_FOUND;
    *address = reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return ERROR_SUCCESS;
}

void budget_mark() { tick_mark = tick_source(); }

void budget_charge(uint32_t *budget)
{
    uint32_t now = tick_source();
    if (now < tick_mark)  // the counter wrapped: this charge counts nothing
        tick_mark = now;
    uint32_t elapsed = now - tick_mark;
    *budget = elapsed >= *budget ? 0 : *budget - elapsed;
}

namespace {

// SO_RCVTIMEO runs on the kernel's coarse timer: one wait may end up to a
// tick early, and a long one late by up to an eighth of its length. A wait
// is therefore made of steps short enough to end within a tick of their
// length (up to 1000 ticks a second), and the clock decides when the time
// has run out.
constexpr int64_t LONGEST_STEP_US = 50000;

int64_t monotonic_us()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The socket's receive timeout needs a system call to change, so it is set
// only when a wait asks for another one than the last.
int set_receive_timeout(int64_t wait_us)
{
    if (wait_us == receive_timeout_us)
        return 0;
    timeval timeout{static_cast<time_t>(wait_us / 1000000),
                    static_cast<suseconds_t>(wait_us % 1000000)};
    if (setsockopt(udp_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        return -1;
    receive_timeout_us = wait_us;
    return 0;
}

// Reads one datagram into buffer, waiting at most the budget counted from
// the mark. Returns 1 with its length (the full length, which may exceed
// capacity) in *got, 0 when the time ran out, or -1 with errno. Where it
// came in is left in arrival_interface and arrival_destination.
int receive_within(uint32_t budget, uint8_t *buffer, int capacity, sockaddr_in *from,
                   ssize_t *got)
{
    iovec data{buffer, static_cast<size_t>(capacity)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    int64_t wait_us = 0;
    int64_t deadline = 0;
    // Waits from now for what is left of the budget. One wait lasts at most
    // INT_MAX ms (24.8 days); a budget beyond that ends as a timeout then.
    auto wait_for_the_rest = [&] {
        uint32_t left = budget;
        budget_charge(&left);
        wait_us = static_cast<int64_t>(std::min(left, static_cast<uint32_t>(INT_MAX))) * 1000;
        deadline = monotonic_us() + wait_us;
    };
    wait_for_the_rest();
    for (;;) {
        // A receive timeout of 0 would wait forever: no time left means a look without waiting.
        int flags = MSG_TRUNC;
        if (wait_us <= 0)
            flags |= MSG_DONTWAIT;
        else if (set_receive_timeout(std::min(wait_us, LONGEST_STEP_US)) != 0)
            return -1;
        message.msg_name = from;
        message.msg_namelen = sizeof *from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC makes the kernel report the datagram's real length, so one
        // longer than the buffer is caught instead of silently cut.
        *got = recvmsg(udp_socket, &message, flags);
        if (*got >= 0) {
            arrival_interface = 0;
            arrival_destination = 0;
            for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(header), sizeof info);
                    arrival_interface = info.ipi_ifindex;
                    arrival_destination = info.ipi_addr.s_addr;
                }
            }
            return 1;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_us = deadline - monotonic_us();
            if (wait_us <= 0)
                return 0;
        } else if (errno == EINTR) {
            wait_for_the_rest();  // a signal is no reason to end the wait early
        } else {
            return -1;
        }
    }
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
        sockaddr_in from{};
        ssize_t got = 0;
        int received = receive_within(*budget, buffer, *length, &from, &got);
        if (received < 0)
            return os_error(errno);
        if (received == 0) {
            *length = 0;
            return ERROR_SUCCESS;
        }
        if (got == 0 || got > *length) {
            // An empty datagram would read as a timed-out wait to the caller,
            // and one longer than the buffer is no reply of a device, whose
            // replies all fit: charge it and wait on for the rest of the budget.
            // One stray datagram must not end a search or an upload.
            if (got > *length)
                ++oversized_dropped;
            budget_charge(budget);
            if (*budget == 0) {
                *length = 0;
                return ERROR_SUCCESS;
            }
            budget_mark();
            continue;
        }
        *source_port = ntohs(from.sin_port);
        *length = static_cast<int>(got);
        budget_charge(budget);
        return ERROR_SUCCESS;
    }
}

int udp_arrival_interface() { return arrival_interface; }

uint32_t udp_arrival_destination() { return arrival_destination; }

unsigned long udp_oversized_dropped() { return oversized_dropped; }

int udp_await_reply(int from_port, int *source_port, uint8_t *buffer, int *length, int version,
                    int command, int reply_type, const uint8_t *mac, uint32_t transaction,
                    uint32_t *budget)
{
    if (*budget == 0)
        return ERROR_TIMEOUT;
    for (;;) {
        int got = UDP_BUFFER_SIZE;
        int code = udp_receive(source_port, buffer, &got, budget);
        if (code != ERROR_SUCCESS)
            return code;
        if (got == 0)
            return ERROR_TIMEOUT;
        *length = got;
        bool matched = false;
        if (from_port != 0 && *source_port != from_port)
            matched = false;  // the other generation's port cannot answer this request
        else if (*source_port == BOOT_PORT)
            matched = matches_boot_frame(buffer, got, version, command, mac, transaction);
        else if (*source_port == OPTION_PORT)
            matched = matches_option_message(buffer, got, reply_type, transaction);
        if (matched)
            return ERROR_SUCCESS;
        if (*budget == 0)
            return ERROR_TIMEOUT;
    }
}
