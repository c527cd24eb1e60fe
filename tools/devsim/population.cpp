#include "population.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace devsim {

namespace {

using nlohmann::json;

const std::set<std::string> TOP_KEYS = {"seed", "faults", "devices"};
const std::set<std::string> DEVICE_KEYS = {
    "generation", "frame_version", "model",       "serial",        "firmware",     "manufacturer",
    "model_name", "serial_text",   "name",        "mac",           "address_mode", "ip",
    "mask",       "gateway",       "restrict_ip", "ethernet_mode", "password",     "settings",
    "client_id",  "faults"};
const std::set<std::string> FAULT_KEYS = {
    "drop_requests", "drop_replies", "max_drops_in_row", "delay_ms",        "duplicates",
    "stale_reply",   "noise",        "miss_probes",      "refuse_password", "silent_firmware",
    "silent_after_blocks"};
// make_noise compares these names again, so one added here alone would load but yield no noise.
// The first four apply to frames on UDP 68, the other five to messages on UDP 546.
const std::set<std::string> NOISE_KINDS = {"wrong_magic",   "short_frame",  "long_frame",
                                           "wrong_command", "wrong_type",   "three_bytes",
                                           "no_client_id",  "not_ethernet", "not_link_layer"};

// A type of its own, so that load_population can tell it from the JSON library's exceptions, whose
// messages still need the path put in front.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Refuses unknown keys, so that a misspelled one, such as "delay" for "delay_ms", is reported
// instead of quietly leaving the default in force. It runs before the helpers and also makes sure
// that they get an object.
void check_keys(const json &object, const std::set<std::string> &allowed, const std::string &where)
{
    if (!object.is_object())
        throw Failure(where + ": an object is expected");
    for (const auto &item : object.items())
        if (allowed.count(item.key()) == 0)
            throw Failure(where + ": unknown key \"" + item.key() + "\"");
}

// An absent key gives the fallback, which is not held against the limits. A key that is present
// must hold an integer from low to high, both included; null and 2.0 are refused.
long long integer(const json &object, const char *key, long long fallback, long long low,
                  long long high, const std::string &where)
{
    if (!object.contains(key))
        return fallback;
    const json &value = object.at(key);
    if (!value.is_number_integer())
        throw Failure(where + ": \"" + key + "\" must be an integer");
    long long number = value.get<long long>();
    if (number < low || number > high)
        throw Failure(where + ": \"" + key + "\" must be from " + std::to_string(low) + " to " +
                      std::to_string(high));
    return number;
}

double share(const json &object, const char *key, double fallback, const std::string &where)
{
    if (!object.contains(key))
        return fallback;
    const json &value = object.at(key);
    if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 1)
        throw Failure(where + ": \"" + key + "\" must be a number from 0 to 1");
    return value.get<double>();
}

bool flag(const json &object, const char *key, bool fallback, const std::string &where)
{
    if (!object.contains(key))
        return fallback;
    if (!object.at(key).is_boolean())
        throw Failure(where + ": \"" + key + "\" must be true or false");
    return object.at(key).get<bool>();
}

std::string text(const json &object, const char *key, const std::string &fallback,
                 const std::string &where)
{
    if (!object.contains(key))
        return fallback;
    if (!object.at(key).is_string())
        throw Failure(where + ": \"" + key + "\" must be a string");
    return object.at(key).get<std::string>();
}

// The first number of the dotted form lands in byte 0: inet_pton stores network order, so the copy
// needs no swap. An absent key gives four zero bytes.
Address address(const json &object, const char *key, const std::string &where)
{
    Address result{};
    std::string dotted = text(object, key, "0.0.0.0", where);
    in_addr parsed{};
    if (inet_pton(AF_INET, dotted.c_str(), &parsed) != 1)
        throw Failure(where + ": \"" + key + "\" is not a dotted IPv4 address");
    std::memcpy(result.data(), &parsed.s_addr, 4);
    return result;
}

Mac mac_from(const std::string &textual, const std::string &where)
{
    Mac mac{};
    unsigned parts[6];
    char separators[5];
    char tail = 0;
    int got = std::sscanf(textual.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x%c", &parts[0],
                          &separators[0], &parts[1], &separators[1], &parts[2], &separators[2],
                          &parts[3], &separators[3], &parts[4], &separators[4], &parts[5], &tail);
    // Eleven conversions are six numbers and five separators. Text after the last pair fills tail
    // and makes twelve; a text that breaks off earlier gives fewer. Both are refused.
    bool good = got == 11;
    // Entered only when all five separators were read. They must be the same character, so a mix
    // of hyphens and colons is refused.
    for (int i = 0; good && i < 5; ++i)
        good = separators[i] == separators[0] && (separators[i] == '-' || separators[i] == ':');
    if (!good)
        throw Failure(where + ": \"mac\" must read like 02-54-52-01-02-03");
    for (int i = 0; i < 6; ++i)
        mac[static_cast<size_t>(i)] = static_cast<uint8_t>(parts[i]);
    return mac;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The settings block as hex; a shorter block is padded with zero bytes.
void settings_from(const std::string &hex, Device *device, const std::string &where)
{
    // 79 bytes are 158 digits. The even count also lets the loop read hex[i + 1] without a check
    // of its own.
    if (hex.size() % 2 != 0 || hex.size() > 2 * SETTINGS_BLOCK_SIZE)
        throw Failure(where + ": \"settings\" must be at most 79 bytes as hex digits");
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = hex_digit(hex[i]);
        int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0)
            throw Failure(where + ": \"settings\" must be hex digits");
        device->settings[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
}

// "1.5.1" or "1.5.1b3" into major, minor, patch and beta.
void firmware_from(const std::string &version, Device *device, const std::string &where)
{
    unsigned part[4] = {0, 0, 0, 0};
    char tail = 0;
    // The beta form is tried first: "1.5.1b3" gives four conversions and is done, while "1.5.1"
    // gives three and goes to the second pattern. There tail catches leftovers: "1.5.1b" gives
    // four conversions instead of three and is refused.
    int got = std::sscanf(version.c_str(), "%u.%u.%ub%u%c", &part[0], &part[1], &part[2], &part[3],
                          &tail);
    if (got != 4) {
        part[3] = 0;
        got = std::sscanf(version.c_str(), "%u.%u.%u%c", &part[0], &part[1], &part[2], &tail);
        if (got != 3)
            throw Failure(where + ": \"firmware\" must read like 1.5.1 or 1.5.1b3");
    }
    for (int i = 0; i < 4; ++i) {
        if (part[i] > 255)
            throw Failure(where + ": each number of \"firmware\" must be at most 255");
        device->firmware[static_cast<size_t>(i)] = static_cast<uint8_t>(part[i]);
    }
}

Faults faults_from(const json &object, const std::string &where)
{
    check_keys(object, FAULT_KEYS, where);
    Faults faults;
    faults.drop_requests = share(object, "drop_requests", 0, where);
    faults.drop_replies = share(object, "drop_replies", 0, where);
    faults.max_drops_in_row =
        static_cast<int>(integer(object, "max_drops_in_row", 0, 0, 1000000, where));
    faults.delay_ms = static_cast<int>(integer(object, "delay_ms", 0, 0, 3600000, where));
    faults.duplicates = static_cast<int>(integer(object, "duplicates", 0, 0, 100, where));
    faults.stale_reply = flag(object, "stale_reply", false, where);
    faults.refuse_password = flag(object, "refuse_password", false, where);
    faults.silent_firmware = flag(object, "silent_firmware", false, where);
    faults.silent_after_blocks =
        static_cast<int>(integer(object, "silent_after_blocks", 0, 0, 1000000, where));
    if (object.contains("noise")) {
        const json &noise = object.at("noise");
        if (!noise.is_array())
            throw Failure(where + ": \"noise\" must be a list of names");
        for (const json &kind : noise) {
            if (!kind.is_string() || NOISE_KINDS.count(kind.get<std::string>()) == 0)
                throw Failure(where + ": unknown noise " + kind.dump());
            faults.noise.push_back(kind.get<std::string>());
        }
    }
    if (object.contains("miss_probes")) {
        const json &probes = object.at("miss_probes");
        if (!probes.is_array())
            throw Failure(where + ": \"miss_probes\" must be a list of probe numbers");
        for (const json &probe : probes) {
            if (!probe.is_number_integer() || probe.get<long long>() < 1)
                throw Failure(where + ": probe numbers in \"miss_probes\" start at 1");
            faults.miss_probes.push_back(probe.get<int>());
        }
    }
    return faults;
}

// The order matters: the generation decides about the frame version, and both decide the limits of
// the numbers and the keys allowed. The first problem throws, so a returned device is complete.
Device device_from(const json &object, const json &global_faults, const std::string &where)
{
    check_keys(object, DEVICE_KEYS, where);
    Device device;
    device.generation = static_cast<int>(integer(object, "generation", 1, 1, 2, where));
    bool first = device.generation == 1;
    // Frame versions beyond 3 are played in the layout of version 3: a
    // device of a layout the tool does not know.
    device.frame_version =
        first ? static_cast<int>(integer(object, "frame_version", 2, 1, 255, where)) : 0;
    if (!first && object.contains("frame_version"))
        throw Failure(where + ": \"frame_version\" belongs to first-generation devices");
    // Frame versions 1 and 2 carry model and serial in 16 bits, hence 65535. Version 3 writes the
    // model as three digits, hence 999, and the serial in 32 bits. Model 1200 therefore loads with
    // version 2 but not with version 3.
    bool short_numbers = first && device.frame_version < 3;
    long long model_limit = short_numbers ? 65535 : 999;
    long long serial_limit = short_numbers ? 65535 : 4294967295LL;
    device.model = static_cast<unsigned>(integer(object, "model", 615, 0, model_limit, where));
    device.serial = static_cast<uint32_t>(integer(object, "serial", 1, 0, serial_limit, where));
    std::string firmware = text(object, "firmware", "1.0.0", where);
    // Only the frames carry the version as four bytes; a second-generation device sends the text
    // as it stands, so its form is not checked.
    if (first)
        firmware_from(firmware, &device, where);
    device.firmware_text = firmware;

    if (!object.contains("mac"))
        throw Failure(where + ": \"mac\" is missing");
    device.mac = mac_from(text(object, "mac", "", where), where);
    device.name = text(object, "name", "", where);
    device.password = text(object, "password", "", where);
    // The frame's name field holds 16 bytes, and put_text would cut a longer name. The size counts
    // bytes, so a non-ASCII letter in UTF-8 takes two or more.
    if (first && device.name.size() > 16)
        throw Failure(where + ": a first-generation name has at most 16 bytes");
    if (first && device.password.size() > 8)
        throw Failure(where + ": a first-generation password has at most 8 bytes");
    if (device.password.find('\0') != std::string::npos)
        throw Failure(where + ": \"password\" must not hold a zero byte");

    device.address_mode = static_cast<int>(integer(object, "address_mode", 0, 0, 255, where));
    device.ethernet_mode = static_cast<int>(integer(object, "ethernet_mode", 0, 0, 255, where));
    device.ip = address(object, "ip", where);
    device.mask = address(object, "mask", where);
    device.gateway = address(object, "gateway", where);
    device.restrict_ip = address(object, "restrict_ip", where);
    settings_from(text(object, "settings", "", where), &device, where);

    const char *second_only[] = {"manufacturer", "model_name", "serial_text", "client_id"};
    for (const char *key : second_only)
        if (first && object.contains(key))
            throw Failure(where + ": \"" + key + "\" belongs to second-generation devices");
    // Texts that the file leaves out are derived from the numbers: model 615 gives "TR-615",
    // serial 1 gives "1".
    char number[32];
    std::snprintf(number, sizeof number, "TR-%3u", device.model);
    device.model_name = text(object, "model_name", number, where);
    std::snprintf(number, sizeof number, "%u", device.serial);
    device.serial_text = text(object, "serial_text", number, where);
    device.manufacturer = text(object, "manufacturer", "VELTRONIK", where);
    std::string client_id = text(object, "client_id", "first", where);
    if (client_id != "first" && client_id != "last")
        throw Failure(where + ": \"client_id\" must be \"first\" or \"last\"");
    device.client_id_last = client_id == "last";

    // A device's own faults override the population's key by key.
    json faults = global_faults;
    if (object.contains("faults")) {
        check_keys(object.at("faults"), FAULT_KEYS, where + " faults");
        // With delay_ms 50 and duplicates 2 for the population, a device that sets delay_ms to 0
        // answers without delay but keeps the two duplicates. A list such as noise is replaced
        // whole, not extended.
        for (const auto &item : object.at("faults").items())
            faults[item.key()] = item.value();
    }
    device.faults = faults_from(faults, where + " faults");
    return device;
}

}  // namespace

std::string mac_text(const Mac &mac)
{
    char buffer[18];
    std::snprintf(buffer, sizeof buffer, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return buffer;
}

// Fills the population while it reads, so after a failure it may already hold the seed and the
// devices before the bad one: use it only when the result is true. Devices are appended, not
// replaced.
bool load_population(const std::string &path, Population *population, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    try {
        json top = json::parse(in);
        check_keys(top, TOP_KEYS, path);
        population->seed = static_cast<uint32_t>(integer(top, "seed", 1, 0, 4294967295LL, path));
        json global_faults = json::object();
        if (top.contains("faults")) {
            global_faults = top.at("faults");
            faults_from(global_faults, path + ": faults");  // checked once here
        }
        if (!top.contains("devices") || !top.at("devices").is_array())
            throw Failure(path + ": \"devices\" must be a list");
        // The generations answer on different ports, so one MAC may appear once in each; only a
        // repeat of the same pair is refused.
        std::set<std::pair<int, Mac>> seen;
        size_t index = 0;
        for (const json &entry : top.at("devices")) {
            std::string where = path + ": device " + std::to_string(index++);
            Device device = device_from(entry, global_faults, where);
            if (!seen.insert({device.generation, device.mac}).second)
                throw Failure(where + ": MAC " + mac_text(device.mac) +
                              " is already used by a device of the same generation");
            population->devices.push_back(std::move(device));
        }
    } catch (const json::exception &e) {
        *error = path + ": " + e.what();
        return false;
    } catch (const Failure &e) {
        *error = e.what();
        return false;
    }
    return true;
}

}  // namespace devsim
