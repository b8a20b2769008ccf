// Every test program runs inside its own temporary root, so nothing a test writes can reach
// the machine's real install or shared folders. The root is chosen before any code reads it.
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TemporaryRoot root;
    return RUN_ALL_TESTS();
}
