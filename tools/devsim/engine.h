// How the simulated devices answer what arrives on UDP 68 and 546: the
// decisions, the faults they play and the events they log. Sockets and
// timers are the caller's.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "population.h"
#include "wire.h"

namespace devsim {

// JSON lines, one event a line, each stamped with "t": milliseconds since
// the start. Events wait in memory until flush, which the caller makes
// before it sends the datagrams they describe. Without a file (fd < 0)
// nothing is logged, and nobody needs to build an event.
class EventLog {
public:
    explicit EventLog(int fd);
    bool enabled() const { return fd_ >= 0; }
    void add(nlohmann::json event);
    void flush();
    uint64_t now_ms() const;

private:
    int fd_;
    std::string pending_;
    uint64_t start_ms_;
};

struct Outgoing {
    uint32_t delay_ms = 0;
    int port = 0;  // the local port, so the reply comes from 68 or 546
    sockaddr_in to{};
    Bytes bytes;
    nlohmann::json event;  // logged when the datagram goes out; null when nothing is logged
};

class Engine {
public:
    Engine(Population population, EventLog *log, std::string outdir);

    // One datagram that arrived on the local port, sent to destination; appends what to send.
    void handle(int port, const sockaddr_in &from, in_addr destination, const uint8_t *data,
                size_t length, std::vector<Outgoing> *out);

private:
    void probe(int port, const sockaddr_in &from, const uint8_t *xid, std::vector<Outgoing> *out);
    void boot_settings(Device &device, const BootRequest &request, const sockaddr_in &from,
                       std::vector<Outgoing> *out);
    void option_settings(Device &device, const uint8_t *message, const std::vector<Option> &options,
                         const sockaddr_in &from, std::vector<Outgoing> *out);
    void image_block(Device &device, const BootRequest &request, const sockaddr_in &from,
                     std::vector<Outgoing> *out);
    void raw_block(Device &device, const uint8_t *message, const std::vector<Option> &options,
                   const sockaddr_in &from, std::vector<Outgoing> *out);
    void finish_image(Device &device, const uint8_t *closing);
    void finish_raw(Device &device);

    // The fault decisions: true when this request or reply is lost.
    bool drop(Device &device, double share, const char *what);
    // Sends a reply with the device's noise, stale copy, drops, duplicates and delay.
    void emit(Device &device, int port, const sockaddr_in &to, Bytes reply, const char *what,
              std::vector<Outgoing> *out);
    // Remembers the id of a request the device has seen, for a later stale reply.
    void remember(Device &device, int port, const uint8_t *xid);
    Device *find(int generation, const Mac &mac);
    // The start of a "block" event; only called when there is a log.
    nlohmann::json block_event(const Device &device, const char *path, uint32_t xid) const;
    std::string write_output(const Device &device, const char *suffix, const Bytes &content);

    Population population_;
    EventLog *log_;
    std::string outdir_;
    std::mt19937 random_;
    std::unordered_map<uint64_t, size_t> by_mac_;  // generation and MAC to device index
    std::vector<Option> options_;  // of the message being handled, kept for its capacity
};

}  // namespace devsim
