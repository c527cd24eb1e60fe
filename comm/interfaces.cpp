/*
 * Lists the machine's IPv4 interfaces and decides which of them a discovery reply belongs to.
 * interfaces_read turns the system's list, which has one entry per address, into one record per
 * interface index and marks those a broadcast probe can leave by. interface_of_reply later looks
 * up a reply's arrival index in such a list, with special handling for loopback. No state is kept
 * here: the caller owns the list and passes it to both.
 */
#include "interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "errors.h"

namespace {

// The result points into the vector, so it is valid only until the vector next grows or is
// cleared.
const NetInterface *find_index(const std::vector<NetInterface> &interfaces, int index)
{
    for (const NetInterface &interface : interfaces)
        if (interface.index == index)
            return &interface;
    return nullptr;
}

// Casting const away is sound because the vector handed in is itself not const.
NetInterface *find_index(std::vector<NetInterface> *interfaces, int index)
{
    return const_cast<NetInterface *>(find_index(std::as_const(*interfaces), index));
}

// if_indextoname writes straight into a record's name and may use IF_NAMESIZE bytes.
static_assert(INTERFACE_NAME_SIZE == IF_NAMESIZE, "a record holds any interface name");

// Names are at most 15 bytes (IF_NAMESIZE with its terminator).
void copy_name(char *to, const char *from)
{
    const size_t length = strnlen(from, INTERFACE_NAME_SIZE - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

}  // namespace

int interfaces_read(std::vector<NetInterface> *interfaces)
{
    // Cleared first, so after a failure the list is empty, not stale.
    interfaces->clear();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return os_error(errno);
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // An alias such as "eth0:1" is an address of its interface "eth0".
        char base[INTERFACE_NAME_SIZE];
        copy_name(base, entry->ifa_name);
        if (char *colon = std::strchr(base, ':'))
            *colon = '\0';
        const int index = static_cast<int>(if_nametoindex(base));
        if (index == 0)
            continue;  // gone since the list was read
        NetInterface *interface = find_index(interfaces, index);
        if (interface == nullptr) {
            interfaces->push_back(NetInterface{index, {}, false, false, {}, {}});
            interface = &interfaces->back();
            if (if_indextoname(static_cast<unsigned>(index), interface->name) == nullptr)
                copy_name(interface->name, base);
        }
        const unsigned flags = entry->ifa_flags;
        interface->loopback = (flags & IFF_LOOPBACK) != 0;
        interface->probed = (flags & IFF_UP) != 0 && (flags & IFF_LOOPBACK) == 0 &&
                            (flags & IFF_BROADCAST) != 0;
        // One address and one mask are added per entry, which keeps the two lists in step.
        interface->addresses.push_back(
            reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        // A point-to-point address may come without a mask: it is a /32.
        const sockaddr *mask = entry->ifa_netmask;
        interface->masks.push_back(mask != nullptr && mask->sa_family == AF_INET
                                       ? reinterpret_cast<const sockaddr_in *>(mask)->sin_addr.s_addr
                                       : 0xFFFFFFFFu);
    }
    freeifaddrs(list);
    return ERROR_SUCCESS;
}

// Each exit leaves a terminated name, and the index stays the arrival index unless the loopback
// search finds another interface.
void interface_of_reply(const std::vector<NetInterface> &interfaces, int arrival_index,
                        uint32_t destination, int32_t *index, char *name)
{
    *index = arrival_index;
    name[0] = '\0';
    const NetInterface *arrival = find_index(interfaces, arrival_index);
    if (arrival != nullptr && arrival->loopback) {
        for (const NetInterface &interface : interfaces) {
            for (uint32_t address : interface.addresses) {
                // If no other interface holds the destination, the search falls through and the
                // reply stays with loopback.
                if (address == destination && !interface.loopback) {
                    *index = interface.index;
                    copy_name(name, interface.name);
                    return;
                }
            }
        }
    }
    if (arrival != nullptr) {
        copy_name(name, arrival->name);
        return;
    }
    // An interface without an IPv4 address, or one that came up since the
    // list was read.
    char found[IF_NAMESIZE] = {};
    if (arrival_index > 0 && if_indextoname(static_cast<unsigned>(arrival_index), found) != nullptr)
        copy_name(name, found);
}
