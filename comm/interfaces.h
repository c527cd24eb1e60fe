// The machine's network interfaces as the discovery sees them: which ones a
// search sends its probes out of, and the name of the interface a reply
// came in on.
#pragma once

#include <cstdint>
#include <vector>

#include "device_record.h"

struct NetInterface {
    int index;
    char name[INTERFACE_NAME_SIZE];
    bool loopback;
    // Up, not loopback, able to broadcast, with an IPv4 address: a
    // broadcast probe can go out of it.
    bool probed;
    std::vector<uint32_t> addresses;  // IPv4, network order
    // The subnet mask of each address, in the same order, network order.
    std::vector<uint32_t> masks;
};

// Reads the interfaces that have an IPv4 address, in the system's order.
// 0, or the system's code when they cannot be read. (The platform layer's.)
int interfaces_read(std::vector<NetInterface> *interfaces);

// The interface a reply belongs to: the one it came in on. A reply from this
// machine itself (a simulator beside the tool) comes in on loopback; it
// belongs to the interface that holds the address it was sent to, the one the
// probe went out of. Fills index and name; 0 and "" when unknown.
void interface_of_reply(const std::vector<NetInterface> &interfaces, int arrival_index,
                        uint32_t destination, int32_t *index, char *name);

#ifdef _WIN32
// An adapter's name as the system gives it (UTF-16, its FriendlyName) into
// name, whole, in UTF-8; cut at a whole letter only past what a record holds,
// and "" when it is not well formed. (The platform layer's.)
void interface_name_of(const wchar_t *friendly, char *name);
#endif
