// The Windows side of the platform layer. Windows has no way to name the
// interface a datagram leaves by that every system keeps to (a send naming
// one may leave by the default route), so each interface gets a socket of
// its own, bound to its address: what it sends leaves by that interface, and
// it hears the broadcasts that come in there. One more socket, bound to every
// interface, sends by the routing table. The error code of a failed socket
// call is the system's own (WSAGetLastError), of a failed file call
// GetLastError: both are the numbers of errors.h's table.

// Room for the sockets of many interfaces in one wait (the default is 64).
#define FD_SETSIZE 256
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "errors.h"
#include "platform.h"
#include "system.h"

namespace {

bool sockets_started = false;
SOCKET routed_socket = INVALID_SOCKET;  // bound to every interface: sends by the routing table

struct InterfaceSocket {
    int index;
    uint32_t address;  // the interface's address it is bound to, network order
    SOCKET socket;
};
std::vector<InterfaceSocket> interface_sockets;
size_t next_to_read = 0;  // where the next read starts, so one busy socket cannot starve the rest

constexpr int RECEIVE_BUFFER_WANTED = 4 * 1024 * 1024;
constexpr size_t MOST_SOCKETS = FD_SETSIZE;

int start_sockets()
{
    if (sockets_started)
        return ERROR_SUCCESS;
    WSADATA data;
    const int code = WSAStartup(MAKEWORD(2, 2), &data);
    if (code != 0)
        return code;
    sockets_started = true;
    return ERROR_SUCCESS;
}

// A UDP socket bound to address (network order) and a port of the system's
// choice, able to broadcast, that a child process does not inherit.
int open_socket(uint32_t address, SOCKET *opened)
{
    SOCKET fd = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == INVALID_SOCKET)
        return WSAGetLastError();
    auto fail = [fd] {
        const int code = WSAGetLastError();
        closesocket(fd);
        return code;
    };
    BOOL on = TRUE;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on), sizeof on) !=
        0)
        return fail();
    // Whatever size the system grants will do; a refusal is no failure.
    int wanted = RECEIVE_BUFFER_WANTED;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&wanted), sizeof wanted);
    // Without this, an ICMP "port unreachable" for an earlier send makes the
    // next read fail: one absent listener would end a search.
    BOOL report_reset = FALSE;
    DWORD returned = 0;
    WSAIoctl(fd, SIO_UDP_CONNRESET, &report_reset, sizeof report_reset, nullptr, 0, &returned,
             nullptr, nullptr);
    // Reads follow a wait on every socket, and never block.
    u_long nonblocking = 1;
    if (ioctlsocket(fd, FIONBIO, &nonblocking) != 0)
        return fail();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return fail();
    *opened = fd;
    return ERROR_SUCCESS;
}

// The lasting identity (LUID) of each interface index the adapters' list
// has shown, kept when the adapter leaves the list: an adapter plugged in
// again may come back under another index, never under another LUID.
struct KnownAdapter {
    int index;
    uint64_t luid;
};
std::vector<KnownAdapter> known_adapters;

KnownAdapter *known_adapter(int index)
{
    for (KnownAdapter &known : known_adapters)
        if (known.index == index)
            return &known;
    return nullptr;
}

void remember_adapters(const IP_ADAPTER_ADDRESSES *adapters)
{
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters; adapter != nullptr;
         adapter = adapter->Next) {
        const int index = static_cast<int>(adapter->IfIndex);
        if (KnownAdapter *known = known_adapter(index))
            known->luid = adapter->Luid.Value;
        else
            known_adapters.push_back(KnownAdapter{index, adapter->Luid.Value});
    }
}

// The adapters' list with their IPv4 addresses; nullptr with the code.
IP_ADAPTER_ADDRESSES *read_adapters(int *code)
{
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto *list = static_cast<IP_ADAPTER_ADDRESSES *>(std::malloc(size));
        if (list == nullptr) {
            *code = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        const ULONG result = GetAdaptersAddresses(AF_INET, flags, nullptr, list, &size);
        if (result == NO_ERROR) {
            *code = ERROR_SUCCESS;
            remember_adapters(list);
            return list;
        }
        std::free(list);
        if (result != ERROR_BUFFER_OVERFLOW) {
            *code = static_cast<int>(result);
            return nullptr;
        }
        // The list grew between the two calls: ask again with the size now named.
    }
    *code = ERROR_BUFFER_OVERFLOW;
    return nullptr;
}

// The adapter's name as shown to the user, whole, in UTF-8 (a record holds
// the longest the system gives); "" when it is not well formed.
void adapter_name(const IP_ADAPTER_ADDRESSES *adapter, char *name)
{
    interface_name_of(adapter->FriendlyName, name);
}

bool is_up(const IP_ADAPTER_ADDRESSES *adapter)
{
    // An adapter gone since the system started stays listed, not up.
    return adapter->OperStatus == IfOperStatusUp;
}

uint32_t first_address(const IP_ADAPTER_ADDRESSES *adapter)
{
    for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next)
        if (unicast->Address.lpSockaddr->sa_family == AF_INET)
            return reinterpret_cast<const sockaddr_in *>(unicast->Address.lpSockaddr)
                ->sin_addr.s_addr;
    return 0;
}

void drop_interface_socket(size_t position)
{
    closesocket(interface_sockets[position].socket);
    interface_sockets.erase(interface_sockets.begin() + static_cast<std::ptrdiff_t>(position));
}

// The socket of the interface of this index, made on its first use. An
// interface that is not up with an IPv4 address has none: WSAEINVAL, as a
// send through the socket of one that went away gives.
int interface_socket(int index, SOCKET *found)
{
    for (const InterfaceSocket &known : interface_sockets) {
        if (known.index == index) {
            *found = known.socket;
            return ERROR_SUCCESS;
        }
    }
    if (interface_sockets.size() + 1 >= MOST_SOCKETS)
        return WSAENOBUFS;
    int code = ERROR_SUCCESS;
    IP_ADAPTER_ADDRESSES *adapters = read_adapters(&code);
    if (adapters == nullptr)
        return code;
    uint32_t address = 0;
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters; adapter != nullptr;
         adapter = adapter->Next)
        if (static_cast<int>(adapter->IfIndex) == index && is_up(adapter))
            address = first_address(adapter);
    std::free(adapters);
    if (address == 0)
        return WSAEINVAL;
    SOCKET opened = INVALID_SOCKET;
    code = open_socket(address, &opened);
    if (code != ERROR_SUCCESS)
        return code;
    interface_sockets.push_back(InterfaceSocket{index, address, opened});
    *found = opened;
    return ERROR_SUCCESS;
}

int64_t monotonic_us()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<int64_t>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<int64_t>(now.QuadPart / frequency * 1000000 +
                                now.QuadPart % frequency * 1000000 / frequency);
}

// Reads one datagram from the socket. 1 when one was read, 0 when there was
// none, or -1 with the code.
int read_one(SOCKET fd, uint8_t *buffer, int capacity, Arrival *arrival, int *code)
{
    sockaddr_in from{};
    int from_length = sizeof from;
    const int got = recvfrom(fd, reinterpret_cast<char *>(buffer), capacity, 0,
                             reinterpret_cast<sockaddr *>(&from), &from_length);
    if (got >= 0) {
        arrival->length = got;
    } else {
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK || error == WSAECONNRESET)
            return 0;
        if (error != WSAEMSGSIZE) {
            *code = error;
            return -1;
        }
        // Longer than the buffer: the system cut it and says so, without its length.
        arrival->length = capacity == INT_MAX ? INT_MAX : capacity + 1;
    }
    arrival->source_port = ntohs(from.sin_port);
    return 1;
}

}  // namespace

void interface_name_of(const wchar_t *friendly, char *name)
{
    name[0] = '\0';
    std::string utf8;
    if (!wide_to_utf8(friendly, wcslen(friendly), &utf8))
        return;
    size_t kept = std::min<size_t>(utf8.size(), INTERFACE_NAME_SIZE - 1);
    if (kept < utf8.size())
        while (kept > 0 && (static_cast<unsigned char>(utf8[kept]) & 0xC0) == 0x80)
            --kept;  // a continuation byte: the letter it belongs to does not fit
    std::memcpy(name, utf8.data(), kept);
    name[kept] = '\0';
}

int net_open()
{
    net_close();  // opening again must not leak the earlier sockets
    const int code = start_sockets();
    if (code != ERROR_SUCCESS)
        return code;
    return open_socket(htonl(INADDR_ANY), &routed_socket);
}

void net_close()
{
    if (routed_socket != INVALID_SOCKET) {
        closesocket(routed_socket);  // a failing close leaves nothing to undo
        routed_socket = INVALID_SOCKET;
    }
    while (!interface_sockets.empty())
        drop_interface_socket(interface_sockets.size() - 1);
    next_to_read = 0;
}

int net_receive_buffer_size()
{
    int size = 0;
    int size_length = sizeof size;
    if (getsockopt(routed_socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char *>(&size),
                   &size_length) != 0)
        return 0;
    return size;
}

int net_send(const void *data, int length, uint32_t address, int port, int interface_index)
{
    SOCKET fd = routed_socket;
    if (interface_index != 0) {
        const int code = interface_socket(interface_index, &fd);
        if (code != ERROR_SUCCESS)
            return code;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (sendto(fd, static_cast<const char *>(data), length, 0, reinterpret_cast<sockaddr *>(&to),
               sizeof to) >= 0)
        return ERROR_SUCCESS;
    const int code = WSAGetLastError();
    // An interface that went away leaves its socket useless; one that comes
    // back gets a new one.
    if (interface_index != 0 && net_interface_gone(code)) {
        for (size_t i = 0; i < interface_sockets.size(); ++i) {
            if (interface_sockets[i].index == interface_index) {
                drop_interface_socket(i);
                break;
            }
        }
    }
    return code;
}

bool net_interface_gone(int code) { return code == WSAEINVAL || code == WSAEADDRNOTAVAIL; }

int net_receive(uint32_t wait_ms, uint8_t *buffer, int capacity, Arrival *arrival, bool *received)
{
    *received = false;
    if (routed_socket == INVALID_SOCKET)
        return WSAENOTSOCK;
    const int64_t deadline = monotonic_us() + static_cast<int64_t>(wait_ms) * 1000;
    for (;;) {
        // Every socket of the transport: the one bound to every interface first.
        std::vector<SOCKET> sockets{routed_socket};
        for (const InterfaceSocket &known : interface_sockets)
            sockets.push_back(known.socket);
        fd_set readable;
        FD_ZERO(&readable);
        for (SOCKET fd : sockets)
            FD_SET(fd, &readable);
        const int64_t wait_us = std::max<int64_t>(deadline - monotonic_us(), 0);
        // No time left means a look without waiting.
        timeval timeout{static_cast<long>(std::min<int64_t>(wait_us / 1000000, LONG_MAX)),
                        static_cast<long>(wait_us % 1000000)};
        const int ready = select(0, &readable, nullptr, nullptr, &timeout);
        if (ready < 0) {
            const int code = WSAGetLastError();
            if (code != WSAEINTR)
                return code;
        }
        for (size_t step = 0; ready > 0 && step < sockets.size(); ++step) {
            const size_t position = (next_to_read + step) % sockets.size();
            if (!FD_ISSET(sockets[position], &readable))
                continue;
            int code = ERROR_SUCCESS;
            const int read = read_one(sockets[position], buffer, capacity, arrival, &code);
            if (read < 0)
                return code;
            if (read == 0)
                continue;
            next_to_read = position + 1;
            // The socket tells the interface: its own, or none for the routed one.
            arrival->interface_index = 0;
            arrival->destination = 0;
            if (position > 0) {
                arrival->interface_index = interface_sockets[position - 1].index;
                arrival->destination = interface_sockets[position - 1].address;
            }
            *received = true;
            return ERROR_SUCCESS;
        }
        if (monotonic_us() >= deadline)
            return ERROR_SUCCESS;
    }
}

// Windows Sockets keeps no count of the datagrams a full buffer lost.
bool net_receive_dropped(unsigned long *) { return false; }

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
    if (start_sockets() != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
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
    int code = ERROR_SUCCESS;
    IP_ADAPTER_ADDRESSES *adapters = read_adapters(&code);
    if (adapters == nullptr)
        return code;
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters; adapter != nullptr;
         adapter = adapter->Next) {
        NetInterface entry{static_cast<int>(adapter->IfIndex), {}, false, false, {}, {}};
        adapter_name(adapter, entry.name);
        entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        entry.probed = is_up(adapter) && !entry.loopback;
        for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter->FirstUnicastAddress;
             unicast != nullptr; unicast = unicast->Next)
            if (unicast->Address.lpSockaddr->sa_family == AF_INET) {
                entry.addresses.push_back(
                    reinterpret_cast<const sockaddr_in *>(unicast->Address.lpSockaddr)
                        ->sin_addr.s_addr);
                // The prefix length, as a mask in network order.
                const unsigned prefix = std::min<unsigned>(unicast->OnLinkPrefixLength, 32);
                const uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
                entry.masks.push_back(htonl(mask));
            }
        if (!entry.addresses.empty())
            interfaces->push_back(std::move(entry));
    }
    std::free(adapters);
    return ERROR_SUCCESS;
}

int net_interface_again(int index, const char *)
{
    const KnownAdapter *known = known_adapter(index);
    if (known == nullptr)
        return 0;
    const uint64_t luid = known->luid;
    int code = ERROR_SUCCESS;
    IP_ADAPTER_ADDRESSES *adapters = read_adapters(&code);
    if (adapters == nullptr)
        return 0;
    int found = 0;
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters; adapter != nullptr;
         adapter = adapter->Next)
        if (adapter->Luid.Value == luid && is_up(adapter) && first_address(adapter) != 0)
            found = static_cast<int>(adapter->IfIndex);
    std::free(adapters);
    return found;
}

bool net_interface_name(int index, char *name)
{
    int code = ERROR_SUCCESS;
    IP_ADAPTER_ADDRESSES *adapters = read_adapters(&code);
    if (adapters == nullptr)
        return false;
    bool found = false;
    for (const IP_ADAPTER_ADDRESSES *adapter = adapters; adapter != nullptr && !found;
         adapter = adapter->Next) {
        if (index > 0 && static_cast<int>(adapter->IfIndex) == index) {
            adapter_name(adapter, name);
            found = true;
        }
    }
    std::free(adapters);
    return found;
}

uint32_t system_ticks()
{
    // Milliseconds since the system started, wrapping at 2^32 by itself.
    return GetTickCount();
}

uint64_t random_key()
{
    uint64_t key = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&key), sizeof key,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        key = static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull;
    return key;
}
