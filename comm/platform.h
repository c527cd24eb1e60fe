// The operating system's side of the communication layer: its sockets, the
// wait for a reply, the network interfaces and the clocks (files are
// system.h's).
// platform_posix.cpp and platform_windows.cpp implement it; the build takes
// the one of the system it builds for. Every function returns 0 or an error
// code of errors.h, whose system codes are the same on both sides (10000 +
// errno here, the Windows Sockets code there: the two tables coincide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interfaces.h"

// Opens what the transport sends and receives through, closing what was open
// before. POSIX: one socket bound to every interface, which names the
// interface of each datagram it sends and receives (IP_PKTINFO). Windows:
// one socket bound to every interface for sends by the routing table, and
// one socket per interface, bound to its address, made on its first send.
int net_open();
void net_close();
// The receive buffer granted to the transport's socket, in bytes; 0 when closed.
int net_receive_buffer_size();

// A datagram to address:port (network order) out of one interface; 0 sends
// by the routing table.
int net_send(const void *data, int length, uint32_t address, int port, int interface_index);
// Whether a send's failure means its interface is gone (unplugged; it may be
// back under another index).
bool net_interface_gone(int code);

struct Arrival {
    int length;             // the datagram's whole length, which may exceed the buffer
    int source_port;
    int interface_index;    // where it came in; 0 when unknown
    uint32_t destination;   // the address it was sent to (network order); 0 when unknown
};
// Reads one datagram from the transport, waiting at most wait_ms from now
// (0: only what is queued already). *received is false when the time ran
// out first. A signal does not end the wait early.
int net_receive(uint32_t wait_ms, uint8_t *buffer, int capacity, Arrival *arrival, bool *received);
// How many datagrams the system dropped for want of room in the receive
// buffer since the socket opened, as the datagrams read so far tell it
// (Linux stamps the count on each datagram queued after a drop,
// SO_RXQ_OVFL); false where the system keeps no count.
bool net_receive_dropped(unsigned long *count);

// A dotted IPv4 address into network order; false when the text is none.
bool net_parse_address(const char *text, uint32_t *address);
// A host name looked up by the system's resolver; ERROR_FILE_NOT_FOUND when it finds none.
int net_resolve(const char *host, uint32_t *address);

// interfaces_read (interfaces.h) is the platform's too.
// The index the interface of a device found on interface index (and name)
// has now, after a send through it said it is gone (net_interface_gone):
// unplugged, and perhaps back under another index. POSIX: found by its name,
// which the kernel keeps unique and gives back to the same adapter.
// Windows: found by the lasting identity (LUID) of the adapter that had this
// index when the interfaces were last read; a name there is the user's and
// is never used. 0 when it is not back.
int net_interface_again(int index, const char *name);
// The name of the interface of this index into name (INTERFACE_NAME_SIZE
// bytes); false when there is none.
bool net_interface_name(int index, char *name);

// The millisecond tick counter, wrapping at 2^32 like the devices' own tools expect.
uint32_t system_ticks();
// A secret key for hashing; a fixed mix of the clock when the system gives none.
uint64_t random_key();
