// The POSIX side of the platform layer: one socket bound to every interface,
// which names the interface of each datagram (IP_PKTINFO).
#include "platform.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "errors.h"

namespace {

int udp_socket = -1;
int64_t receive_timeout_us = 0;  // as set on udp_socket; 0: none, it waits forever
bool drop_count_known = false;   // the kernel reports its drops with each datagram
unsigned long kernel_dropped = 0;

// A search in a large segment gets a burst of replies each round while the
// caller is still busy showing the first ones; the default buffer keeps only
// about 166 of them. The kernel grants up to twice net.core.rmem_max.
constexpr int RECEIVE_BUFFER_WANTED = 4 * 1024 * 1024;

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

static_assert(INTERFACE_NAME_SIZE >= IF_NAMESIZE, "a record holds any interface name");

// The kernel's names are at most 15 bytes (IF_NAMESIZE with its terminator).
void copy_name(char *to, const char *from)
{
    const size_t length = strnlen(from, INTERFACE_NAME_SIZE - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

NetInterface *find_index(std::vector<NetInterface> *interfaces, int index)
{
    for (NetInterface &interface : *interfaces)
        if (interface.index == index)
            return &interface;
    return nullptr;
}

}  // namespace

int net_open()
{
    net_close();  // opening again must not leak the earlier socket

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
    // The count of replies lost to a full buffer comes with every datagram.
    drop_count_known = setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0;
    kernel_dropped = 0;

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
    return ERROR_SUCCESS;
}

void net_close()
{
    if (udp_socket >= 0) {
        close(udp_socket);  // a failing close leaves nothing to undo
        udp_socket = -1;
        receive_timeout_us = 0;
    }
}

int net_receive_buffer_size()
{
    int size = 0;
    socklen_t size_length = sizeof size;
    if (getsockopt(udp_socket, SOL_SOCKET, SO_RCVBUF, &size, &size_length) != 0)
        return 0;
    return size;
}

int net_send(const void *data, int length, uint32_t address, int port, int interface_index)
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

bool net_interface_gone(int code) { return code == os_error(ENODEV); }

int net_receive(uint32_t wait_ms, uint8_t *buffer, int capacity, Arrival *arrival, bool *received)
{
    sockaddr_in from{};
    iovec data{buffer, static_cast<size_t>(capacity)};
    // The interface and address of the datagram, and the drop count.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(uint32_t))];
    msghdr message{};
    // One wait lasts at most INT_MAX ms (24.8 days); a longer one ends as a timeout then.
    int64_t wait_us = static_cast<int64_t>(std::min(wait_ms, static_cast<uint32_t>(INT_MAX))) * 1000;
    const int64_t deadline = monotonic_us() + wait_us;
    *received = false;
    for (;;) {
        // A receive timeout of 0 would wait forever: no time left means a look without waiting.
        int flags = MSG_TRUNC;
        if (wait_us <= 0)
            flags |= MSG_DONTWAIT;
        else if (set_receive_timeout(std::min(wait_us, LONGEST_STEP_US)) != 0)
            return os_error(errno);
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC makes the kernel report the datagram's real length, so one
        // longer than the buffer is caught instead of silently cut.
        const ssize_t got = recvmsg(udp_socket, &message, flags);
        if (got >= 0) {
            arrival->length = static_cast<int>(std::min<ssize_t>(got, INT_MAX));
            arrival->source_port = ntohs(from.sin_port);
            arrival->interface_index = 0;
            arrival->destination = 0;
            for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(header), sizeof info);
                    arrival->interface_index = info.ipi_ifindex;
                    arrival->destination = info.ipi_addr.s_addr;
                } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
                    uint32_t count = 0;
                    std::memcpy(&count, CMSG_DATA(header), sizeof count);
                    kernel_dropped = count;
                }
            }
            *received = true;
            return ERROR_SUCCESS;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return os_error(errno);
        // A step ran out, or a signal came, which is no reason to end the
        // wait early. Once the time is up, one last look without waiting.
        if ((flags & MSG_DONTWAIT) != 0)
            return ERROR_SUCCESS;
        wait_us = deadline - monotonic_us();
    }
}

bool net_receive_dropped(unsigned long *count)
{
    if (!drop_count_known)
        return false;
    *count = kernel_dropped;
    return true;
}

bool net_parse_address(const char *text, uint32_t *address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    *address = parsed.s_addr;
    return true;
}

int net_resolve(const char *host, uint32_t *address)
{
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

int interfaces_read(std::vector<NetInterface> *interfaces)
{
    interfaces->clear();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return os_error(errno);
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // An alias such as "eth0:1" is an address of its interface "eth0".
        char base[INTERFACE_NAME_SIZE];
        copy_name(base, entry->ifa_name);
        if (char *colon = std::strchr(base, ':'))
            *colon = '\0';
        const int index = static_cast<int>(if_nametoindex(base));
        if (index == 0)
            continue;  // gone since the list was read
        NetInterface *interface = find_index(interfaces, index);
        if (interface == nullptr) {
            interfaces->push_back(NetInterface{index, {}, false, false, {}, {}});
            interface = &interfaces->back();
            if (if_indextoname(static_cast<unsigned>(index), interface->name) == nullptr)
                copy_name(interface->name, base);
        }
        const unsigned flags = entry->ifa_flags;
        interface->loopback = (flags & IFF_LOOPBACK) != 0;
        interface->probed = (flags & IFF_UP) != 0 && (flags & IFF_LOOPBACK) == 0 &&
                            (flags & IFF_BROADCAST) != 0;
        interface->addresses.push_back(
            reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        // A point-to-point address may come without a mask: it is a /32.
        const sockaddr *mask = entry->ifa_netmask;
        interface->masks.push_back(mask != nullptr && mask->sa_family == AF_INET
                                       ? reinterpret_cast<const sockaddr_in *>(mask)->sin_addr.s_addr
                                       : 0xFFFFFFFFu);
    }
    freeifaddrs(list);
    return ERROR_SUCCESS;
}

int net_interface_again(int, const char *name)
{
    return name[0] != '\0' ? static_cast<int>(if_nametoindex(name)) : 0;
}

bool net_interface_name(int index, char *name)
{
    char found[IF_NAMESIZE] = {};
    if (index <= 0 || if_indextoname(static_cast<unsigned>(index), found) == nullptr)
        return false;
    copy_name(name, found);
    return true;
}

uint32_t system_ticks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncated to 32 bits: the counter wraps at 2^32 ms like the devices' own tools expect.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

uint64_t random_key()
{
    uint64_t key = 0;
    if (getrandom(&key, sizeof key, GRND_NONBLOCK) != sizeof key)
        key = static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull;
    return key;
}
