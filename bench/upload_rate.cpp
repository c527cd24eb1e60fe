// The communication layer's firmware upload rate on this system, for the
// figure of the Windows build under wine next to the native one:
//   upload_rate MAC FILE ROUNDS
// searches the device, loads the raw FILE into it ROUNDS times and prints
// the best rate in exchanges (blocks) per second. ./build.sh bench runs the
// Linux and the Windows build against the same simulated device in one
// private network (tests/windows/segments) and prints the ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/transport.h"

// Ends the process outside a private network made by tools/testnet (the
// test support of this system: tests/support or tests/windows).
void require_private_network();

int main(int argc, char **argv)
{
    require_private_network();
    if (argc != 4) {
        std::fprintf(stderr, "usage: upload_rate MAC FILE ROUNDS\n");
        return 2;
    }
    uint8_t mac[6];
    if (std::sscanf(argv[1], "%hhx-%hhx-%hhx-%hhx-%hhx-%hhx", &mac[0], &mac[1], &mac[2], &mac[3],
                    &mac[4], &mac[5]) != 6) {
        std::fprintf(stderr, "not a MAC address: %s\n", argv[1]);
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
    const long long size = file ? static_cast<long long>(file.tellg()) : 0;
    const long long exchanges = size / FIRMWARE_RAW_BLOCK + 1;  // the blocks and the closing one
    const int rounds = std::atoi(argv[3]);
    int code = udp_open(nullptr);
    if (code == ERROR_SUCCESS)
        code = device_discover(nullptr, 3, 300, 0, 0, nullptr, nullptr);
    const DeviceRecord *record = device_list_find(mac);
    if (code != ERROR_SUCCESS || record == nullptr || size <= 0) {
        std::fprintf(stderr, "no device %s or no file (code %d)\n", argv[1], code);
        return 1;
    }
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        code = firmware_load(record, argv[2], nullptr, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (code != ERROR_SUCCESS) {
            std::fprintf(stderr, "upload failed with code %d\n", code);
            return 1;
        }
        if (exchanges / took.count() > best)
            best = static_cast<double>(exchanges) / took.count();
    }
    std::printf("%.0f\n", best);
    udp_close();
    return 0;
}
