// The main of every Windows network test program.
#include <gtest/gtest.h>

#include "comm/transport.h"
#include "segment_support.h"

int main(int argc, char **argv)
{
    require_private_network();
    testing::InitGoogleTest(&argc, argv);
    if (udp_open(nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "the transport does not open\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    udp_close();
    return result;
}
