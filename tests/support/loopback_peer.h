// A stand-in device inside the test process: it listens on 127.0.0.1 at the
// ports of both generations, records every request, and answers each one as
// the test's responder says. For checks of the exact bytes on the wire and
// for answers no well-behaved device gives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct PeerRequest {
    int port;  // 68 or 546: where it arrived
    std::vector<uint8_t> bytes;
};

// The answer to the index-th request (counted from 0 over both ports);
// nothing means silence.
using PeerResponder =
    std::function<std::optional<std::vector<uint8_t>>(const PeerRequest &request, size_t index)>;

class LoopbackPeer {
public:
    explicit LoopbackPeer(PeerResponder responder);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    // Every request received so far, in order of arrival.
    std::vector<PeerRequest> requests();
    // The same once nothing has come for a while: for checking that
    // nothing was sent, when a datagram could still be on its way.
    std::vector<PeerRequest> requests_after_quiet();

private:
    void serve();

    PeerResponder responder_;
    int sockets_[2];
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<PeerRequest> requests_;
    std::thread thread_;
};

// Binds UDP 68 (sockets[0]) and 546 (sockets[1]) at the address, network
// order. Shared ports can be bound by another program too (the simulator)
// and send broadcasts. Throws std::runtime_error when a port cannot be had.
void bind_device_ports(int (&sockets)[2], uint32_t address, bool shared);

// Answers built from a request.
// A boot frame reply: the request with op 2 and status at the offset.
std::vector<uint8_t> boot_reply(const std::vector<uint8_t> &request, int status_offset,
                                uint8_t status);
// An acknowledgement of type 204 with the request's transaction id and a
// status option (13) carrying status.
std::vector<uint8_t> option_ack(const std::vector<uint8_t> &request, unsigned status);
// The usual answer of a device that accepts everything: a boot frame reply
// with status 0 at the status byte of its frame version, or a status 0 ack.
std::optional<std::vector<uint8_t>> accept_all(const PeerRequest &request, size_t index);
