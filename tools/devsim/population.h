// The simulated devices as read from a population file, with the faults
// each one plays and the state it changes while the simulator runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

using Mac = std::array<uint8_t, 6>;
using Address = std::array<uint8_t, 4>;

constexpr int SETTINGS_BLOCK_SIZE = 79;
constexpr int IMAGE_SIZE = 61440;

struct Faults {
    double drop_requests = 0;        // share of requests the device never sees
    double drop_replies = 0;         // share of genuine replies that are lost
    int max_drops_in_row = 0;        // cap on drops in a row of either kind; 0 means none
    int delay_ms = 0;                // every datagram of a reply goes out this much later
    int duplicates = 0;              // extra copies sent after each genuine reply
    bool stale_reply = false;        // also send the reply with the previous request's id, first
    std::vector<std::string> noise;  // malformed near-copies sent before each reply
    std::vector<int> miss_probes;    // discovery probes (1 = the first) left unanswered
    bool refuse_password = false;    // settings and firmware requests are refused
    bool silent_firmware = false;    // firmware blocks are ignored
    int silent_after_blocks = 0;     // firmware blocks answered before it falls silent; 0: never
};

// One raw-path upload in progress or finished.
struct RawUpload {
    uint32_t total = 0;
    std::vector<uint8_t> data;
    std::vector<bool> covered;
    unsigned blocks = 0;
};

struct SeenId {
    bool seen = false;
    std::array<uint8_t, 4> bytes{};
};

struct Device {
    int generation = 1;     // 1: frame on UDP 68, 2: option message on UDP 546
    int frame_version = 2;  // first generation: 1, 2 or 3
    unsigned model = 0;
    uint32_t serial = 0;
    std::array<uint8_t, 4> firmware{};  // major, minor, patch, beta (first generation)
    std::string firmware_text;          // second generation
    std::string manufacturer;
    std::string model_name;
    std::string serial_text;
    std::string name;
    Mac mac{};
    int address_mode = 0;
    Address ip{};
    Address mask{};
    Address gateway{};
    Address restrict_ip{};
    int ethernet_mode = 0;
    std::string password;
    std::array<uint8_t, SETTINGS_BLOCK_SIZE> settings{};
    bool client_id_last = false;  // second generation: client identifier after the other options
    Faults faults;

    // What the run has done to the device.
    int probes_seen = 0;
    int drops_in_row = 0;
    // The id of the last request seen on UDP 68 ([0], 4 bytes) and on 546 ([1], 3 bytes).
    std::array<SeenId, 2> previous_xid{};
    std::vector<uint8_t> image = std::vector<uint8_t>(IMAGE_SIZE, 0xFF);
    std::vector<bool> image_blocks = std::vector<bool>(IMAGE_SIZE / 128, false);
    bool image_closed = false;  // the closing block came: the next block starts a new image
    RawUpload raw;
    bool raw_closed = false;  // the end marker came: the next block starts a new file
    int firmware_answered = 0;  // firmware blocks answered since devsim started
};

struct Population {
    uint32_t seed = 1;
    std::vector<Device> devices;
};

// Reads and checks a population file; on failure returns false with a message.
bool load_population(const std::string &path, Population *population, std::string *error);

std::string mac_text(const Mac &mac);

}  // namespace devsim
