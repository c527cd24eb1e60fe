/*
 * Answers UDP datagrams on behalf of a population of simulated devices and logs what they do.
 * Engine::handle sorts a datagram by local port: fixed boot frames on one, option messages on the
 * other. A discovery is offered to every device of that port's generation, while settings and
 * firmware go to the one device looked up by MAC. The handlers change that Device's state, then
 * emit queues the acknowledgement in the caller's vector, along with the noise and copies its
 * faults ask for. remember must run after them, because emit needs the id of the request before.
 * Firmware blocks gather in the Device until a closing message writes them to a file.
 */
#include "engine.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include <boost/crc.hpp>

namespace devsim {

using nlohmann::json;

namespace {

// The steady clock never runs backwards, so differences between two readings stay right when the
// system's wall clock is adjusted.
uint64_t monotonic_ms()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

constexpr int IMAGE_BLOCK = 128;
// Byte offset in the image of the model number, a big-endian word that finish_image compares with
// the device's own model.
constexpr int IMAGE_MODEL_WORD = 61424;
// The checksum takes bytes 61438 and 61439; the CRC is computed over the 61438 bytes before them.
constexpr int IMAGE_CHECKSUM = 61438;
// An upper limit, not a fixed size: a raw block carries 1 to 256 bytes, while an image block is
// stored as exactly IMAGE_BLOCK bytes.
constexpr int RAW_BLOCK = 256;
// The total size comes from the message and sets the length of two buffers, so this bounds what
// one request can make raw_block allocate.
constexpr uint32_t RAW_LARGEST = 64u << 20;  // larger than any firmware file
constexpr int OPTION_PASSWORD = 207;
constexpr int OPTION_FIRMWARE_BLOCK = 220;
// The first byte of a password option tells which password follows; the second must be zero and
// the text starts at the third.
constexpr int PASSWORD_CURRENT = 2;
constexpr int PASSWORD_NEW = 3;

// A text field of a frame: its bytes up to the first zero.
std::string field_text(const uint8_t *field, size_t width)
{
    // A field filled to its last byte has no zero, so the width ends the loop as well.
    size_t length = 0;
    while (length < width && field[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char *>(field), length);
}

// The first generation compares the 8-byte password field with the
// password, zero-padded.
bool password_field_matches(const std::string &password, const uint8_t *field)
{
    // The password "abc" becomes 61 62 63 and five zero bytes, so a field with anything after the
    // text does not match. Of a password longer than 8 bytes only the first 8 count.
    uint8_t expected[8] = {};
    std::memcpy(expected, password.data(), std::min<size_t>(password.size(), 8));
    return std::memcmp(expected, field, 8) == 0;
}

// Bytes as upper-case hex digits, the form of the population file.
std::string hex_text(const uint8_t *bytes, size_t length)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        // The high half comes first: 0x3F gives "3F".
        text.push_back(DIGITS[bytes[i] >> 4]);
        text.push_back(DIGITS[bytes[i] & 15]);
    }
    return text;
}

std::string endpoint_text(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    // sin_port is in network byte order; the bytes 00 44 must come out as port 68.
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Packs generation and MAC into one map key, so that the same MAC can exist once in each
// generation. The generation ends up above the MAC's bytes: generation 2 with MAC
// 00:11:22:33:44:55 gives 0x0002001122334455.
uint64_t device_key(int generation, const Mac &mac)
{
    uint64_t key = static_cast<uint64_t>(generation);
    for (uint8_t byte : mac)
        key = key << 8 | byte;
    return key;
}

// Where a device keeps the id of the last request seen on a port.
size_t port_index(int port) { return port == BOOT_PORT ? 0 : 1; }

// A log is no place for a password: it tells whether the settings changed
// it and whether the device is now protected, never what it is.
void log_password(const Device &device, const std::string &before, json *event)
{
    (*event)["password_changed"] = device.password != before;
    (*event)["protected"] = !device.password.empty();
}

}  // namespace

// The start time is taken here, so every "t" counts from the construction of the log.
EventLog::EventLog(int fd) : fd_(fd), start_ms_(monotonic_ms()) {}

uint64_t EventLog::now_ms() const { return monotonic_ms() - start_ms_; }

// Stamps the event with the time of this call and queues it as one line. Nothing reaches the file
// before flush.
void EventLog::add(json event)
{
    if (fd_ < 0)
        return;
    event["t"] = now_ms();
    // Names and other text can come from the network and need not be valid UTF-8. The replace
    // handler substitutes such bytes, where the default one would throw an exception.
    pending_ += event.dump(-1, ' ', false, json::error_handler_t::replace);
    pending_ += '\n';
}

// Writes all that is pending, carrying on after a short write, and then empties the buffer whether
// or not the writing succeeded.
void EventLog::flush()
{
    size_t written = 0;
    while (written < pending_.size()) {
        ssize_t got = write(fd_, pending_.data() + written, pending_.size() - written);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // a log that cannot be written must not stop the devices
        written += static_cast<size_t>(got);
    }
    // After a failed write the rest is dropped too; otherwise the buffer would grow for as long as
    // the file cannot be written.
    pending_.clear();
}

// Members are initialised in the order the class declares them, so population_ is already filled
// when random_ takes its seed from it. The parameter has been moved from by then and must not be
// read. The same seed gives the same sequence of draws.
Engine::Engine(Population population, EventLog *log, std::string outdir)
    : population_(std::move(population)), log_(log), outdir_(std::move(outdir)),
      random_(population_.seed)
{
    for (size_t i = 0; i < population_.devices.size(); ++i) {
        const Device &device = population_.devices[i];
        // The map holds indexes into population_.devices, so that vector must keep its order and
        // size from here on. If two devices share generation and MAC, the later one is found.
        by_mac_[device_key(device.generation, device.mac)] = i;
    }
}

// Returns null for an unknown device. The pointer leads into population_, so changes made through
// it last to the next request.
Device *Engine::find(int generation, const Mac &mac)
{
    auto found = by_mac_.find(device_key(generation, mac));
    return found == by_mac_.end() ? nullptr : &population_.devices[found->second];
}

json Engine::block_event(const Device &device, const char *path, uint32_t xid) const
{
    return {{"event", "block"}, {"path", path}, {"mac", mac_text(device.mac)}, {"xid", xid}};
}

// The "recv" event is logged before any fault is played, so the log also shows requests that the
// device then loses. A datagram that cannot be parsed, or names no known device, gets no answer.
void Engine::handle(int port, const sockaddr_in &from, in_addr destination, const uint8_t *data,
                    size_t length, std::vector<Outgoing> *out)
{
    const bool logging = log_->enabled();
    json event;
    if (logging) {
        char to[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &destination, to, sizeof to);
        event = {{"event", "recv"},
                 {"port", port},
                 {"from", endpoint_text(from)},
                 {"to", to},
                 {"length", length}};
    }
    if (port == BOOT_PORT) {
        BootRequest request;
        if (!parse_boot_request(data, length, &request)) {
            if (logging) {
                event["kind"] = "other";
                log_->add(std::move(event));
            }
            return;
        }
        if (logging) {
            static const char *const KINDS[] = {"probe", "settings", "firmware"};
            // The names stand in the order of the command numbers; the comparison keeps a larger
            // command from indexing past the table.
            event["kind"] = request.command <= COMMAND_FIRMWARE ? KINDS[request.command] : "other";
            event["xid"] = request.xid;
            event["version"] = request.version;
            event["mac"] = mac_text(request.mac);
            log_->add(std::move(event));
        }
        if (request.command == COMMAND_DISCOVER) {
            // The transaction id of a boot frame is its bytes 4 to 7; the handlers echo it from
            // the same place.
            probe(port, from, data + 4, out);
            return;
        }
        if (request.command != COMMAND_SETTINGS && request.command != COMMAND_FIRMWARE)
            return;
        Device *device = find(1, request.mac);
        // A request lost here changes nothing in the device's settings or firmware, and its id is
        // not remembered either.
        if (device == nullptr || drop(*device, device->faults.drop_requests, "request"))
            return;
        if (request.command == COMMAND_SETTINGS)
            boot_settings(*device, request, from, out);
        else
            image_block(*device, request, from, out);
        // Comes after the handler on purpose: a stale reply must carry the id of an earlier
        // request, and storing this one first would make the stale copy look current. It also runs
        // when the handler stayed silent.
        remember(*device, port, data + 4);
        return;
    }

    // An option message starts with one type byte and a 3-byte transaction id; both are read below
    // without further checks.
    if (length < 4) {
        if (logging) {
            event["kind"] = "other";
            log_->add(std::move(event));
        }
        return;
    }
    options_.clear();
    bool well_formed = parse_options(data, length, &options_);
    Mac mac{};
    // The order of the tests matters: options_[0] may be read only once the list is known not to
    // be empty.
    bool addressed = well_formed && !options_.empty() && client_id_mac(options_[0], &mac);
    if (logging) {
        event["xid"] = xid_number(OPTION_PORT, data);
        event["type"] = data[0];
        if (addressed)
            event["mac"] = mac_text(mac);
        event["kind"] = data[0] == TYPE_DISCOVER   ? "probe"
                        : data[0] == TYPE_SETTINGS ? "settings"
                        : data[0] == TYPE_FIRMWARE ? "firmware"
                                                   : "other";
        if (data[0] != TYPE_DISCOVER && !well_formed)
            event["malformed"] = true;
        log_->add(std::move(event));
    }
    // Discovery needs no client identifier, so it is answered even when the options are malformed.
    if (data[0] == TYPE_DISCOVER) {
        probe(port, from, data + 1, out);
        return;
    }
    // A request is meant for the device whose client identifier comes first.
    if (!addressed || (data[0] != TYPE_SETTINGS && data[0] != TYPE_FIRMWARE))
        return;
    // Settings go to second-generation devices only; the raw firmware path
    // serves a first-generation device of a model without an image as well.
    Device *device = find(2, mac);
    // The second generation is tried first and wins if both generations have a device with this
    // MAC.
    if (device == nullptr && data[0] == TYPE_FIRMWARE)
        device = find(1, mac);
    if (device == nullptr || drop(*device, device->faults.drop_requests, "request"))
        return;
    if (data[0] == TYPE_SETTINGS)
        option_settings(*device, data, options_, from, out);
    else
        raw_block(*device, data, options_, from, out);
    remember(*device, port, data + 1);
}

// Lets each device of the port's generation decide for itself whether it answers, in the order of
// the population. Every probe counts in probes_seen, also one that is then missed or dropped.
void Engine::probe(int port, const sockaddr_in &from, const uint8_t *xid,
                   std::vector<Outgoing> *out)
{
    int generation = port == BOOT_PORT ? 1 : 2;
    for (Device &device : population_.devices) {
        if (device.generation != generation)
            continue;
        // Numbers start at 1: with miss_probes of 1 and 3 the device skips its first and third
        // probe and may answer the second.
        int number = ++device.probes_seen;
        const std::vector<int> &missed = device.faults.miss_probes;
        if (std::find(missed.begin(), missed.end(), number) != missed.end()) {
            if (log_->enabled())
                log_->add({{"event", "miss"}, {"mac", mac_text(device.mac)}, {"probe", number}});
            // A probe missed by plan is remembered, so its id can turn up in a later stale reply.
            // One lost to the random drop below is not.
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

namespace {

// Whether the device ignores this firmware block; one it does not is counted
// as answered.
bool firmware_silent(Device &device)
{
    // With silent_after_blocks at 3, three blocks are let through and the fourth and later ones
    // are ignored. The count rises before the block is checked, so repeated, refused and invalid
    // blocks use it up too. Call this once a block, since calling it changes the count.
    const Faults &faults = device.faults;
    if (faults.silent_firmware ||
        (faults.silent_after_blocks > 0 && device.firmware_answered >= faults.silent_after_blocks))
        return true;
    ++device.firmware_answered;
    return false;
}

}  // namespace

bool Engine::drop(Device &device, double share, const char *what)
{
    // Returns before drawing a number, so devices without this fault do not shift the random
    // sequence of the others.
    if (share <= 0)
        return false;
    // Requests and replies share one run of drops. With a cap of 2, two losses in a row make the
    // next request and its reply pass; emit then sets the run back to zero. A cap of 0 means no
    // limit.
    int cap = device.faults.max_drops_in_row;
    if (cap > 0 && device.drops_in_row >= cap)
        return false;
    // The draw lies in [0, 1), so a share of 1 loses everything the cap does not save.
    if (std::uniform_real_distribution<double>(0, 1)(random_) >= share)
        return false;
    ++device.drops_in_row;
    if (log_->enabled())
        log_->add({{"event", "drop"}, {"mac", mac_text(device.mac)}, {"what", what}});
    return true;
}

void Engine::remember(Device &device, int port, const uint8_t *xid)
{
    SeenId &seen = device.previous_xid[port_index(port)];
    seen.seen = true;
    // The id has 4 bytes in a boot frame and 3 in an option message. Each port has its own slot,
    // so one form never overwrites the other.
    std::memcpy(seen.bytes.data(), xid, port == BOOT_PORT ? 4 : 3);
}

// Queues datagrams in the order noise, stale copy, reply, duplicates, all with the same delay.
// Noise and the stale copy go out even when the reply itself is dropped.
void Engine::emit(Device &device, int port, const sockaddr_in &to, Bytes reply, const char *what,
                  std::vector<Outgoing> *out)
{
    const bool logging = log_->enabled();
    // The returned reference points into the vector and holds only until the next datagram is
    // appended, so callers use it at once.
    auto send = [&](Bytes bytes, const char *event) -> Outgoing & {
        Outgoing &outgoing = out->emplace_back();
        outgoing.delay_ms = static_cast<uint32_t>(device.faults.delay_ms);
        outgoing.port = port;
        outgoing.to = to;
        outgoing.bytes = std::move(bytes);
        if (logging) {
            outgoing.event = {{"event", event},
                              {"mac", mac_text(device.mac)},
                              {"what", what},
                              {"port", port},
                              {"to", endpoint_text(to)}};
            // Noise can be shorter than a transaction id (the 3-byte message).
            const size_t xid_end = port == BOOT_PORT ? 8 : 4;
            if (outgoing.bytes.size() >= xid_end)
                outgoing.event["xid"] = xid_number(port, outgoing.bytes.data());
        }
        return outgoing;
    };
    for (const std::string &kind : device.faults.noise) {
        Bytes noise;
        if (make_noise(kind, port, reply, &noise)) {
            // The event exists only while logging; the fields below are added to the one that send
            // has just built.
            Outgoing &outgoing = send(std::move(noise), "noise");
            if (logging) {
                outgoing.event["noise"] = kind;
                outgoing.event["length"] = outgoing.bytes.size();
            }
        }
    }
    // Still holds the id of an earlier request, as remember runs after emit.
    const SeenId &previous = device.previous_xid[port_index(port)];
    if (device.faults.stale_reply && previous.seen) {
        Bytes stale = reply;
        set_xid(port, &stale, previous.bytes.data());
        send(std::move(stale), "stale");
    }
    if (drop(device, device.faults.drop_replies, "reply"))
        return;
    // Only a reply that gets through ends a run of drops; a request that is left unanswered does
    // not.
    device.drops_in_row = 0;
    // The last datagram takes the reply's buffer; copies go before it.
    const int copies = device.faults.duplicates;
    // With two duplicates, the reply and the first duplicate are copies and the second duplicate
    // takes the buffer. Moving any earlier would leave the later ones empty.
    send(copies > 0 ? reply : std::move(reply), "reply");
    for (int i = 0; i < copies; ++i)
        send(i + 1 < copies ? reply : std::move(reply), "duplicate");
}

// Applies a first-generation settings frame as a whole or not at all. A frame of the wrong version
// gets no answer, while a refused password is answered with STATUS_REFUSED.
void Engine::boot_settings(Device &device, const BootRequest &request, const sockaddr_in &from,
                           std::vector<Outgoing> *out)
{
    const bool logging = log_->enabled();
    json event;
    if (logging)
        event = {{"event", "settings"},
                 {"mac", mac_text(device.mac)},
                 {"generation", 1},
                 {"xid", request.xid}};
    if (request.version != device.frame_version) {
        if (logging) {
            event["result"] = "wrong_frame_version";
            event["version"] = request.version;
            log_->add(std::move(event));
        }
        return;
    }
    BootSettings settings;
    read_boot_settings(request, device.frame_version, &settings);
    // The refuse_password fault refuses even the right password; a device without a password
    // accepts any.
    bool accepted = !device.faults.refuse_password &&
                    (device.password.empty() ||
                     password_field_matches(device.password, settings.current_password));
    // Copied before the update, since log_password needs both the old and the new value.
    const std::string old_password = device.password;
    if (accepted) {
        // The request always carries the password the device is to have:
        // the current one again when it is not being changed.
        device.password = field_text(settings.new_password, 8);
        if (settings.has_name)
            device.name = field_text(settings.name, 16);
        device.ethernet_mode = settings.ethernet_mode;
        device.address_mode = settings.address_mode;
        device.ip = settings.ip;
        device.mask = settings.mask;
        device.gateway = settings.gateway;
        device.restrict_ip = settings.restrict_ip;
        // Copies just the bytes this request brought; any beyond settings_bytes keep their former
        // values.
        std::memcpy(device.settings.data(), settings.settings,
                    static_cast<size_t>(settings.settings_bytes));
    }
    if (logging) {
        event["payload_length"] = settings.payload_length;
        if (accepted) {
            log_password(device, old_password, &event);
            event["name"] = device.name;
            event["settings"] = hex_text(device.settings.data(), device.settings.size());
        }
        event["result"] = accepted ? "applied" : "refused";
        log_->add(std::move(event));
    }
    emit(device, BOOT_PORT, from,
         boot_ack(device, request.frame + 4, COMMAND_SETTINGS,
                  accepted ? STATUS_SUCCESS : STATUS_REFUSED),
         "settings", out);
}

// Reads all the options first and changes the device only when every check has passed, so a bad
// option late in the message cannot leave it half configured. Success, refusal and invalid input
// are all acknowledged.
void Engine::option_settings(Device &device, const uint8_t *message,
                             const std::vector<Option> &options, const sockaddr_in &from,
                             std::vector<Outgoing> *out)
{
    bool valid = true;
    // Optional values keep "not sent" apart from "sent empty": a missing name leaves the old one,
    // an empty one clears it.
    std::optional<std::string> current;
    std::optional<std::string> fresh;
    std::optional<std::string> name;
    std::optional<int> address_mode;
    std::map<int, Address> addresses;  // options 213 to 216
    // Option 0 is the client identifier that handle has already used. When an option is repeated,
    // the last one wins.
    for (size_t i = 1; i < options.size(); ++i) {
        const Option &option = options[i];
        std::string value(reinterpret_cast<const char *>(option.value),
                          static_cast<size_t>(option.length));
        if (option.code == OPTION_PASSWORD) {
            // The value 02 00 61 62 gives the current password "ab". The length test comes first,
            // as the second byte must exist before it is read. Another kind of password is passed
            // over here, while raw_block takes it as invalid.
            valid = valid && option.length >= 2 && option.value[1] == 0;
            if (valid && option.value[0] == PASSWORD_CURRENT)
                current = value.substr(2);
            else if (valid && option.value[0] == PASSWORD_NEW)
                fresh = value.substr(2);
        } else if (option.code == 208) {
            name = value;
        } else if (option.code == 212) {
            valid = valid && option.length == 1;
            if (valid)
                address_mode = option.value[0];
        } else if (option.code >= 213 && option.code <= 216) {
            valid = valid && option.length == 4;
            if (valid)
                std::memcpy(addresses[option.code].data(), option.value, 4);
        }
    }
    const std::string old_password = device.password;
    int status = STATUS_SUCCESS;
    // Malformed options are reported before the password is looked at. A missing current password
    // compares unequal to any string, so a protected device refuses it.
    if (!valid)
        status = STATUS_INVALID;
    else if (device.faults.refuse_password ||
             (!device.password.empty() && current != device.password))
        status = STATUS_PASSWORD_REFUSED;
    if (status == STATUS_SUCCESS) {
        if (fresh)
            device.password = *fresh;
        if (name)
            device.name = *name;
        if (address_mode)
            device.address_mode = *address_mode;
        Address *fields[] = {&device.ip, &device.mask, &device.gateway, &device.restrict_ip};
        // Codes 213 to 216 map to the entries 0 to 3 of the table: address, mask, gateway,
        // restrict_ip. Its order must follow the codes.
        for (const auto &[code, address] : addresses)
            *fields[code - 213] = address;
    }
    if (log_->enabled()) {
        json event = {{"event", "settings"},
                      {"mac", mac_text(device.mac)},
                      {"generation", 2},
                      {"xid", xid_number(OPTION_PORT, message)}};
        if (status == STATUS_SUCCESS) {
            log_password(device, old_password, &event);
            event["name"] = device.name;
        }
        event["result"] = status == STATUS_SUCCESS            ? "applied"
                          : status == STATUS_PASSWORD_REFUSED ? "refused"
                                                              : "invalid";
        log_->add(std::move(event));
    }
    emit(device, OPTION_PORT, from, option_ack(device, message + 1, status), "settings", out);
}

// Takes one block of a first-generation image, or the closing block that ends it. Silence, a wrong
// or unsupported frame version and a bad position leave the sender without an answer; a wrong
// password is answered.
void Engine::image_block(Device &device, const BootRequest &request, const sockaddr_in &from,
                         std::vector<Outgoing> *out)
{
    const bool logging = log_->enabled();
    BootBlock block;
    // Kept in a variable because the call counts the block; asking again for the log would count
    // it twice.
    const bool silent = firmware_silent(device);
    if (silent || request.version != device.frame_version ||
        !read_boot_block(request, device.frame_version, &block)) {
        if (logging) {
            json event = block_event(device, "image", request.xid);
            if (silent) {
                event["result"] = "silent";
            } else if (request.version != device.frame_version) {
                event["result"] = "wrong_frame_version";
                event["version"] = request.version;
            } else {
                event["result"] = "unsupported";  // frame version 3 has no place for the position
            }
            log_->add(std::move(event));
        }
        return;
    }
    json event;
    if (logging) {
        event = block_event(device, "image", request.xid);
        event["position"] = block.position;
    }
    const uint8_t *xid = request.frame + 4;
    if (device.faults.refuse_password ||
        (!device.password.empty() && !password_field_matches(device.password, block.password))) {
        if (logging) {
            event["result"] = "refused";
            log_->add(std::move(event));
        }
        emit(device, BOOT_PORT, from, boot_ack(device, xid, COMMAND_FIRMWARE, STATUS_REFUSED),
             "firmware", out);
        return;
    }
    // Positions are multiples of 128 up to and including IMAGE_SIZE. That last value lies just
    // past the image and marks the closing block.
    if (block.position % IMAGE_BLOCK != 0 || block.position > static_cast<unsigned>(IMAGE_SIZE)) {
        if (logging) {
            event["result"] = "invalid";  // left unanswered
            log_->add(std::move(event));
        }
        return;
    }
    if (block.position == static_cast<unsigned>(IMAGE_SIZE)) {
        if (logging) {
            event["result"] = "closing";
            log_->add(std::move(event));
        }
        finish_image(device, block.data);
    } else {
        // The first block after a closing one starts a new image. Clearing waits until now so that
        // a repeated closing block writes the same image again instead of an empty one.
        if (device.image_closed) {
            std::fill(device.image.begin(), device.image.end(), 0xFF);
            std::fill(device.image_blocks.begin(), device.image_blocks.end(), false);
            device.image_closed = false;
        }
        // Position 256 is block 2 and fills the bytes 256 to 383.
        size_t index = block.position / IMAGE_BLOCK;
        if (logging) {
            // Must be read before the block is marked below, or every block would count as a
            // repeat.
            event["repeat"] = static_cast<bool>(device.image_blocks[index]);
            event["result"] = "stored";
            log_->add(std::move(event));
        }
        std::memcpy(&device.image[block.position], block.data, IMAGE_BLOCK);
        device.image_blocks[index] = true;
    }
    emit(device, BOOT_PORT, from, boot_ack(device, xid, COMMAND_FIRMWARE, STATUS_SUCCESS),
         "firmware", out);
}

// Writes the image as it stands, with gaps left as they are, and logs how it fares in each check.
// The results do not affect the reply: image_block acknowledges success either way.
void Engine::finish_image(Device &device, const uint8_t *closing)
{
    const Bytes &image = device.image;
    std::string file = write_output(device, ".image", image);
    device.image_closed = true;
    if (!log_->enabled())
        return;  // the checks are made for the log only
    size_t blocks = static_cast<size_t>(
        std::count(device.image_blocks.begin(), device.image_blocks.end(), true));
    // After the signature, the rest of the 128-byte closing block is expected to be 0xFF.
    bool filler = std::all_of(closing + sizeof CLOSING_SIGNATURE, closing + IMAGE_BLOCK,
                              [](uint8_t byte) { return byte == 0xFF; });
    // CRC-16/MODBUS, kept low byte first in the image.
    boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true> crc;
    crc.process_bytes(image.data(), IMAGE_CHECKSUM);
    // The bytes 34 12 read as 0x1234. The model number in the same image has the opposite byte
    // order.
    unsigned stored_crc = image[IMAGE_CHECKSUM] | image[IMAGE_CHECKSUM + 1] << 8;
    log_->add(
        {{"event", "image"},
         {"mac", mac_text(device.mac)},
         {"blocks", blocks},
         {"complete", blocks == device.image_blocks.size()},
         {"signature", std::memcmp(closing, CLOSING_SIGNATURE, sizeof CLOSING_SIGNATURE) == 0},
         {"filler", filler},
         {"model", be16(&image[IMAGE_MODEL_WORD]) == device.model},
         {"crc", stored_crc == crc.checksum()},
         {"file", file}});
}

// Takes one block of a raw upload in an option message, or the message that ends it. Unlike
// image_block, it answers invalid input with a status and keeps quiet only through
// firmware_silent.
void Engine::raw_block(Device &device, const uint8_t *message, const std::vector<Option> &options,
                       const sockaddr_in &from, std::vector<Outgoing> *out)
{
    const bool logging = log_->enabled();
    json event;
    if (logging)
        event = block_event(device, "raw", xid_number(OPTION_PORT, message));
    if (firmware_silent(device)) {
        if (logging) {
            event["result"] = "silent";
            log_->add(std::move(event));
        }
        return;
    }
    bool valid = true;
    std::optional<std::string> current;
    const Option *block = nullptr;
    for (size_t i = 1; i < options.size(); ++i) {
        const Option &option = options[i];
        if (option.code == OPTION_PASSWORD) {
            // Only the current password belongs in a firmware message; a new one makes it invalid.
            valid = valid && option.length >= 2 && option.value[1] == 0 &&
                    option.value[0] == PASSWORD_CURRENT;
            if (valid)
                current.emplace(reinterpret_cast<const char *>(option.value + 2),
                                static_cast<size_t>(option.length - 2));
        } else if (option.code == OPTION_FIRMWARE_BLOCK) {
            // The value holds position, count and total, 4 bytes each, then the data: 256 bytes of
            // data need a length of 268. Requiring 12 bytes first makes the count readable and
            // rules out a sum that wrapped round to less than 12. A second block option makes the
            // message invalid.
            valid = valid && block == nullptr && option.length >= 12 &&
                    static_cast<uint32_t>(option.length) == 12 + be32(option.value + 4);
            block = &option;
        }
    }
    int status = STATUS_SUCCESS;
    if (!valid || block == nullptr)
        status = STATUS_INVALID;
    else if (device.faults.refuse_password ||
             (!device.password.empty() && current != device.password))
        status = STATUS_PASSWORD_REFUSED;
    if (status == STATUS_SUCCESS) {
        uint32_t position = be32(block->value);
        uint32_t count = be32(block->value + 4);
        uint32_t total = be32(block->value + 8);
        if (logging) {
            event["position"] = position;
            event["count"] = count;
            event["total"] = total;
        }
        RawUpload &raw = device.raw;
        // Three zeros end the upload. This test must stand before the range checks, which refuse a
        // count of zero.
        if (position == 0 && count == 0 && total == 0) {
            if (logging) {
                event["result"] = "end";
                log_->add(std::move(event));
            }
            finish_raw(device);
        } else if (count == 0 || count > RAW_BLOCK || total > RAW_LARGEST || position > total ||
                   count > total - position) {
            // The room left is found by subtraction once position is known not to exceed total, so
            // no sum can overflow. With a total of 1000 and position 768, a count of 232 fits and
            // 233 does not.
            status = STATUS_INVALID;
        } else {
            // A different total in the middle of an upload also starts over and discards what had
            // arrived.
            if (device.raw_closed || raw.total != total) {
                // A new file. One of the same size as the last takes over its
                // buffers: a megabyte of fresh memory costs more than clearing it.
                if (raw.data.size() == total) {
                    std::fill(raw.data.begin(), raw.data.end(), 0);
                    std::fill(raw.covered.begin(), raw.covered.end(), false);
                    raw.blocks = 0;
                } else {
                    raw = RawUpload();
                    raw.data.assign(total, 0);
                    raw.covered.assign(total, false);
                }
                raw.total = total;
                device.raw_closed = false;
            }
            if (logging) {
                // Judged by the first byte alone: a block that overlaps older data only further on
                // is not called a repeat.
                event["repeat"] = static_cast<bool>(raw.covered[position]);
                event["result"] = "stored";
                log_->add(std::move(event));
            }
            std::memcpy(&raw.data[position], block->value + 12, count);
            // Coverage is kept byte by byte, so blocks of any size, order or overlap add up
            // correctly. The block count includes repeats and says nothing about completeness.
            std::fill(raw.covered.begin() + position, raw.covered.begin() + position + count, true);
            ++raw.blocks;
        }
    }
    // The success branches have moved the event away by now; only a refused or invalid message
    // still has it to log.
    if (status != STATUS_SUCCESS && logging) {
        event["result"] = status == STATUS_PASSWORD_REFUSED ? "refused" : "invalid";
        log_->add(std::move(event));
    }
    emit(device, OPTION_PORT, from, option_ack(device, message + 1, status), "firmware", out);
}

// Writes the upload even when bytes are missing; those are zero in the file. The data stays in
// place, so a repeated end message writes the same file again.
void Engine::finish_raw(Device &device)
{
    const RawUpload &raw = device.raw;
    std::string file = write_output(device, ".raw", raw.data);
    device.raw_closed = true;
    if (!log_->enabled())
        return;  // the check is made for the log only
    // The size is tested because all_of is true for an empty range: an end message without any
    // blocks would otherwise count as complete.
    bool complete = raw.total > 0 &&
                    std::all_of(raw.covered.begin(), raw.covered.end(), [](bool b) { return b; });
    log_->add({{"event", "raw"},
               {"mac", mac_text(device.mac)},
               {"size", raw.total},
               {"blocks", raw.blocks},
               {"complete", complete},
               {"file", file}});
}

// Returns the path for the log, or an empty string when no directory is set or the write failed. A
// failure is reported on stderr and the devices carry on.
std::string Engine::write_output(const Device &device, const char *suffix, const Bytes &content)
{
    if (outdir_.empty())
        return "";
    std::string path = outdir_ + "/" + mac_text(device.mac) + suffix;
    // A later upload of the same kind from the same MAC replaces the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(content.data()),
               static_cast<std::streamsize>(content.size()));
    // A failed open shows up here as well, because writing to such a stream does nothing and
    // leaves its error state set.
    if (!file) {
        std::fprintf(stderr, "devsim: cannot write %s\n", path.c_str());
        return "";
    }
    return path;
}

}  // namespace devsim
