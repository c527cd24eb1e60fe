// The main of every network test program. The change log of the programs
// it runs goes to a folder of its own, never to the user's.
#include <gtest/gtest.h>

#include "support/private_network.h"
#include "support/state_folder.h"

int main(int argc, char **argv)
{
    require_private_network();
    const PrivateStateFolder state;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
