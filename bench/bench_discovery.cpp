// A default search (4 rounds of 500 ms) in a large segment: every simulated
// device answers each probe at once, and the caller spends about 1 ms on
// each new device, as the device list does, while the replies queue up in
// the socket's receive buffer. Run inside a private network (./build.sh bench).
#include <dirent.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/transport.h"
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
bool measure(unsigned count, bool stock_limit)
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
    std::printf("%8u %8u %10lld %10d %12ld %14zu  %s\n", count, found,
                static_cast<long long>(took.count()), buffer, drops, replies, rounds.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main()
{
    std::printf("Default search, 4 rounds of 500 ms, ~1 ms per new device in the callback;\n"
                "half the devices first generation (frame version 2), half second.\n\n");
    const char *header = "%8s %8s %10s %10s %12s %14s  %s\n";
    for (bool stock_limit : {false, true}) {
        std::printf(stock_limit
                        ? "\nThe same where net.core.rmem_max has its stock value (212992):\n"
                        : "As this host grants the receive buffer udp_open asks for:\n");
        std::printf(header, "devices", "found", "time ms", "rcvbuf", "buffer drops", "replies sent",
                    "new devices per round");
        for (unsigned count : {100u, 500u, 1000u, 2000u})
            if (!measure(count, stock_limit))
                return 1;
    }
    return 0;
}
