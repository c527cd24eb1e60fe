// A sender no device would be: it listens on UDP 68 and 546 beside the
// simulator (both take every broadcast request) and answers each request with
// whatever raw datagrams the test's script gives, from either port: answers
// of the wrong generation, datagrams too long for any reply, floods of
// forged replies. The tool must not be fooled or stopped by any of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "support/loopback_peer.h"

struct HostileDatagram {
    int from_port;  // 68 or 546
    std::vector<uint8_t> bytes;
};

// What to send for a request (index counts the requests of both ports from 0).
using HostileScript =
    std::function<std::vector<HostileDatagram>(const PeerRequest &request, size_t index)>;

class HostileResponder {
public:
    explicit HostileResponder(HostileScript script);
    ~HostileResponder();
    HostileResponder(const HostileResponder &) = delete;
    HostileResponder &operator=(const HostileResponder &) = delete;

    size_t requests_seen() const { return requests_; }
    size_t datagrams_sent() const { return sent_; }

    // Serves in the calling thread until stop() (for a process of its own).
    void serve();
    void stop() { stopping_ = true; }

private:
    HostileScript script_;
    int sockets_[2];  // 68, 546
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> requests_{0};
    std::atomic<size_t> sent_{0};
};

// Starts a responder that serves in a thread of its own until destroyed.
// (Constructing HostileResponder alone only binds the ports.)
class HostileThread {
public:
    explicit HostileThread(HostileScript script);
    ~HostileThread();
    HostileResponder &responder() { return responder_; }

private:
    HostileResponder responder_;
    std::thread thread_;
};

// Forgeries built from a request.
// A second-generation acknowledgement of the given type carrying the 24 bits
// of a first-generation request's transaction id and status 0.
std::vector<uint8_t> forged_option_ack(const std::vector<uint8_t> &boot_request, uint8_t type);
// First-generation acknowledgements for a second-generation request: every
// value of the id's top byte, which the request does not carry, with the
// magic, the given command and frame version, and chaddr all zero.
std::vector<HostileDatagram> forged_boot_acks(const std::vector<uint8_t> &option_request,
                                              uint8_t command, uint8_t frame_version);
// A second-generation discovery reply to a probe, for a device with this MAC.
std::vector<uint8_t> forged_discovery_reply(const std::vector<uint8_t> &option_probe,
                                            const uint8_t *mac);
