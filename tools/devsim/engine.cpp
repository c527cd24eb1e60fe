#include "engine.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace devsim {

using nlohmann::json;

namespace {

uint64_t monotonic_ms()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string endpoint_text(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

EventLog::EventLog(int fd) : fd_(fd), start_ms_(monotonic_ms()) {}

uint64_t EventLog::now_ms() const { return monotonic_ms() - start_ms_; }

void EventLog::add(json event)
{
    if (fd_ < 0)
        return;
    event["t"] = now_ms();
    pending_ += event.dump(-1, ' ', false, json::error_handler_t::replace);
    pending_ += '\n';
}

void EventLog::flush()
{
    size_t written = 0;
    while (written < pending_.size()) {
        ssize_t got = write(fd_, pending_.data() + written, pending_.size() - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // a log that cannot be written must not stop the devices
        written += static_cast<size_t>(got);
    }
    pending_.clear();
}

Engine::Engine(Population population, EventLog *log, std::string outdir)
    : population_(std::move(population)), log_(log), outdir_(std::move(outdir)),
      random_(population_.seed)
{
    for (size_t i = 0; i < population_.devices.size(); ++i) {
        const Device &device = population_.devices[i];
        by_mac_[{device.generation, device.mac}] = i;
    }
}

Device *Engine::find(int generation, const Mac &mac)
{
    auto found = by_mac_.find({generation, mac});
    return found == by_mac_.end() ? nullptr : &population_.devices[found->second];
}

void Engine::handle(int port, const sockaddr_in &from, in_addr destination, const uint8_t *data,
                    size_t length,
                    std::vector<Outgoing> *out)
{
    char to[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &destination, to, sizeof to);
    json event = {{"event", "recv"}, {"port", port},     {"from", endpoint_text(from)},
                  {"to", to},        {"length", length}};
    if (port == BOOT_PORT) {
        BootRequest request;
        if (!parse_boot_request(data, length, &request)) {
            event["kind"] = "other";
            log_->add(event);
            return;
        }
        static const char *const KINDS[] = {"probe", "settings", "firmware"};
        event["kind"] = request.command <= COMMAND_FIRMWARE ? KINDS[request.command] : "other";
        event["xid"] = request.xid;
        event["version"] = request.version;
        event["mac"] = mac_text(request.mac);
        log_->add(event);
        if (request.command == COMMAND_DISCOVER)
            probe(port, from, data + 4, out);
        return;
    }

    if (length < 4) {
        event["kind"] = "other";
        log_->add(event);
        return;
    }
    event["xid"] = xid_number(OPTION_PORT, data);
    event["type"] = data[0];
    std::vector<Option> options;
    bool well_formed = parse_options(data, length, &options);
    Mac mac{};
    bool addressed = well_formed && !options.empty() && client_id_mac(options[0], &mac);
    if (addressed)
        event["mac"] = mac_text(mac);
    if (data[0] == TYPE_DISCOVER) {
        event["kind"] = "probe";
        log_->add(event);
        probe(port, from, data + 1, out);
        return;
    }
    event["kind"] = data[0] == TYPE_SETTINGS ? "settings" : data[0] == TYPE_FIRMWARE ? "firmware" : "other";
    if (!well_formed)
        event["malformed"] = true;
    log_->add(event);
}

void Engine::probe(int port, const sockaddr_in &from, const uint8_t *xid, std::vector<Outgoing> *out)
{
    int generation = port == BOOT_PORT ? 1 : 2;
    for (Device &device : population_.devices) {
        if (device.generation != generation)
            continue;
        int number = ++device.probes_seen;
        const std::vector<int> &missed = device.faults.miss_probes;
        if (std::find(missed.begin(), missed.end(), number) != missed.end()) {
            log_->add({{"event", "miss"}, {"mac", mac_text(device.mac)}, {"probe", number}});
            remember(device, port, xid);
            continue;
        }
        if (drop(device, device.faults.drop_requests, "request"))
            continue;
        Bytes reply = generation == 1 ? boot_discovery_reply(device, xid)
                                      : option_discovery_reply(device, xid);
        emit(device, port, from, reply, "discovery", out);
        remember(device, port, xid);
    }
}

bool Engine::drop(Device &device, double share, const char *what)
{
    if (share <= 0)
        return false;
    int cap = device.faults.max_drops_in_row;
    if (cap > 0 && device.drops_in_row >= cap)
        return false;
    if (std::uniform_real_distribution<double>(0, 1)(random_) >= share)
        return false;
    ++device.drops_in_row;
    log_->add({{"event", "drop"}, {"mac", mac_text(device.mac)}, {"what", what}});
    return true;
}

void Engine::remember(Device &device, int port, const uint8_t *xid)
{
    device.previous_xid[port].assign(xid, xid + (port == BOOT_PORT ? 4 : 3));
}

void Engine::emit(Device &device, int port, const sockaddr_in &to, const Bytes &reply, const char *what,
                  std::vector<Outgoing> *out)
{
    std::string mac = mac_text(device.mac);
    auto send = [&](const Bytes &bytes, json event) {
        Outgoing outgoing;
        outgoing.delay_ms = static_cast<uint32_t>(device.faults.delay_ms);
        outgoing.port = port;
        outgoing.to = to;
        outgoing.bytes = bytes;
        event["mac"] = mac;
        event["what"] = what;
        event["port"] = port;
        event["to"] = endpoint_text(to);
        event["xid"] = xid_number(port, bytes.data());
        outgoing.event = std::move(event);
        out->push_back(std::move(outgoing));
    };
    for (const std::string &kind : device.faults.noise) {
        Bytes noise;
        if (make_noise(kind, port, reply, &noise))
            send(noise, {{"event", "noise"}, {"noise", kind}, {"length", noise.size()}});
    }
    auto previous = device.previous_xid.find(port);
    if (device.faults.stale_reply && previous != device.previous_xid.end()) {
        Bytes stale = reply;
        set_xid(port, &stale, previous->second.data());
        send(stale, {{"event", "stale"}});
    }
    if (drop(device, device.faults.drop_replies, "reply"))
        return;
    device.drops_in_row = 0;
    send(reply, {{"event", "reply"}});
    for (int i = 0; i < device.faults.duplicates; ++i)
        send(reply, {{"event", "duplicate"}});
}

}  // namespace devsim
