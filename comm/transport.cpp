#include "transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

uint32_t udp_target = 0;
uint32_t transaction_counter = 0;
DeviceList device_list = {nullptr};

namespace {

int udp_socket = -1;
uint32_t tick_mark = 0;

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
}

int udp_send(const void *data, int length, uint32_t address, int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (sendto(udp_socket, data, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr *>(&to),
               sizeof to) < 0)
        return os_error(errno);
    return ERROR_SUCCESS;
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

// Waits until the socket is readable, at most the budget counted from the
// mark. Returns 1 when readable, 0 when the time ran out, or -1 with errno.
int wait_readable(uint32_t budget)
{
    pollfd ready{udp_socket, POLLIN, 0};
    for (;;) {
        uint32_t left = budget;
        budget_charge(&left);
        int timeout = left > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
        int waited = poll(&ready, 1, timeout);
        if (waited < 0 && errno == EINTR)
            continue;  // a signal is no reason to end the wait early
        if (waited > 0 && (ready.revents & POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        return waited;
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
        int waited = wait_readable(*budget);
        if (waited < 0)
            return os_error(errno);
        if (waited == 0) {
            *length = 0;
            return ERROR_SUCCESS;
        }
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // MSG_TRUNC makes the kernel report the datagram's real length, so one
        // longer than the buffer is caught instead of silently cut.
        ssize_t got = recvfrom(udp_socket, buffer, static_cast<size_t>(*length), MSG_TRUNC,
                               reinterpret_cast<sockaddr *>(&from), &from_length);
        if (got < 0)
            return os_error(errno);
        if (got > *length)
            return os_error(EMSGSIZE);
        if (got == 0) {
            // An empty datagram would read as a timed-out wait to the caller:
            // charge it and wait on for the rest of the budget.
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

int udp_await_reply(int *source_port, uint8_t *buffer, int *length, int version, int command,
                    int reply_type, const uint8_t *mac, uint32_t transaction, uint32_t *budget)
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
        if (*source_port == BOOT_PORT)
            matched = matches_boot_frame(buffer, got, version, command, mac, transaction);
        else if (*source_port == OPTION_PORT)
            matched = matches_option_message(buffer, got, reply_type, transaction);
        if (matched)
            return ERROR_SUCCESS;
        if (*budget == 0)
            return ERROR_TIMEOUT;
    }
}
