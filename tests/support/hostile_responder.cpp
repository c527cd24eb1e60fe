/*
 * Answers UDP requests with datagrams chosen by a script, and builds forged replies for such
 * scripts. serve polls both sockets, hands each request with its running index to the script, and
 * sends the results back to the requester from the port each datagram names. HostileThread runs
 * that loop beside the test; the stop flag and the counters are atomic because both threads use
 * them. The forging functions copy id bytes with at(), so a request too short to hold them throws.
 */
#include "support/hostile_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

HostileResponder::HostileResponder(HostileScript script) : script_(std::move(script))
{
    // Shared like the simulator's ports, so that both get every broadcast.
    bind_device_ports(sockets_, htonl(INADDR_ANY), true);
    // A flood is sent faster than the wire takes it; a large send buffer keeps it whole.
    const int send_buffer = 4 * 1024 * 1024;
    for (int fd : sockets_)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
}

HostileResponder::~HostileResponder()
{
    close(sockets_[0]);
    close(sockets_[1]);
}

void HostileResponder::serve()
{
    pollfd ready[2] = {{sockets_[0], POLLIN, 0}, {sockets_[1], POLLIN, 0}};
    std::vector<uint8_t> buffer(65536);
    while (!stopping_) {
        // The 20 ms limit bounds how long an idle loop takes to notice stop().
        if (poll(ready, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(ready[i].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t got = recvfrom(sockets_[i], buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr *>(&from), &from_length);
            if (got < 0)
                continue;
            PeerRequest request{i == 0 ? 68 : 546,
                                std::vector<uint8_t>(buffer.begin(), buffer.begin() + got)};
            // The index is the count before this request, so the first one on either port gets 0.
            for (const HostileDatagram &datagram : script_(request, requests_++)) {
                const int fd = datagram.from_port == 68 ? sockets_[0] : sockets_[1];
                for (;;) {
                    const ssize_t sent =
                        sendto(fd, datagram.bytes.data(), datagram.bytes.size(), 0,
                               reinterpret_cast<sockaddr *>(&from), from_length);
                    // A full queue or an interrupted call is temporary: wait up to 10 ms for room
                    // and send the same datagram again. Other errors give up on it.
                    if (sent >= 0 || (errno != ENOBUFS && errno != EAGAIN && errno != EINTR))
                        break;
                    pollfd writable{fd, POLLOUT, 0};
                    poll(&writable, 1, 10);
                }
                ++sent_;
            }
        }
    }
}

HostileThread::HostileThread(HostileScript script) : responder_(std::move(script))
{
    // responder_ is declared before thread_, so its sockets are bound before the loop starts, and
    // they are closed only after the destructor has joined the thread.
    thread_ = std::thread([this] { responder_.serve(); });
}

HostileThread::~HostileThread()
{
    responder_.stop();
    thread_.join();
}

std::vector<uint8_t> forged_option_ack(const std::vector<uint8_t> &boot_request, uint8_t type)
{
    // The tail is option 13 with length 2 and the value 0, each a 16-bit number with the high byte
    // first.
    return {type, boot_request.at(4), boot_request.at(5), boot_request.at(6), 0, 13, 0, 2, 0, 0};
}

std::vector<HostileDatagram> forged_boot_acks(const std::vector<uint8_t> &option_request,
                                              uint8_t command, uint8_t frame_version)
{
    std::vector<HostileDatagram> acks;
    // Id bytes 10, 11, 12 give frames with 10, 11, 12, 0 up to 10, 11, 12, 255, so exactly one
    // matches whatever the fourth byte is.
    for (int top = 0; top < 256; ++top) {
        std::vector<uint8_t> frame(300, 0);
        frame[0] = 2;
        frame[1] = 1;
        frame[2] = 6;
        frame[4] = option_request.at(1);
        frame[5] = option_request.at(2);
        frame[6] = option_request.at(3);
        frame[7] = static_cast<uint8_t>(top);
        std::memcpy(frame.data() + 236, "trip", 4);
        frame[240] = frame_version;
        frame[241] = command;
        acks.push_back({68, std::move(frame)});
    }
    return acks;
}

std::vector<uint8_t> forged_discovery_reply(const std::vector<uint8_t> &option_probe,
                                            const uint8_t *mac)
{
    // Option 1 has length 10: two bytes for 3, two for 1, and the six of the MAC appended next.
    std::vector<uint8_t> reply = {201, option_probe.at(1), option_probe.at(2), option_probe.at(3),
                                  0, 1, 0, 10, 0, 3, 0, 1};
    reply.insert(reply.end(), mac, mac + 6);
    const char name[] = "forged";
    // sizeof counts the terminating zero, so the length is 7 - 1 = 6 and only the letters are
    // sent.
    reply.insert(reply.end(), {0, 208, 0, static_cast<uint8_t>(sizeof name - 1)});
    reply.insert(reply.end(), name, name + sizeof name - 1);
    return reply;
}
