// The transport against peers on 127.0.0.1 at the device ports 68 and 546.
// The peers queue their datagrams before the wait starts, so most cases
// finish without waiting; only the silent-peer case spends its budget.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "comm/transport.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t TRANSACTION = 0x0A0B0C0D;
const Bytes MAC = {0x00, 0x50, 0xC2, 0x01, 0x02, 0x03};

// A first-generation reply that matches version 2, command 1, MAC and
// TRANSACTION, with patches applied and cut or padded to length.
Bytes boot_reply(std::vector<std::pair<int, Bytes>> patches = {}, size_t length = 300)
{
    Bytes frame(300, 0);
    frame[0] = 2;
    const Bytes xid = {0x0D, 0x0C, 0x0B, 0x0A};  // least significant byte first
    std::copy(xid.begin(), xid.end(), frame.begin() + 4);
    std::copy(MAC.begin(), MAC.end(), frame.begin() + 28);
    const Bytes magic = {'t', 'r', 'i', 'p'};
    std::copy(magic.begin(), magic.end(), frame.begin() + 236);
    frame[240] = 2;
    frame[241] = 1;
    for (const auto &[offset, bytes] : patches)
        std::copy(bytes.begin(), bytes.end(), frame.begin() + offset);
    frame.resize(length, 0);
    return frame;
}

// A second-generation reply of type 201 with TRANSACTION, followed by tail.
Bytes option_reply(Bytes tail = {}, uint8_t type = 201)
{
    Bytes message = {type, 0x0D, 0x0C, 0x0B};
    message.insert(message.end(), tail.begin(), tail.end());
    return message;
}

struct AwaitArgs {
    int from_port = 0;  // either
    int version = 2;
    int command = 1;
    int reply_type = 201;
    bool with_mac = true;
    uint32_t transaction = TRANSACTION;
};

enum class From { boot_port, option_port, other_port };

// A reply that matches args, marked so that it differs from the other replies here.
Bytes matching_sentinel(From from, const AwaitArgs &args)
{
    uint8_t id[4];
    for (int i = 0; i < 4; ++i)
        id[i] = static_cast<uint8_t>(args.transaction >> (8 * i));
    if (from == From::boot_port)
        return boot_reply({{4, {id[0], id[1], id[2], id[3]}},
                           {100, {0x5E}},
                           {240, {static_cast<uint8_t>(args.version == 0 ? 2 : args.version),
                                  static_cast<uint8_t>(args.command)}}});
    return {static_cast<uint8_t>(args.reply_type), id[0], id[1], id[2], 0x5E};
}

uint32_t scripted_ticks[2];
int tick_reads;
// The first read returns scripted_ticks[0], every later one scripted_ticks[1].
uint32_t scripted_tick_source() { return scripted_ticks[tick_reads++ == 0 ? 0 : 1]; }

uint32_t stepping_tick;
// Every read is 7 ms after the one before.
uint32_t stepping_tick_source() { return stepping_tick += 7; }

class Transport : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(udp_open("127.0.0.1"), ERROR_SUCCESS);
        boot_peer_ = bound_socket(BOOT_PORT);
        option_peer_ = bound_socket(OPTION_PORT);
        other_peer_ = bound_socket(0);
        // The transport's local port, chosen by the system, shows in the
        // source of what it sends.
        const uint8_t probe[4] = {200, 0, 0, 0};
        ASSERT_EQ(udp_send(probe, 4, udp_target, OPTION_PORT), ERROR_SUCCESS);
        uint8_t received[8];
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        ASSERT_EQ(recvfrom(option_peer_, received, sizeof received, 0, reinterpret_cast<sockaddr *>(&from),
                           &from_length),
                  4);
        transport_port_ = ntohs(from.sin_port);
    }

    void TearDown() override
    {
        set_tick_source(nullptr);
        udp_close();
        for (int fd : {boot_peer_, option_peer_, other_peer_})
            if (fd >= 0)
                close(fd);
    }

    static int bound_socket(int port)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(fd, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0) << "port " << port;
        return fd;
    }

    void send_from(From from, const Bytes &datagram)
    {
        int fd = from == From::boot_port     ? boot_peer_
                 : from == From::option_port ? option_peer_
                                             : other_peer_;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(transport_port_));
        ASSERT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to),
                         sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

    // udp_await_reply into a 576-byte buffer; the reply is left in received_.
    int await(uint32_t *budget, const AwaitArgs &args = {})
    {
        Bytes buffer(UDP_BUFFER_SIZE);
        int length = -1;
        source_port_ = -1;
        int code = udp_await_reply(args.from_port, &source_port_, buffer.data(), &length, args.version, args.command,
                                   args.reply_type, args.with_mac ? MAC.data() : nullptr, args.transaction,
                                   budget);
        received_ = code == ERROR_SUCCESS ? Bytes(buffer.begin(), buffer.begin() + length) : Bytes();
        return code;
    }

    int boot_peer_ = -1;
    int option_peer_ = -1;
    int other_peer_ = -1;
    int transport_port_ = 0;
    int source_port_ = -1;
    Bytes received_;
};

// Each datagram is queued ahead of a matching sentinel: a datagram that must
// be dropped leaves the wait going on to the sentinel.
TEST_F(Transport, MatchingRules)
{
    struct Case {
        const char *label;
        From from;
        Bytes datagram;
        AwaitArgs args;
        bool matches;
    };
    AwaitArgs any_version;
    any_version.version = 0;
    AwaitArgs version_1;
    version_1.version = 1;
    AwaitArgs command_257;  // only the low byte of the command counts
    command_257.command = 257;
    AwaitArgs no_mac;
    no_mac.with_mac = false;
    AwaitArgs type_457;  // only the low byte of the reply type counts
    type_457.reply_type = 201 + 256;
    AwaitArgs type_204;
    type_204.reply_type = 204;
    AwaitArgs top_byte;  // bits 24-31 of the transaction are not sent
    top_byte.transaction = 0xFF0B0C0D;
    AwaitArgs symmetric;  // a 3-byte id that reads the same both ways
    symmetric.transaction = 0x00AB12AB;
    AwaitArgs low_id;  // a 3-byte message would match it if its missing byte read as 0
    low_id.transaction = 0x00000C0D;
    AwaitArgs other_fields;  // version, command and MAC are not read on port 546
    other_fields.version = 3;
    other_fields.command = 2;
    other_fields.reply_type = 201;
    // A request of one generation is answered from its own port only.
    AwaitArgs boot_only;
    boot_only.from_port = BOOT_PORT;
    AwaitArgs option_only;
    option_only.from_port = OPTION_PORT;
    AwaitArgs boot_only_any_type;  // an ack that would match on every other count
    boot_only_any_type.from_port = BOOT_PORT;
    boot_only_any_type.reply_type = 201;

    const Case cases[] = {
        {"boot: exact", From::boot_port, boot_reply(), {}, true},
        {"boot: 299 bytes", From::boot_port, boot_reply({}, 299), {}, false},
        {"boot: 301 bytes", From::boot_port, boot_reply({}, 301), {}, false},
        {"boot: other transaction id", From::boot_port, boot_reply({{4, {0x0E}}}), {}, false},
        {"boot: id in network order", From::boot_port, boot_reply({{4, {0x0A, 0x0B, 0x0C, 0x0D}}}), {}, false},
        {"boot: id top byte differs", From::boot_port, boot_reply({{7, {0x0B}}}), {}, false},
        {"boot: other magic", From::boot_port, boot_reply({{236, {'t', 'r', 'a', 'p'}}}), {}, false},
        {"boot: magic in capitals", From::boot_port, boot_reply({{236, {'T', 'R', 'I', 'P'}}}), {}, false},
        {"boot: frame version 3 when 2 asked", From::boot_port, boot_reply({{240, {3}}}), {}, false},
        {"boot: frame version 2 when 1 asked", From::boot_port, boot_reply(), version_1, false},
        {"boot: version 0 takes frame version 1", From::boot_port, boot_reply({{240, {1}}}), any_version, true},
        {"boot: version 0 takes frame version 3", From::boot_port, boot_reply({{240, {3}}}), any_version, true},
        {"boot: version 0 takes frame version 9", From::boot_port, boot_reply({{240, {9}}}), any_version, true},
        {"boot: command 0 when 1 asked", From::boot_port, boot_reply({{241, {0}}}), {}, false},
        {"boot: command 2 when 1 asked", From::boot_port, boot_reply({{241, {2}}}), {}, false},
        {"boot: low byte of command", From::boot_port, boot_reply(), command_257, true},
        {"boot: other MAC", From::boot_port, boot_reply({{33, {0x04}}}), {}, false},
        {"boot: any MAC when none asked", From::boot_port, boot_reply({{28, {1, 2, 3, 4, 5, 6}}}), no_mac, true},
        {"boot: reply type not read", From::boot_port, boot_reply(), type_204, true},
        {"boot: other bytes not read", From::boot_port, boot_reply({{0, {7}}, {243, {0xFF}}, {299, {1}}}), {}, true},
        {"option: 4 bytes", From::option_port, option_reply(), {}, true},
        {"option: 3 bytes", From::option_port, Bytes({201, 0x0D, 0x0C}), {}, false},
        {"option: 3 bytes, id with zero top", From::option_port, Bytes({201, 0x0D, 0x0C}), low_id, false},
        {"option: with options", From::option_port, option_reply({0, 1, 0, 2, 9, 9}), {}, true},
        {"option: other type", From::option_port, option_reply({}, 204), {}, false},
        {"option: low byte of reply type", From::option_port, option_reply(), type_457, true},
        {"option: ack when 204 asked", From::option_port, option_reply({}, 204), type_204, true},
        {"option: id bytes reversed", From::option_port, Bytes({201, 0x0B, 0x0C, 0x0D}), {}, false},
        {"option: id + 1", From::option_port, Bytes({201, 0x0E, 0x0C, 0x0B}), {}, false},
        {"option: top byte of the id not sent", From::option_port, option_reply(), top_byte, true},
        {"option: symmetric id reversed", From::option_port, Bytes({201, 0xAB, 0x12, 0xAB}), symmetric, true},
        {"option: version, command, MAC not read", From::option_port, option_reply(), other_fields, true},
        {"option: a boot frame from 546", From::option_port, boot_reply(), {}, false},
        {"boot port asked: boot frame", From::boot_port, boot_reply(), boot_only, true},
        {"boot port asked: option message", From::option_port, option_reply(), boot_only_any_type, false},
        {"option port asked: option message", From::option_port, option_reply(), option_only, true},
        {"option port asked: boot frame", From::boot_port, boot_reply(), option_only, false},
        {"other port: boot frame", From::other_port, boot_reply(), {}, false},
        {"other port: option message", From::other_port, option_reply(), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The sentinel matches the same request and differs from the datagram.
        From sentinel_from = c.args.from_port == BOOT_PORT     ? From::boot_port
                             : c.args.from_port == OPTION_PORT ? From::option_port
                             : c.from == From::boot_port       ? From::boot_port
                                                               : From::option_port;
        Bytes sentinel = matching_sentinel(sentinel_from, c.args);
        send_from(c.from, c.datagram);
        send_from(sentinel_from, sentinel);
        uint32_t budget = 500;
        ASSERT_EQ(await(&budget, c.args), ERROR_SUCCESS);
        EXPECT_EQ(received_, c.matches ? c.datagram : sentinel);
        EXPECT_EQ(source_port_, sentinel_from == From::boot_port ? BOOT_PORT : OPTION_PORT);
        if (c.matches) {  // take the sentinel off the queue
            ASSERT_EQ(await(&budget, c.args), ERROR_SUCCESS);
            EXPECT_EQ(received_, sentinel);
        }
    }
}

TEST_F(Transport, ZeroBudgetTimesOutWithoutReading)
{
    send_from(From::option_port, option_reply());
    uint32_t budget = 0;
    EXPECT_EQ(await(&budget), ERROR_TIMEOUT);
    EXPECT_EQ(budget, 0u);
    budget = 500;
    ASSERT_EQ(await(&budget), ERROR_SUCCESS);  // still queued
    EXPECT_EQ(received_, option_reply());
}

TEST_F(Transport, SilentPeerTimesOutWithTheBudgetLeftAsItWas)
{
    uint32_t budget = 30;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(await(&budget), ERROR_TIMEOUT);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(budget, 30u);
    EXPECT_GE(waited, std::chrono::milliseconds(20));  // it did wait
}

// The kernel's receive timeout runs on a coarse timer that can end a wait a
// tick early; short budgets and one longer than a single step of the wait
// must still be waited in full.
TEST_F(Transport, SilentWaitLastsTheWholeBudget)
{
    for (uint32_t budget_ms : {1u, 2u, 3u, 5u, 230u}) {
        SCOPED_TRACE(budget_ms);
        uint32_t budget = budget_ms;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(await(&budget), ERROR_TIMEOUT);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(budget_ms));
        EXPECT_EQ(budget, budget_ms);
    }
}

// A receive with no budget left looks at the queue without waiting.
TEST_F(Transport, ReceiveWithZeroBudgetDoesNotWait)
{
    uint8_t buffer[UDP_BUFFER_SIZE];
    int source_port = -1;
    int length = UDP_BUFFER_SIZE;
    uint32_t budget = 0;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(udp_receive(&source_port, buffer, &length, &budget), ERROR_SUCCESS);
    EXPECT_EQ(length, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    send_from(From::option_port, option_reply());
    length = UDP_BUFFER_SIZE;
    ASSERT_EQ(udp_receive(&source_port, buffer, &length, &budget), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer, buffer + length), option_reply());
    EXPECT_EQ(source_port, OPTION_PORT);
    EXPECT_EQ(budget, 0u);
}

TEST_F(Transport, StreamOfNonMatchingDatagramsUsesUpTheBudget)
{
    stepping_tick = 1000;
    set_tick_source(stepping_tick_source);
    for (int i = 0; i < 20; ++i)
        send_from(From::option_port, option_reply({}, 204));
    uint32_t budget = 30;
    EXPECT_EQ(await(&budget), ERROR_TIMEOUT);
    EXPECT_EQ(budget, 0u);
}

TEST_F(Transport, TickCounterWrapDuringAWaitCostsNothing)
{
    struct Case {
        const char *label;
        uint32_t at_start;
        uint32_t later;
        uint32_t budget_after;
    };
    const Case cases[] = {
        {"no wrap: 10 ms charged", 100, 110, 20},
        {"wrap from 0xFFFFFFF0 to 0x10", 0xFFFFFFF0, 0x10, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        scripted_ticks[0] = c.at_start;
        scripted_ticks[1] = c.later;
        tick_reads = 0;
        set_tick_source(scripted_tick_source);
        send_from(From::option_port, option_reply());
        uint32_t budget = 30;
        EXPECT_EQ(await(&budget), ERROR_SUCCESS);
        EXPECT_EQ(budget, c.budget_after);
    }
}

// A datagram longer than the buffer is no device's reply: it is dropped,
// counted and charged, and the wait goes on to the reply behind it. Up to
// the largest datagram IPv4 carries.
TEST_F(Transport, DatagramLongerThanTheBufferIsDroppedAndCounted)
{
    for (size_t length : {577u, 1400u, 65507u}) {
        SCOPED_TRACE(length);
        const unsigned long dropped = udp_oversized_dropped();
        send_from(From::option_port, option_reply(Bytes(length - 4, 0x42)));
        send_from(From::option_port, option_reply({0x5E}));
        uint32_t budget = 500;
        ASSERT_EQ(await(&budget), ERROR_SUCCESS);
        EXPECT_EQ(received_, option_reply({0x5E}));
        EXPECT_EQ(udp_oversized_dropped(), dropped + 1);
    }
    // The longest that fits is a reply like any other.
    Bytes fits = option_reply(Bytes(UDP_BUFFER_SIZE - 4, 0x42));
    send_from(From::option_port, fits);
    uint32_t budget = 500;
    ASSERT_EQ(await(&budget), ERROR_SUCCESS);
    EXPECT_EQ(received_, fits);
}

// A stream of oversized datagrams ends the wait once the charges reach the
// budget, as a stream of non-matching ones does.
TEST_F(Transport, StreamOfOversizedDatagramsUsesUpTheBudget)
{
    stepping_tick = 1000;
    set_tick_source(stepping_tick_source);
    for (int i = 0; i < 20; ++i)
        send_from(From::option_port, option_reply(Bytes(1000, 0x42)));
    uint32_t budget = 30;
    EXPECT_EQ(await(&budget), ERROR_TIMEOUT);
    EXPECT_EQ(budget, 0u);
}

TEST_F(Transport, Resolve)
{
    struct Case {
        const char *host;
        int result;
        Bytes address;
    };
    const Case cases[] = {
        {"10.1.2.3", ERROR_SUCCESS, {10, 1, 2, 3}},
        {"255.255.255.255", ERROR_SUCCESS, {255, 255, 255, 255}},
        {"localhost", ERROR_SUCCESS, {127, 0, 0, 1}},
        {"no-such-host.invalid", ERROR_FILE_NOT_FOUND, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        uint32_t address = 0xEEEEEEEE;
        EXPECT_EQ(udp_resolve(&address, c.host), c.result);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&address);
        EXPECT_EQ(Bytes(bytes, bytes + 4), c.address);
    }
}

// What the socket holds is read without waiting: datagrams that do not
// match are dropped on the way to the one that does; an empty socket
// answers at once.
TEST_F(Transport, QueuedReplyIsTakenWithoutWaiting)
{
    AwaitArgs args;
    send_from(From::option_port, option_reply({}, 204));
    send_from(From::other_port, matching_sentinel(From::option_port, args));
    send_from(From::boot_port, matching_sentinel(From::boot_port, args));
    uint8_t buffer[UDP_BUFFER_SIZE];
    int source_port = 0, length = 0;
    // Loopback has delivered what was sent by the time sendto returned.
    ASSERT_EQ(udp_take_queued_reply(0, &source_port, buffer, &length, args.version, args.command,
                                    args.reply_type, MAC.data(), args.transaction),
              ERROR_SUCCESS);
    EXPECT_EQ(source_port, BOOT_PORT);
    EXPECT_EQ(Bytes(buffer, buffer + length), matching_sentinel(From::boot_port, args));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(udp_take_queued_reply(0, &source_port, buffer, &length, args.version, args.command,
                                    args.reply_type, MAC.data(), args.transaction),
              ERROR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// Datagrams the kernel dropped because the socket's buffer was full are
// counted, so that a front end can say that replies were lost.
TEST_F(Transport, RepliesDroppedByAFullBufferAreCounted)
{
    unsigned long dropped = 1;
    ASSERT_TRUE(udp_kernel_dropped(&dropped));
    EXPECT_EQ(dropped, 0u);
    // The smallest buffer the kernel grants the transport's socket, the one
    // datagram socket of this process that is not a peer of the test.
    DIR *descriptors = opendir("/proc/self/fd");
    ASSERT_NE(descriptors, nullptr);
    int shrunk = 0;
    for (dirent *entry; (entry = readdir(descriptors)) != nullptr;) {
        const int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t length = sizeof type;
        if (fd > 2 && fd != boot_peer_ && fd != option_peer_ && fd != other_peer_ &&
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM) {
            const int smallest = 1;
            shrunk += setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest) == 0;
        }
    }
    closedir(descriptors);
    ASSERT_EQ(shrunk, 1);
    for (int i = 0; i < 100; ++i)
        send_from(From::boot_port, boot_reply());
    // The kernel tells the count with the datagrams queued after the drops.
    uint8_t buffer[UDP_BUFFER_SIZE];
    int source_port = 0, length = 0, queued = 0;
    while (udp_take_queued_reply(0, &source_port, buffer, &length, 2, 1, 201, MAC.data(),
                                 TRANSACTION) == ERROR_SUCCESS)
        ++queued;
    ASSERT_GT(queued, 0);
    ASSERT_LT(queued, 100);
    send_from(From::boot_port, boot_reply());
    ASSERT_EQ(udp_take_queued_reply(0, &source_port, buffer, &length, 2, 1, 201, MAC.data(),
                                    TRANSACTION),
              ERROR_SUCCESS);
    ASSERT_TRUE(udp_kernel_dropped(&dropped));
    EXPECT_EQ(dropped, static_cast<unsigned long>(100 - queued));
}

}  // namespace
