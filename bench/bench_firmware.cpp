// Firmware upload speed next to the floor of the same run: a bare lock-step
// UDP exchange of the same sizes between two plain sockets, over the same
// broadcast path inside the private network. The tool uploads twice: to the
// device simulator, and to a bare responder that answers every block at
// once, which leaves only the tool's own cost per exchange.
//
// Both ends of every exchange meet the same conditions: each answering side
// (the simulator, the bare responder and the floor's responder) is a
// process of its own, and every process runs on one processor. A lock-step
// exchange between two processors swings by a factor of two with where the
// scheduler puts the two ends and how deep the idle one sleeps; and a switch
// between two threads of one process costs markedly less than one between
// two processes, so a floor answered from a thread would not be a floor the
// simulator, a process, can be held to. Each round pairs every upload with
// a floor run of its size, one right after the other in an order that
// alternates from round to round, and keeps the upload's share of that
// floor; the least, the median and the greatest share over the rounds are
// printed. The first upload of a kind in a round is cold: the tool has done
// other work since its last upload of that kind; the second, right after
// it, is warm. The answering side is warm in both, like the floor's
// responder, which runs throughout: a device has been running long before
// anyone uploads to it, so a simulator or bare responder that has just
// started first takes one upload of each kind from a process of its own.
// (Charged to the tool, the simulator's start-up cost a cold upload of the
// raw file 4 to 9 ms in its first five blocks, against 0.3 ms warm.)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/transport.h"
#include "support/firmware_files.h"
#include "support/paths.h"
#include "support/private_network.h"
#include "support/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 9;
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

// A process of its own that answers every datagram on its port at once,
// with plain blocking calls; answer turns the request in the buffer into
// the reply and returns its length. The socket is bound before the process
// starts, so nothing sent to it is lost.
class Responder {
public:
    using Answer = size_t (*)(uint8_t *buffer, size_t length);

    Responder(int port, Answer answer)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            fail("cannot bind UDP " + std::to_string(port));
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0)
            fail("fork failed");
        if (pid_ == 0) {
            end_with_parent(parent);
            serve(fd, answer);
        }
        close(fd);
    }
    ~Responder()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;

private:
    [[noreturn]] static void serve(int fd, Answer answer)
    {
        uint8_t buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &from_length);
            if (got <= 0)
                continue;
            const size_t length = answer(buffer, static_cast<size_t>(got));
            sendto(fd, buffer, length, 0, reinterpret_cast<sockaddr *>(&from), from_length);
        }
    }

    pid_t pid_ = -1;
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
    if (code != ERROR_SUCCESS)
        fail("upload of " + path + " failed with " + std::to_string(code));
    return rate(exchanges, start);
}

// One upload of each kind to the answering side that has just started, made
// by a process of its own that ends before anything is counted, so that
// nothing of the tool's own process is warmed by it.
void warm_up_answerer(const DeviceRecord *image_device, const std::string &image_file,
                      const DeviceRecord *raw_device, const std::string &raw_file)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        fail("fork failed");
    if (child == 0) {
        end_with_parent(parent);
        // A socket of its own: the tool's stays as it was.
        const bool loaded =
            udp_open(nullptr) == ERROR_SUCCESS &&
            firmware_load(image_device, image_file.c_str(), nullptr, nullptr) == ERROR_SUCCESS &&
            firmware_load(raw_device, raw_file.c_str(), nullptr, nullptr) == ERROR_SUCCESS;
        _exit(loaded ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the warm-up upload to the answering side failed");
}

// The shares of the floor of one kind of upload, cold and warm.
struct Shares {
    Ratios cold;
    Ratios warm;
};

struct Figures {
    Shares simulated;
    Shares bare;
};

void report(const char *what, int exchanges, const Figures &figures)
{
    printf("%s, %d exchanges\n", what, exchanges);
    auto line = [](const char *against, const char *when, const Ratios &ratios) {
        printf("  %-12s %-5s %s\n", against, when, ratios.text().c_str());
    };
    line("tool+devsim", "cold", figures.simulated.cold);
    line("", "warm", figures.simulated.warm);
    line("tool+bare", "cold", figures.bare.cold);
    line("", "warm", figures.bare.warm);
}

}  // namespace

int main()
{
    require_private_network();
    pin_to_one_processor();

    ScratchDir dir;
    std::vector<uint8_t> image;
    const std::string image_file =
        make_image_file(dir, "bench.fw", 615, random_bytes(FIRMWARE_IMAGE_SIZE, 1), {}, &image);
    const std::string raw_file = dir.path("bench.raw");
    const std::vector<uint8_t> raw = random_bytes(RAW_SIZE, 2);
    write_bytes(raw_file, raw);

    const SimMac image_mac = sim_mac(1), raw_mac = sim_mac(2);
    QuietSimulator sim(dir, {boot_device(2, 615, 1, image_mac), option_device(raw_mac)});
    sim.start();
    if (udp_open(nullptr) != ERROR_SUCCESS ||
        device_discover(nullptr, 1, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, ignore_device, nullptr) !=
            ERROR_SUCCESS)
        fail("the search failed");
    sim.stop();
    const DeviceRecord *image_device = device_list_find(image_mac.data());
    const DeviceRecord *raw_device = device_list_find(raw_mac.data());
    if (image_device == nullptr || raw_device == nullptr)
        fail("the simulated devices were not found");

    Figures image_figures, raw_figures;
    Floor image_floor(40068, BOOT_FRAME_SIZE, fixed_reply<BOOT_FRAME_SIZE>);
    Floor raw_floor(40546, RAW_REQUEST_SIZE, fixed_reply<ACK_SIZE>);
    // One upload paired with a floor run of its size, the order alternating.
    auto paired = [](int round, Floor &floor, int exchanges, const std::function<double()> &upload,
                     Ratios *share) {
        double floor_rate, tool_rate;
        if (reference_first(round)) {
            floor_rate = floor.run(exchanges);
            tool_rate = upload();
        } else {
            tool_rate = upload();
            floor_rate = floor.run(exchanges);
        }
        share->add(floor_rate, tool_rate);
    };
    auto take_turns = [&](int round, Shares Figures::*tool) {
        warm_up_answerer(image_device, image_file, raw_device, raw_file);
        auto image_upload = [&] { return upload(image_device, image_file, IMAGE_EXCHANGES); };
        auto raw_upload = [&] { return upload(raw_device, raw_file, RAW_EXCHANGES); };
        paired(round, image_floor, IMAGE_EXCHANGES, image_upload, &(image_figures.*tool).cold);
        paired(round, raw_floor, RAW_EXCHANGES, raw_upload, &(raw_figures.*tool).cold);
        paired(round, image_floor, IMAGE_EXCHANGES, image_upload, &(image_figures.*tool).warm);
        paired(round, raw_floor, RAW_EXCHANGES, raw_upload, &(raw_figures.*tool).warm);
    };
    bool delivered = true;
    for (int round = 0; round < ROUNDS; ++round) {
        // The simulator and the bare responders take the same ports in turn.
        sim.start();
        take_turns(round, &Figures::simulated);
        sim.stop();
        delivered = sim.take_output(image_mac, ".image") == image &&
                    sim.take_output(raw_mac, ".raw") == raw && delivered;
        Responder frames(BOOT_PORT, acknowledge_frame), messages(OPTION_PORT, acknowledge_message);
        take_turns(round, &Figures::bare);
    }
    udp_close();

    printf("firmware upload on one processor, %d rounds: its rate as a share of the floor's "
           "in the same round\n",
           ROUNDS);
    report("image 61440 bytes", IMAGE_EXCHANGES, image_figures);
    report("raw 1 MiB", RAW_EXCHANGES, raw_figures);
    printf("the simulated devices received the files intact in every round: %s\n",
           delivered ? "yes" : "NO");
    return delivered ? 0 : 1;
}
