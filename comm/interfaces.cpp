#include "interfaces.h"

#include <cstring>

#include "platform.h"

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

// Names are at most 15 bytes (IF_NAMESIZE with its terminator).
void copy_name(char *to, const char *from)
{
    const size_t length = strnlen(from, INTERFACE_NAME_SIZE - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

}  // namespace

void interface_of_reply(const std::vector<NetInterface> &interfaces, int arrival_index,
                        uint32_t destination, int32_t *index, char *name)
{
    *index = arrival_index;
    name[0] = '\0';
    const NetInterface *arrival = find_index(interfaces, arrival_index);
    if (arrival != nullptr && arrival->loopback) {
        for (const NetInterface &interface : interfaces) {
            for (uint32_t address : interface.addresses) {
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
    net_interface_name(arrival_index, name);
}
