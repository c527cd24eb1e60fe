// Firmware upload speed next to the floor of the same run: a bare lock-step
// UDP exchange of the same sizes between two plain sockets, over the same
// broadcast path inside the private network. The tool uploads twice: to the
// device simulator (a separate process that also logs every event), and to
// a bare responder thread that answers every block at once, which leaves
// only the tool's own cost per exchange. Runs of the tool and of the floor
// take turns, so that both meet the same load of the machine; each figure is
// the best of its runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 15;
constexpr int IMAGE_EXCHANGES = FIRMWARE_IMAGE_SIZE / FIRMWARE_IMAGE_BLOCK + 1;
constexpr int RAW_SIZE = 1 << 20;
constexpr int RAW_EXCHANGES = RAW_SIZE / FIRMWARE_RAW_BLOCK + 1;
// A full raw block message is 34 + 256 bytes; an acknowledgement carries
// the status and the client identifier.
constexpr int RAW_REQUEST_SIZE = 34 + FIRMWARE_RAW_BLOCK;
constexpr int ACK_SIZE = 24;

double rate(int exchanges, Clock::time_point start)
{
    return exchanges / std::chrono::duration<double>(Clock::now() - start).count();
}

int ignore_progress(void *, unsigned) { return 0; }

int ignore_device(void *, DeviceRecord *) { return 0; }

DeviceRecord *find_record(const SimMac &mac)
{
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        if (memcmp(record->mac, mac.data(), 6) == 0)
            return record;
    return nullptr;
}

int bind_any(int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        perror("bind");
        exit(1);
    }
    // The serving threads look at their stop flag this often.
    timeval tick{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    return fd;
}

// A socket on a port of its own that answers every datagram at once from a
// thread; answer turns the request in the buffer into the reply and returns
// its length.
class Responder {
public:
    using Answer = size_t (*)(uint8_t *buffer, size_t length);

    Responder(int port, Answer answer) : socket_(bind_any(port)), answer_(answer)
    {
        thread_ = std::thread([this] { serve(); });
    }
    ~Responder()
    {
        stopping_ = true;
        thread_.join();
        close(socket_);
    }
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;

private:
    void serve()
    {
        uint8_t buffer[2048];
        while (!stopping_) {
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t got = recvfrom(socket_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &from_length);
            if (got <= 0)
                continue;
            const size_t length = answer_(buffer, static_cast<size_t>(got));
            sendto(socket_, buffer, length, 0, reinterpret_cast<sockaddr *>(&from), from_length);
        }
    }

    int socket_;
    Answer answer_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The acknowledgement of an image block: the frame back with status 0.
size_t acknowledge_frame(uint8_t *buffer, size_t length)
{
    buffer[0] = 2;
    buffer[44] = 0;
    return length;
}

// The acknowledgement of a raw block: status 0, then the client identifier.
size_t acknowledge_message(uint8_t *buffer, size_t)
{
    const uint8_t status[6] = {0, 13, 0, 2, 0, 0};
    memmove(buffer + 10, buffer + 4, 14);
    memcpy(buffer + 4, status, sizeof status);
    buffer[0] = 204;
    return ACK_SIZE;
}

// A reply of a fixed size, whatever came.
template <int Size> size_t fixed_reply(uint8_t *, size_t) { return Size; }

// The floor: a plain socket sends request_size bytes to the broadcast
// address and waits for the reply, exchanges times in lock-step.
class Floor {
public:
    Floor(int port, int request_size, Responder::Answer answer)
        : responder_(port, answer), request_(static_cast<size_t>(request_size), 0xA5)
    {
        client_ = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(client_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        target_.sin_family = AF_INET;
        target_.sin_port = htons(static_cast<uint16_t>(port));
        target_.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    }
    ~Floor() { close(client_); }

    double run(int exchanges)
    {
        uint8_t reply[2048];
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < exchanges; ++i) {
            sendto(client_, request_.data(), request_.size(), 0,
                   reinterpret_cast<sockaddr *>(&target_), sizeof target_);
            recv(client_, reply, sizeof reply, 0);
        }
        return rate(exchanges, start);
    }

private:
    Responder responder_;
    std::vector<uint8_t> request_;
    int client_;
    sockaddr_in target_{};
};

double upload(const DeviceRecord *record, const std::string &path, int exchanges)
{
    const Clock::time_point start = Clock::now();
    const int code = firmware_load(record, path.c_str(), ignore_progress, nullptr);
    if (code != ERROR_SUCCESS) {
        fprintf(stderr, "upload of %s failed with %d\n", path.c_str(), code);
        exit(1);
    }
    return rate(exchanges, start);
}

struct Figures {
    double floor = 0;
    double bare = 0;
    double simulated = 0;
};

void report(const char *what, int exchanges, const Figures &figures)
{
    printf("%-18s %5d exchanges  floor %7.0f/s  tool+bare %7.0f/s (%5.1f%%)  "
           "tool+devsim %7.0f/s (%5.1f%%)\n",
           what, exchanges, figures.floor, figures.bare, 100.0 * figures.bare / figures.floor,
           figures.simulated, 100.0 * figures.simulated / figures.floor);
}

}  // namespace

int main()
{
    // One processor for every thread and for devsim, which inherits it: a
    // lock-step exchange between two processors swings by a factor of two
    // with where the scheduler puts the two ends and how deep the idle one
    // sleeps; on one processor the figures are far steadier.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    ScratchDir dir;
    std::vector<uint8_t> image;
    const std::string image_file =
        make_image_file(dir, "bench.fw", 615, random_bytes(FIRMWARE_IMAGE_SIZE, 1), {}, &image);
    const std::string raw_file = dir.path("bench.raw");
    const std::vector<uint8_t> raw = random_bytes(RAW_SIZE, 2);
    write_bytes(raw_file, raw);

    const SimMac image_mac = sim_mac(1), raw_mac = sim_mac(2);
    Simulator sim;
    sim.devices = {boot_device(2, 615, 1, image_mac), option_device(raw_mac)};
    if (!sim.start()) {
        fprintf(stderr, "devsim did not start: %s\n", sim.error_output().c_str());
        return 1;
    }
    if (udp_open(nullptr) != ERROR_SUCCESS ||
        device_discover(nullptr, 1, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, ignore_device, nullptr) !=
            ERROR_SUCCESS) {
        fprintf(stderr, "the search failed\n");
        return 1;
    }
    const DeviceRecord *image_device = find_record(image_mac);
    const DeviceRecord *raw_device = find_record(raw_mac);
    if (image_device == nullptr || raw_device == nullptr) {
        fprintf(stderr, "the simulated devices were not found\n");
        return 1;
    }

    Figures image_figures, raw_figures;
    Floor image_floor(40068, BOOT_FRAME_SIZE, fixed_reply<BOOT_FRAME_SIZE>);
    Floor raw_floor(40546, RAW_REQUEST_SIZE, fixed_reply<ACK_SIZE>);
    auto take_turns = [&](double Figures::*tool) {
        for (int round = 0; round < ROUNDS; ++round) {
            image_figures.*tool =
                std::max(image_figures.*tool, upload(image_device, image_file, IMAGE_EXCHANGES));
            image_figures.floor = std::max(image_figures.floor, image_floor.run(IMAGE_EXCHANGES));
            raw_figures.*tool =
                std::max(raw_figures.*tool, upload(raw_device, raw_file, RAW_EXCHANGES));
            raw_figures.floor = std::max(raw_figures.floor, raw_floor.run(RAW_EXCHANGES));
        }
    };

    take_turns(&Figures::simulated);
    const bool delivered = sim.output(image_mac.data(), ".image") == image &&
                           sim.output(raw_mac.data(), ".raw") == raw;
    sim.stop();
    {
        Responder frames(BOOT_PORT, acknowledge_frame), messages(OPTION_PORT, acknowledge_message);
        take_turns(&Figures::bare);
    }
    udp_close();

    printf("firmware upload, exchanges per second, best of %d runs; %% of the floor\n", ROUNDS);
    report("image 61440 bytes", IMAGE_EXCHANGES, image_figures);
    report("raw 1 MiB", RAW_EXCHANGES, raw_figures);
    printf("the simulated devices received the files intact: %s\n", delivered ? "yes" : "NO");
    return delivered ? 0 : 1;
}
