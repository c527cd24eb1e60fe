// The one UDP socket through which every exchange with a device goes, the
// shared transaction counter, and the receive-and-match step.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "errors.h"

constexpr int BOOT_PORT = 68;     // first-generation devices
constexpr int OPTION_PORT = 546;  // second-generation devices
constexpr int UDP_BUFFER_SIZE = 576;  // the receive buffer callers hand to udp_await_reply

// Where every request is sent, in network order (as in_addr.s_addr).
extern uint32_t udp_target;
// Incremented by every request builder before use; wraps at 2^32.
extern uint32_t transaction_counter;

// The millisecond tick counter behind the time budgets. It wraps at 2^32;
// tests replace it to reach the wrap. nullptr restores the system clock.
using TickSource = uint32_t (*)();
void set_tick_source(TickSource source);

int udp_open(const char *host);
int udp_close();
// The receive buffer the kernel granted the socket, in bytes (0 when closed).
int udp_receive_buffer_size();
void device_list_free();
int udp_send(const void *data, int length, uint32_t address, int port);
int udp_resolve(uint32_t *address, const char *host);
int udp_receive(int *source_port, uint8_t *buffer, int *length, uint32_t *budget);
void budget_mark();
void budget_charge(uint32_t *budget);
int udp_await_reply(int *source_port, uint8_t *buffer, int *length, int version, int command,
                    int reply_type, const uint8_t *mac, uint32_t transaction, uint32_t *budget);
