// devsim: plays a population of devices of both generations on UDP 68 and
// 546, so that the tool can be tried and tested without hardware.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine.h"
#include "generate.h"
#include "population.h"
#include "wire.h"

namespace {

using devsim::Outgoing;

void usage()
{
    std::fprintf(stderr,
                 "usage: devsim [--log FILE] [--outdir DIR] POPULATION.json\n"
                 "       devsim --generate N [--seed S]\n"
                 "  --log FILE    write what the devices receive and send as JSON lines\n"
                 "  --outdir DIR  write the firmware each device receives to DIR\n"
                 "  --generate N  write a population of N devices (1 to %u) of both\n"
                 "                generations and mixed models to standard output and end\n"
                 "  --seed S      the random choices of --generate (default 1)\n"
                 "Prints \"ready\" once UDP 68 and 546 are bound; SIGTERM or SIGINT ends it.\n",
                 unsigned(devsim::GENERATE_MAX));
}

// A socket on the port; with_destination asks for the address each datagram
// was sent to, which only the log reports.
int open_port(int port, bool with_destination)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (with_destination && setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) ||
        bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Every second-generation reply has to fit the tool's 576-byte read.
bool replies_fit(const devsim::Population &population, std::string *error)
{
    const uint8_t xid[4] = {};
    for (const devsim::Device &device : population.devices) {
        if (device.generation == 2 &&
            devsim::option_discovery_reply(device, xid).size() > devsim::MAX_DATAGRAM) {
            *error = "device " + devsim::mac_text(device.mac) + ": its discovery reply exceeds " +
                     std::to_string(devsim::MAX_DATAGRAM) + " bytes; shorten its texts";
            return false;
        }
    }
    return true;
}

// One thread serves both ports, so that the requests of both are answered in
// one order: each pass reads one datagram from every socket that has one,
// the frame port first, and sends what has fallen due; after a wait the
// passes go on while a socket has more (up to 64), so that many devices
// asked at once are not each held up by a wait of their own. A lone request
// costs one wait, two reads (the second finds nothing) and one send.
class Simulator {
public:
    Simulator(int boot_fd, int option_fd, devsim::EventLog *log, devsim::Engine *engine)
        : boot_fd_(boot_fd), option_fd_(option_fd), log_(log), engine_(engine)
    {
    }

    // Runs until a signal arrives on signal_fd.
    void run(int signal_fd)
    {
        for (;;) {
            pollfd fds[3] = {
                {boot_fd_, POLLIN, 0}, {option_fd_, POLLIN, 0}, {signal_fd, POLLIN, 0}};
            timespec wait{};
            const bool timed = time_to_next(&wait);
            int waited = ppoll(fds, 3, timed ? &wait : nullptr, nullptr);
            if (waited < 0 && errno != EINTR) {
                std::perror("devsim: poll");
                return;
            }
            if (waited > 0 && (fds[2].revents & POLLIN))
                return;
            send_due();
            bool ready[2] = {waited > 0 && (fds[0].revents & POLLIN) != 0,
                             waited > 0 && (fds[1].revents & POLLIN) != 0};
            for (int pass = 0; pass < MOST_PASSES_AT_ONE_WAIT && (ready[0] || ready[1]); ++pass) {
                for (int i = 0; i < 2; ++i)
                    if (ready[i])
                        ready[i] = receive(fds[i].fd, i == 0 ? devsim::BOOT_PORT : devsim::OPTION_PORT);
                send_due();
            }
        }
    }

private:
    // A reply delayed by d ms goes out d ms after its request came, to the
    // microsecond: a delay counted in whole ms of the clock would send it
    // at the next tick but one, anywhere from d - 1 to d ms after.
    static uint64_t now_us()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    }

    // The wait until the first delayed datagram is due; false when none is.
    bool time_to_next(timespec *wait) const
    {
        if (delayed_.empty())
            return false;
        const uint64_t now = now_us();
        const uint64_t due = delayed_.begin()->first;
        const uint64_t left = due <= now ? 0 : due - now;
        wait->tv_sec = static_cast<time_t>(left / 1000000u);
        wait->tv_nsec = static_cast<long>(left % 1000000u) * 1000;
        return true;
    }

    static constexpr int MOST_PASSES_AT_ONE_WAIT = 64;

    // Reads and answers one datagram; false when none was there.
    bool receive(int fd, int port)
    {
        sockaddr_in from{};
        iovec data{buffer_.data(), buffer_.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = recvmsg(fd, &message, 0);
        if (got < 0)
            return false;
        // The address the datagram was sent to (broadcast or one of ours),
        // when the socket reports it.
        in_addr destination{};
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
                destination = reinterpret_cast<const in_pktinfo *>(CMSG_DATA(header))->ipi_addr;
        out_.clear();
        engine_->handle(port, from, destination, buffer_.data(), static_cast<size_t>(got), &out_);
        now_.clear();
        for (Outgoing &outgoing : out_) {
            if (outgoing.delay_ms == 0)
                now_.push_back(std::move(outgoing));
            else
                delayed_.emplace(now_us() + static_cast<uint64_t>(outgoing.delay_ms) * 1000u,
                                 std::move(outgoing));
        }
        transmit(&now_);
        return true;
    }

    void send_due()
    {
        if (delayed_.empty())
            return;
        now_.clear();
        const uint64_t now = now_us();
        while (!delayed_.empty() && delayed_.begin()->first <= now) {
            now_.push_back(std::move(delayed_.begin()->second));
            delayed_.erase(delayed_.begin());
        }
        transmit(&now_);
    }

    // Logs first and sends after, so that whoever reads the log after a
    // reply has arrived finds it there.
    void transmit(std::vector<Outgoing> *out)
    {
        for (Outgoing &outgoing : *out)
            log_->add(std::move(outgoing.event));
        log_->flush();
        for (const Outgoing &outgoing : *out) {
            int fd = outgoing.port == devsim::BOOT_PORT ? boot_fd_ : option_fd_;
            for (;;) {
                ssize_t sent =
                    sendto(fd, outgoing.bytes.data(), outgoing.bytes.size(), 0,
                           reinterpret_cast<const sockaddr *>(&outgoing.to), sizeof outgoing.to);
                if (sent >= 0)
                    break;
                if (errno == EAGAIN || errno == ENOBUFS) {
                    // A burst of thousands of replies: wait until the socket takes more.
                    pollfd writable{fd, POLLOUT, 0};
                    poll(&writable, 1, 10);
                    continue;
                }
                if (errno != EINTR) {
                    std::fprintf(stderr, "devsim: send: %s\n", std::strerror(errno));
                    break;
                }
            }
        }
    }

    int boot_fd_;
    int option_fd_;
    devsim::EventLog *log_;
    devsim::Engine *engine_;
    // Kept from one datagram to the next, so that their memory is reused.
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    std::vector<Outgoing> out_;  // what the engine made of the datagram
    std::vector<Outgoing> now_;  // what goes out now
    std::multimap<uint64_t, Outgoing> delayed_;  // by due time (us), in order of scheduling
};

// A whole decimal number from low to high, or false.
bool number_from(const char *text, unsigned long low, unsigned long high, uint32_t *number)
{
    char *end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value < low || value > high)
        return false;
    *number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string log_path;
    std::string outdir;
    std::string population_path;
    uint32_t generate = 0;
    uint32_t seed = 1;
    bool seed_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if ((argument == "--log" || argument == "--outdir") && i + 1 < argc) {
            (argument == "--log" ? log_path : outdir) = argv[++i];
        } else if (argument == "--generate" && i + 1 < argc) {
            if (!number_from(argv[++i], 1, devsim::GENERATE_MAX, &generate)) {
                std::fprintf(stderr, "devsim: --generate takes a count from 1 to %u\n",
                             unsigned(devsim::GENERATE_MAX));
                return 2;
            }
        } else if (argument == "--seed" && i + 1 < argc) {
            if (!number_from(argv[++i], 0, 4294967295UL, &seed)) {
                std::fprintf(stderr, "devsim: --seed takes a number from 0 to 4294967295\n");
                return 2;
            }
            seed_given = true;
        } else if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        } else if (!argument.empty() && argument[0] != '-' && population_path.empty()) {
            population_path = argument;
        } else {
            usage();
            return 2;
        }
    }
    if (generate > 0) {
        if (!population_path.empty() || !log_path.empty() || !outdir.empty()) {
            usage();
            return 2;
        }
        std::printf("%s\n", devsim::generate_population(generate, seed).dump(1).c_str());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (population_path.empty() || seed_given) {
        usage();
        return 2;
    }

    devsim::Population population;
    std::string error;
    if (!devsim::load_population(population_path, &population, &error) ||
        !replies_fit(population, &error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 2;
    }

    int log_fd = -1;
    if (!log_path.empty()) {
        log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (log_fd < 0) {
            std::fprintf(stderr, "devsim: %s: %s\n", log_path.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // The signals are taken through a descriptor, so the loop ends cleanly between two datagrams.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
    int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);

    if (signal_fd < 0) {
        std::perror("devsim: signalfd");
        return 1;
    }
    int boot_fd = -1;
    int option_fd = -1;
    for (int port : {devsim::BOOT_PORT, devsim::OPTION_PORT}) {
        int fd = open_port(port, log_fd >= 0);
        if (fd < 0) {
            std::fprintf(stderr, "devsim: cannot bind UDP %d: %s\n", port, std::strerror(errno));
            return 1;
        }
        (port == devsim::BOOT_PORT ? boot_fd : option_fd) = fd;
    }

    devsim::EventLog log(log_fd);
    devsim::Engine engine(std::move(population), &log, outdir);
    std::printf("ready\n");
    std::fflush(stdout);

    Simulator(boot_fd, option_fd, &log, &engine).run(signal_fd);
    log.flush();
    close(boot_fd);
    close(option_fd);
    close(signal_fd);
    if (log_fd >= 0)
        close(log_fd);
    return 0;
}
