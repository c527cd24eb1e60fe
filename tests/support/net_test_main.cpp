// The main of every network test program.
#include <gtest/gtest.h>

#include "support/private_network.h"

int main(int argc, char **argv)
{
    require_private_network();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
