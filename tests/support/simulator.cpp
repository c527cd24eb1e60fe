/*
 * Runs devsim as a child process for a test and reads back the files it leaves. start() puts a
 * population file into a temporary directory, forks, and waits on a pipe for the child's ready
 * line; stop() signals the child and reaps it. The process id and the pipe's read end are set and
 * cleared together, so each successful start() needs a stop() before the next. The log and output
 * readers go to the disk on every call, so they work while devsim runs and after it has ended,
 * until the destructor removes the directory.
 */
#include "support/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "comm/discovery.h"
#include "comm/transport.h"
#include "support/paths.h"

using nlohmann::json;

namespace {

constexpr int READY_TIMEOUT_MS = 20000;  // devsim under the sanitizers on a busy machine
// Once this has passed after SIGTERM, stop() turns to SIGKILL.
constexpr int STOP_TIMEOUT_MS = 10000;

std::string dotted(const SimAddress &address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

std::string hex(const uint8_t *bytes, size_t count)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

// A file that cannot be opened reads as empty text, which is why log() returns no events when
// there is no log file.
std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

json SimDevice::to_json() const
{
    json device = {{"generation", generation},
                   {"model", model},
                   {"serial", serial},
                   {"firmware", firmware},
                   {"name", name},
                   {"mac", sim_mac_text(mac.data())},
                   {"address_mode", address_mode},
                   {"ip", dotted(ip)},
                   {"mask", dotted(mask)},
                   {"gateway", dotted(gateway)},
                   {"restrict_ip", dotted(restrict_ip)},
                   {"ethernet_mode", ethernet_mode},
                   {"password", password},
                   {"faults", faults}};
    // The 79 settings bytes become 158 hex digits. The optional texts of the other branch are
    // written only when set, so that devsim falls back to its own defaults for a missing key.
    if (generation == 1) {
        device["frame_version"] = frame_version;
        device["settings"] = hex(settings.data(), settings.size());
    } else {
        if (manufacturer)
            device["manufacturer"] = *manufacturer;
        if (model_name)
            device["model_name"] = *model_name;
        if (serial_text)
            device["serial_text"] = *serial_text;
        device["client_id"] = client_id_last ? "last" : "first";
    }
    return device;
}

// Do not keep a record pointer from an earlier search across this call, since the device list is
// freed first. Both checks are non-fatal, so the caller must still test the result for nullptr.
DeviceRecord *search_for(const SimMac &mac, int rounds)
{
    device_list_free();
    EXPECT_EQ(device_discover(nullptr, rounds, 150, 0, 0, nullptr, nullptr), ERROR_SUCCESS);
    DeviceRecord *record = device_list_find(mac.data());
    if (record == nullptr)
        ADD_FAILURE() << "not found: " << sim_mac_text(mac.data());
    return record;
}

// Only the low 24 bits of number count: 0x010203 ends in 01-02-03, and 0x1000001 gives the same
// MAC as 1.
SimMac sim_mac(uint32_t number)
{
    return {0x02,
            0x54,
            0x52,
            static_cast<uint8_t>(number >> 16),
            static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number)};
}

std::string sim_mac_text(const uint8_t *mac)
{
    // Six pairs of digits and five dashes make 17 characters, plus the terminator. events() and
    // output() match this exact text, upper case included, against the log and the file names.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

SimDevice boot_device(int frame_version, unsigned model, uint32_t serial, const SimMac &mac)
{
    SimDevice device;
    device.generation = 1;
    device.frame_version = frame_version;
    device.model = model;
    device.serial = serial;
    device.mac = mac;
    return device;
}

// Model and serial keep the defaults of SimDevice, so two of these differ only by MAC unless the
// test sets more.
SimDevice option_device(const SimMac &mac)
{
    SimDevice device;
    device.generation = 2;
    device.mac = mac;
    return device;
}

Simulator::Simulator()
{
    // mkdtemp() fills in the X's in place, so this must be a writable array. When it fails,
    // directory_ stays empty and start() reports it.
    char pattern[] = "/tmp/trnetcfg-devsim-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        directory_ = pattern;
        std::filesystem::create_directory(output_directory());
    }
}

Simulator::~Simulator()
{
    if (running()) {
        // stderr.txt lies in the directory removed below, so a failure has to be reported before
        // the cleanup.
        int status = stop();
        if (status != 0)
            ADD_FAILURE() << "devsim ended with status " << status << ": " << error_output();
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(directory_, ignored);
    }
}

::testing::AssertionResult Simulator::start()
{
    if (directory_.empty())
        return ::testing::AssertionFailure() << "no temporary directory for devsim";
    if (devsim_path().empty())
        return ::testing::AssertionFailure() << "devsim was not built";
    if (running())
        return ::testing::AssertionFailure() << "devsim is already running";

    if (generated > 0) {
        ::testing::AssertionResult made = generate_population();
        if (!made)
            return made;
    } else {
        json population = {{"seed", seed}, {"faults", faults}, {"devices", json::array()}};
        for (const SimDevice &device : devices)
            population["devices"].push_back(device.to_json());
        // The stream closes at the end of this branch, so the file is complete before devsim
        // starts reading it.
        std::ofstream out(population_path());
        out << population.dump(1);
        if (!out)
            return ::testing::AssertionFailure() << "cannot write " << population_path();
    }

    int ready[2];
    // Close-on-exec drops both original ends in devsim; only the copy that dup2() puts on its
    // stdout survives the exec.
    if (pipe2(ready, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    std::string program = devsim_path();
    std::string log = log_path();
    std::string outdir = output_directory();
    std::string population_file = population_path();
    std::string errors = directory_ + "/stderr.txt";
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    }
    const std::string namespace_path =
        network_namespace > 0 ? "/proc/" + std::to_string(network_namespace) + "/ns/net" : "";
    if (pid == 0) {
        int error_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!namespace_path.empty()) {
            // setns() moves only the child, and before the exec, so devsim opens its sockets in
            // the segment while the test stays in its own namespace.
            int namespace_fd = open(namespace_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (namespace_fd < 0 || setns(namespace_fd, CLONE_NEWNET) != 0)
                _exit(126);
        }
        dup2(ready[1], STDOUT_FILENO);
        if (error_fd >= 0)
            dup2(error_fd, STDERR_FILENO);
        if (logging)
            execl(program.c_str(), program.c_str(), "--log", log.c_str(), "--outdir",
                  outdir.c_str(), population_file.c_str(), static_cast<char *>(nullptr));
        else
            execl(program.c_str(), program.c_str(), "--outdir", outdir.c_str(),
                  population_file.c_str(), static_cast<char *>(nullptr));
        // _exit() skips the exit handlers and stdio buffers inherited from the test. Status 127
        // means the exec failed, 126 that the namespace could not be entered; start() shows either
        // in its failure message.
        _exit(127);
    }
    // While the parent held a write end, read() could not report the end of the pipe if devsim
    // died early.
    close(ready[1]);
    // Set before the wait, because the failure path below relies on stop() to reap the child and
    // close the pipe.
    pid_ = pid;
    ready_fd_ = ready[0];

    // Wait for the line "ready"; the end of the pipe means devsim gave up.
    std::string said;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(READY_TIMEOUT_MS);
    // The text is gathered over all reads, as one read may bring "rea" and the next "dy\n". The
    // deadline covers the whole wait, not each poll.
    while (said.find("ready\n") == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{ready_fd_, POLLIN, 0};
        int waited = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
        if (waited < 0 && errno == EINTR)
            continue;
        char buffer[64];
        ssize_t got = waited > 0 ? read(ready_fd_, buffer, sizeof buffer) : 0;
        // Reached on a timeout (waited is 0), at the end of the pipe, and on a poll or read error.
        if (got <= 0) {
            int status = stop();
            return ::testing::AssertionFailure()
                   << (waited == 0 ? "devsim did not get ready"
                                   : "devsim ended before it was ready")
                   << " (status " << status << "): " << error_output();
        }
        said.append(buffer, static_cast<size_t>(got));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Simulator::generate_population() const
{
    const std::string program = devsim_path();
    const std::string count = std::to_string(generated);
    const std::string seed_text = std::to_string(seed);
    const std::string file = population_path();
    const std::string errors = directory_ + "/stderr.txt";
    pid_t pid = fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (pid == 0) {
        // With --generate devsim prints the population on stdout, so stdout becomes the population
        // file. start() later truncates stderr.txt again for the real run.
        int out_fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int error_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || error_fd < 0)
            _exit(126);
        dup2(out_fd, STDOUT_FILENO);
        dup2(error_fd, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "--generate", count.c_str(), "--seed",
              seed_text.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "devsim --generate " << generated << " failed: "
                                             << error_output();
    return ::testing::AssertionSuccess();
}

// json::parse() throws on empty text, so this needs a start() that has written the file.
json Simulator::population() const { return json::parse(read_text(population_path())); }

// Returns -1 when nothing runs. Otherwise it checks every 5 ms for the exit and kills after the
// timeout: a devsim that ignores SIGTERM yields 128 + 9 = 137.
int Simulator::stop()
{
    if (!running())
        return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_TIMEOUT_MS);
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Zero means the child is still alive. SIGKILL cannot be caught, so the wait may now block.
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // This makes running() false, so the destructor does not stop it twice and start() may be
    // called again.
    pid_ = -1;
    close(ready_fd_);
    ready_fd_ = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::vector<json> Simulator::log() const
{
    // A line still being written has no newline yet; it is left for the next read.
    std::vector<json> events;
    std::string text = read_text(log_path());
    size_t start = 0;
    // Each complete line must be one JSON value, or parse() throws. With two full lines and half a
    // third, two events come back.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        events.push_back(json::parse(text.begin() + static_cast<long>(start),
                                     text.begin() + static_cast<long>(end)));
    return events;
}

std::vector<json> Simulator::events(const std::string &event, const uint8_t *mac) const
{
    std::vector<json> chosen;
    std::string wanted_mac = mac != nullptr ? sim_mac_text(mac) : "";
    // An entry without a "mac" key compares as empty text, so it is left out when a device is
    // asked for. The entries belong to the temporary that log() returned, so they can be moved
    // out.
    for (json &entry : log())
        if (entry.value("event", "") == event &&
            (mac == nullptr || entry.value("mac", "") == wanted_mac))
            chosen.push_back(std::move(entry));
    return chosen;
}

// A missing file and an empty one both give an empty vector; has_output() tells them apart.
std::vector<uint8_t> Simulator::output(const uint8_t *mac, const std::string &suffix) const
{
    std::string content = read_text(output_directory() + "/" + sim_mac_text(mac) + suffix);
    return std::vector<uint8_t>(content.begin(), content.end());
}

bool Simulator::has_output(const uint8_t *mac, const std::string &suffix) const
{
    return std::filesystem::exists(output_directory() + "/" + sim_mac_text(mac) + suffix);
}

std::string Simulator::error_output() const { return read_text(directory_ + "/stderr.txt"); }
