// The main of every network test program. The change log of the programs
// it runs goes to a folder of its own, never to the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/private_network.h"

int main(int argc, char **argv)
{
    require_private_network();
    char state[] = "/tmp/trnetcfg-state-XXXXXX";
    if (mkdtemp(state) == nullptr || setenv("XDG_STATE_HOME", state, 1) != 0)
        return 2;
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored);
    return status;
}
