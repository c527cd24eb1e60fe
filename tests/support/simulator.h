// The device simulator (tools/devsim) for a test: it writes a population
// file, starts devsim inside the test's private network, waits until its
// ports are bound, stops it, and reads back its log and the firmware the
// devices received. See tools/devsim/README.md for the fields and faults.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using SimMac = std::array<uint8_t, 6>;
using SimAddress = std::array<uint8_t, 4>;

// One simulated device; the fields are those of the population file.
struct SimDevice {
    int generation = 1;     // 1 or 2
    int frame_version = 2;  // first generation only
    unsigned model = 615;
    uint32_t serial = 1;
    std::string firmware =
        "1.0.0";  // "1.5.1" or "1.5.1b3"; the text itself in the second generation
    std::string name;
    SimMac mac{};
    int address_mode = 0;
    SimAddress ip{};
    SimAddress mask{};
    SimAddress gateway{};
    SimAddress restrict_ip{};
    int ethernet_mode = 0;
    std::string password;
    std::array<uint8_t, 79> settings{};  // first generation only
    // Second generation: unset means "VELTRONIK", "TR-%3u" of model and "%u" of serial.
    std::optional<std::string> manufacturer;
    std::optional<std::string> model_name;
    std::optional<std::string> serial_text;
    bool client_id_last = false;  // second generation: client identifier as the last option
    nlohmann::json faults =
        nlohmann::json::object();  // overrides the population's faults key by key

    nlohmann::json to_json() const;
};

// 02-54-52 (a locally administered prefix) and three bytes of number: a distinct MAC for each number.
SimMac sim_mac(uint32_t number);
std::string sim_mac_text(const uint8_t *mac);  // "02-54-52-00-00-01"

// A first-generation device of the given frame version and a second-generation one.
SimDevice boot_device(int frame_version, unsigned model, uint32_t serial, const SimMac &mac);
SimDevice option_device(const SimMac &mac);

struct DeviceRecord;
// A fresh search of the given rounds (listening 150 ms each) through the
// tool's own discovery; the record of the device with this MAC, or nullptr
// and a test failure when it was not found.
DeviceRecord *search_for(const SimMac &mac, int rounds);

class Simulator {
public:
    Simulator();
    ~Simulator();  // stops devsim (a failure if it did not end cleanly) and removes its files
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    std::vector<SimDevice> devices;
    nlohmann::json faults = nlohmann::json::object();  // for every device
    uint32_t seed = 1;
    // A process whose network namespace devsim runs in (a segment of
    // LaptopNetwork); 0 runs it in the test's own.
    pid_t network_namespace = 0;
    // When nonzero, start() plays a population of this many devices of both
    // generations made by devsim --generate (with seed), instead of devices
    // and faults; population() reads it back.
    unsigned generated = 0;
    // Without a log devsim spends nothing on events; log() and events() are then empty.
    bool logging = true;

    // Writes the population and starts devsim; returns once it is ready.
    ::testing::AssertionResult start();
    // SIGTERM and wait; returns the exit status (0 for a clean end, 128 + signal when killed).
    int stop();
    bool running() const { return pid_ > 0; }

    // The population file devsim plays (after start()).
    nlohmann::json population() const;
    // Every event logged so far. Whatever the simulator sent is already in it.
    std::vector<nlohmann::json> log() const;
    // The events of one kind ("recv", "reply", "settings", "block", ...), of one device when mac is
    // given.
    std::vector<nlohmann::json> events(const std::string &event,
                                       const uint8_t *mac = nullptr) const;
    // What a device wrote at the end of an upload: suffix ".image" or ".raw"; empty when nothing.
    std::vector<uint8_t> output(const uint8_t *mac, const std::string &suffix) const;
    bool has_output(const uint8_t *mac, const std::string &suffix) const;

    const std::string &directory() const { return directory_; }
    std::string population_path() const { return directory_ + "/population.json"; }
    std::string log_path() const { return directory_ + "/log.jsonl"; }
    std::string output_directory() const { return directory_ + "/out"; }
    std::string error_output() const;  // what devsim wrote to stderr

private:
    // Writes the population file with devsim --generate.
    ::testing::AssertionResult generate_population() const;

    std::string directory_;
    pid_t pid_ = -1;
    int ready_fd_ = -1;
};
