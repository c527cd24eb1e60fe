// The UDP transport through which every exchange with a device goes (its
// sockets are the platform layer's, platform.h), the shared transaction
// counter, and the receive-and-match step.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "errors.h"

constexpr int BOOT_PORT = 68;     // first-generation devices
constexpr int OPTION_PORT = 546;  // second-generation devices
constexpr int UDP_BUFFER_SIZE = 576;  // the receive buffer callers hand to udp_await_reply

// 255.255.255.255: the same in either byte order.
constexpr uint32_t BROADCAST_ADDRESS = 0xFFFFFFFFu;
// Where every request is sent, in network order (as in_addr.s_addr).
extern uint32_t udp_target;
// Incremented by every request builder before use; wraps at 2^32.
extern uint32_t transaction_counter;

// The millisecond tick counter behind the time budgets. It wraps at 2^32;
// tests replace it to reach the wrap. nullptr restores the system clock.
using TickSource = uint32_t (*)();
void set_tick_source(TickSource source);
// The tick counter the budgets are charged by (the tick source's).
uint32_t udp_ticks();

int udp_open(const char *host);
int udp_close();
// The receive buffer the kernel granted the socket, in bytes (0 when closed).
int udp_receive_buffer_size();
void device_list_free();
int udp_send(const void *data, int length, uint32_t address, int port);
// The same out of one interface only (IP_PKTINFO on POSIX, the interface's
// own socket on Windows); interface 0 sends as udp_send does, by the routing table.
int udp_send_via(const void *data, int length, uint32_t address, int port, int interface_index);
// A request to one device: to udp_target, and when that is the broadcast
// address, out of the interface the device answered the search on only
// (found again by its name when its index is gone).
int udp_send_to_device(const DeviceRecord *record, const void *data, int length, int port);
int udp_resolve(uint32_t *address, const char *host);
// A datagram longer than *length or empty is dropped and charged like one
// that does not match; the wait goes on with what is left of the budget.
int udp_receive(int *source_port, uint8_t *buffer, int *length, uint32_t *budget);
// Where the last datagram udp_receive read came in: the interface index it
// arrived on (0 when unknown) and the address it was sent to, network order.
int udp_arrival_interface();
uint32_t udp_arrival_destination();
// Datagrams longer than the receive buffer dropped since the transport opened.
unsigned long udp_oversized_dropped();
void budget_mark();
void budget_charge(uint32_t *budget);
// Reads until a datagram matches the request or the budget is spent. from_port
// is the port of the request's generation, BOOT_PORT or OPTION_PORT; a reply
// from the other one is dropped like any that does not match. 0 takes both
// (discovery asks both generations at once).
int udp_await_reply(int from_port, int *source_port, uint8_t *buffer, int *length, int version,
                    int command, int reply_type, const uint8_t *mac, uint32_t transaction,
                    uint32_t *budget);
// The rules udp_await_reply matches a datagram by, for a reply read elsewhere.
bool udp_reply_matches(int from_port, int source_port, const uint8_t *buffer, int length,
                       int version, int command, int reply_type, const uint8_t *mac,
                       uint32_t transaction);
// As udp_await_reply, without waiting: reads what the socket holds until a
// datagram matches (0) or none is left (ERROR_TIMEOUT); the buffer is
// UDP_BUFFER_SIZE bytes. What does not match is dropped.
int udp_take_queued_reply(int from_port, int *source_port, uint8_t *buffer, int *length,
                          int version, int command, int reply_type, const uint8_t *mac,
                          uint32_t transaction);
// Datagrams the system dropped for want of room in the socket's receive
// buffer since the transport opened, as told by the datagrams read since
// (each one queued after a drop carries the count so far); false
// where the system does not count them (Windows). A reply dropped so is lost
// to its search; the front ends say so.
bool udp_kernel_dropped(unsigned long *count);

// The device list's index by MAC address: finding a record and appending one
// cost the same however long the list is, so a flood of replies cannot make
// a search slow. Records are kept in order of their first reply.
DeviceRecord *device_list_find(const uint8_t *mac);
// Appends a record that no record of the list has the MAC of; 0, or
// ERROR_NOT_ENOUGH_MEMORY when the index cannot grow (the record is then not listed).
int device_list_append(DeviceRecord *record);
// Takes this record and every one after it off the list and frees them;
// a record not listed leaves the list as it is.
void device_list_cut(DeviceRecord *first);
// The most records the list holds: the hosts of a /16. A flood of replies
// from ever new MAC addresses cannot fill the memory past it.
constexpr unsigned long DEVICE_LIST_LIMIT = 65536;
// Whether the list can take one more record. When it cannot, the reply
// asking for it is counted as dropped.
bool device_list_has_room();
// Replies of devices not listed that were dropped for want of room since
// the list was last emptied.
unsigned long device_list_dropped();
