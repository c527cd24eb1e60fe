// A default search (4 rounds of 500 ms) in a large segment: every simulated
// device answers each probe at once, and the caller spends about 1 ms on
// each new device, as the device list does, while the replies queue up in
// the socket's receive buffer. Run inside a private network (./build.sh bench).
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/transport.h"
#include "support/hostile_responder.h"
#include "support/private_network.h"
#include "support/simulator.h"

namespace {

struct Tally {
    uint32_t first_probe = 0;
    std::map<uint32_t, unsigned> by_round;  // round (from 1) to new devices
};

// About what the device list spends on showing one row.
int show_device(void *context, DeviceRecord *)
{
    auto *tally = static_cast<Tally *>(context);
    ++tally->by_round[transaction_counter - tally->first_probe + 1];
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < until) {
    }
    return 0;
}

// Datagrams this network namespace dropped for want of receive buffer space.
long receive_buffer_errors()
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names;
    std::string values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp:", 0) != 0)
            continue;
        std::istringstream name_fields(names);
        std::istringstream value_fields(values);
        std::string name;
        std::string value;
        while (name_fields >> name && value_fields >> value)
            if (name == "RcvbufErrors")
                return std::stol(value);
    }
    return -1;
}

// Makes the tool's socket (the one datagram socket of this process) behave
// as on a host where net.core.rmem_max has its stock value, 212992, which
// caps what udp_open asks for; the kernel doubles the figure.
bool cap_receive_buffer()
{
    DIR *descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return false;
    bool capped = false;
    for (dirent *entry; (entry = readdir(descriptors)) != nullptr;) {
        int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t length = sizeof type;
        if (fd > 2 && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
            type == SOCK_DGRAM) {
            int stock = 212992;
            capped = setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &stock, sizeof stock) == 0;
        }
    }
    closedir(descriptors);
    return capped;
}

// One default search against count devices; prints a line of figures.
bool measure(unsigned count, bool stock_limit, unsigned *found_out = nullptr)
{
    Simulator sim;
    for (unsigned i = 0; i < count; ++i) {
        SimDevice device =
            i % 2 == 0 ? boot_device(2, 615, i + 1, sim_mac(i + 1)) : option_device(sim_mac(i + 1));
        device.name = "Urzadzenie " + std::to_string(i + 1);
        device.ip = {10, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                     static_cast<uint8_t>(i)};
        sim.devices.push_back(device);
    }
    ::testing::AssertionResult started = sim.start();
    if (!started) {
        std::fprintf(stderr, "devsim: %s\n", started.message());
        return false;
    }
    int code = udp_open(nullptr);
    if (code != ERROR_SUCCESS || (stock_limit && !cap_receive_buffer())) {
        std::fprintf(stderr, "udp_open: %d\n", code);
        return false;
    }
    int buffer = udp_receive_buffer_size();
    long drops_before = receive_buffer_errors();
    Tally tally;
    tally.first_probe = transaction_counter + 1;
    auto started_at = std::chrono::steady_clock::now();
    code = device_discover(nullptr, 0, 0, 0, 0, show_device, &tally);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_at);
    long drops = receive_buffer_errors() - drops_before;
    unsigned long socket_drops = 0;
    const bool socket_counts = udp_kernel_dropped(&socket_drops);
    unsigned found = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        ++found;
    udp_close();
    size_t replies = sim.events("reply").size();
    int status = sim.stop();
    if (code != ERROR_SUCCESS || status != 0) {
        std::fprintf(stderr, "device_discover: %d, devsim status %d\n", code, status);
        return false;
    }
    std::string rounds;
    for (unsigned round = 1; round <= 4; ++round)
        rounds += (round > 1 ? " / " : "") + std::to_string(tally.by_round[round]);
    std::printf("%8u %8u %10lld %10d %12ld %12s %14zu  %s\n", count, found,
                static_cast<long long>(took.count()), buffer, drops,
                socket_counts ? std::to_string(socket_drops).c_str() : "-", replies,
                rounds.c_str());
    std::fflush(stdout);
    if (found_out != nullptr)
        *found_out = found;
    return true;
}

// A process of its own that answers every second-generation probe with
// `per_probe` forged discovery replies, each with a random MAC. Returns its
// pid once its ports are bound, or -1.
pid_t start_flood(unsigned per_probe)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        close(ready[1]);
        char bound = 0;
        const bool ok = read(ready[0], &bound, 1) == 1 && bound == 1;
        close(ready[0]);
        return pid > 0 && ok ? pid : -1;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    std::mt19937 generator(1);
    HostileResponder flood([&](const PeerRequest &request, size_t) {
        std::vector<HostileDatagram> replies;
        if (request.port != 546 || request.bytes.empty() || request.bytes[0] != 200)
            return replies;
        replies.reserve(per_probe);
        for (unsigned i = 0; i < per_probe; ++i) {
            const uint32_t number = generator();
            const uint8_t mac[6] = {0x0A, 0x66, static_cast<uint8_t>(number >> 24),
                                    static_cast<uint8_t>(number >> 16),
                                    static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
            replies.push_back({546, forged_discovery_reply(request.bytes, mac)});
        }
        return replies;
    });
    const char bound = 1;
    (void)!write(ready[1], &bound, 1);
    flood.serve();  // until killed
    _exit(0);
}

// A default search among count real devices while a flood answers every
// probe with forged replies; prints a line of figures.
bool measure_flood(unsigned count, unsigned per_probe)
{
    Simulator sim;
    for (unsigned i = 0; i < count; ++i)
        sim.devices.push_back(i % 2 == 0 ? boot_device(2, 615, i + 1, sim_mac(i + 1))
                                         : option_device(sim_mac(i + 1)));
    ::testing::AssertionResult started = sim.start();
    if (!started) {
        std::fprintf(stderr, "devsim: %s\n", started.message());
        return false;
    }
    const pid_t flood = start_flood(per_probe);
    if (flood < 0 || udp_open(nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "flood or udp_open failed\n");
        return false;
    }
    long drops_before = receive_buffer_errors();
    auto started_at = std::chrono::steady_clock::now();
    int code = device_discover(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_at);
    long drops = receive_buffer_errors() - drops_before;
    unsigned listed = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        ++listed;
    unsigned real = 0;
    for (const SimDevice &device : sim.devices)
        real += device_list_find(device.mac.data()) != nullptr ? 1 : 0;
    const unsigned long left_out = device_list_dropped();
    udp_close();
    kill(flood, SIGKILL);
    waitpid(flood, nullptr, 0);
    if (code != ERROR_SUCCESS || sim.stop() != 0) {
        std::fprintf(stderr, "device_discover: %d\n", code);
        return false;
    }
    // The search's own budget is its 4 rounds of 500 ms; the overrun is what
    // the flood added to it.
    const long long budget = DISCOVERY_DEFAULT_ROUNDS * DISCOVERY_DEFAULT_LISTEN_MS;
    std::printf("%8u %12u %10u %10u %10lu %10lld %10lld %12ld\n", count, per_probe * 4, real,
                listed, left_out, static_cast<long long>(took.count()),
                static_cast<long long>(took.count()) - budget, drops);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main()
{
    require_private_network();
    std::printf("Default search, 4 rounds of 500 ms, ~1 ms per new device in the callback;\n"
                "half the devices first generation (frame version 2), half second.\n\n");
    const char *header = "%8s %8s %10s %10s %12s %12s %14s  %s\n";
    unsigned found_at_stock = 0;
    for (bool stock_limit : {false, true}) {
        std::printf(stock_limit
                        ? "\nThe same where net.core.rmem_max has its stock value (212992):\n"
                        : "As this host grants the receive buffer udp_open asks for:\n");
        std::printf(header, "devices", "found", "time ms", "rcvbuf", "buffer drops",
                    "socket drops", "replies sent", "new devices per round");
        for (unsigned count : {100u, 500u, 1000u, 2000u})
            if (!measure(count, stock_limit, stock_limit ? &found_at_stock : nullptr))
                return 1;
    }
    std::printf("\nWith the stock limit a default search found %u of 2000 devices "
                "(~1 ms per new device in the callback).\n",
                found_at_stock);
    std::printf("\nUnder a flood: every second-generation probe is also answered with forged\n"
                "replies carrying random MACs (a process of its own); no callback, so the\n"
                "time is the search's own. Overrun: the time beyond the 2000 ms budget; left\n"
                "out: replies of new MACs dropped once the list held 65536 records:\n");
    std::printf("%8s %12s %10s %10s %10s %10s %10s %12s\n", "devices", "forged sent",
                "real found", "listed", "left out", "time ms", "overrun", "buffer drops");
    for (unsigned per_probe : {4125u, 16500u, 66000u})
        if (!measure_flood(100, per_probe))
            return 1;
    return 0;
}
