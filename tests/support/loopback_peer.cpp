/*
 * Plays a device on loopback UDP: a background thread records the datagrams that reach either
 * port, asks the responder for an answer and sends it back to the sender. The constructor binds
 * both sockets before the thread starts, and the destructor joins the thread before closing them.
 * The mutex guards the request list, which the thread fills and the test copies out. The free
 * functions build the usual answers from a request.
 */
#include "support/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

int bind_port(uint32_t address, int port, bool shared)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket: " + std::string(strerror(errno)));
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if ((shared && (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
                    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)) ||
        bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        // close() may overwrite errno, so the error is kept first.
        const int err = errno;
        close(fd);
        throw std::runtime_error("bind port " + std::to_string(port) + ": " + strerror(err));
    }
    return fd;
}

}  // namespace

void bind_device_ports(int (&sockets)[2], uint32_t address, bool shared)
{
    sockets[0] = bind_port(address, 68, shared);
    try {
        sockets[1] = bind_port(address, 546, shared);
    } catch (...) {
        // The destructor does not run for a LoopbackPeer whose constructor throws, so the first
        // port has to be released here.
        close(sockets[0]);
        throw;
    }
}

LoopbackPeer::LoopbackPeer(PeerResponder responder) : responder_(std::move(responder))
{
    bind_device_ports(sockets_, htonl(INADDR_LOOPBACK), false);
    thread_ = std::thread(&LoopbackPeer::serve, this);
}

LoopbackPeer::~LoopbackPeer()
{
    // The thread sees the flag after a poll of at most 20 ms. Closing the sockets before the join
    // would leave it polling closed descriptors.
    stopping_ = true;
    thread_.join();
    close(sockets_[0]);
    close(sockets_[1]);
}

std::vector<PeerRequest> LoopbackPeer::requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<PeerRequest> LoopbackPeer::requests_after_quiet()
{
    // Loopback delivers at once; the serving thread wakes within its poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return requests();
}

void LoopbackPeer::serve()
{
    pollfd ready[2] = {{sockets_[0], POLLIN, 0}, {sockets_[1], POLLIN, 0}};
    while (!stopping_) {
        if (poll(ready, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(ready[i].revents & POLLIN))
                continue;
            uint8_t buffer[2048];
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t got = recvfrom(sockets_[i], buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &from_length);
            if (got < 0)
                continue;
            PeerRequest request{i == 0 ? 68 : 546, std::vector<uint8_t>(buffer, buffer + got)};
            size_t index;
            {
                // Recording comes before the answer, so a test that has its answer also finds the
                // request in requests(). The lock ends before responder_ runs, so a responder may
                // call requests() without a deadlock.
                std::lock_guard<std::mutex> lock(mutex_);
                index = requests_.size();
                requests_.push_back(request);
            }
            const std::optional<std::vector<uint8_t>> answer = responder_(request, index);
            if (answer)
                sendto(sockets_[i], answer->data(), answer->size(), 0,
                       reinterpret_cast<sockaddr *>(&from), from_length);
        }
    }
}

std::vector<uint8_t> boot_reply(const std::vector<uint8_t> &request, int status_offset,
                                uint8_t status)
{
    std::vector<uint8_t> reply = request;
    reply[0] = 2;
    reply.at(static_cast<size_t>(status_offset)) = status;
    return reply;
}

std::vector<uint8_t> option_ack(const std::vector<uint8_t> &request, unsigned status)
{
    // at() throws on a request shorter than 4 bytes. The status goes out high byte first, cut to
    // 16 bits: 258 becomes 1, 2.
    return {204,
            request.at(1),
            request.at(2),
            request.at(3),
            0,
            13,
            0,
            2,
            static_cast<uint8_t>(status >> 8),
            static_cast<uint8_t>(status)};
}

std::optional<std::vector<uint8_t>> accept_all(const PeerRequest &request, size_t)
{
    if (request.port == 546)
        return option_ack(request.bytes, 0);
    if (request.bytes.size() != 300)
        return std::nullopt;
    // The length check above keeps byte 240 and both status offsets in range.
    return boot_reply(request.bytes, request.bytes[240] == 1 ? 243 : 44, 0);
}
