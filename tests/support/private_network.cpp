#include "support/private_network.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

[[noreturn]] void refuse(const char *why)
{
    std::fprintf(stderr,
                 "%s: this program broadcasts out of every interface it sees; run it with "
                 "tools/testnet\n",
                 why);
    std::exit(2);
}

}  // namespace

void require_private_network()
{
    if (std::getenv("TRNETCFG_TESTNET") == nullptr)
        refuse("not started by tools/testnet");
    // testnet makes a user namespace along with the network namespace; the
    // machine's own user namespace maps every user id to itself.
    std::ifstream uid_map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    if (!(uid_map >> inside >> outside >> count) ||
        (inside == 0 && outside == 0 && count == 4294967295UL))
        refuse("in the machine's own namespaces, with a variable left over from tools/testnet");
}
