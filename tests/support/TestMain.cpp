// Every test program runs inside its own temporary root, so nothing a test writes can reach
// the machine's real install or shared folders. The root is chosen before any code reads it:
// during static initialisation, ahead of every library's globals (the engine forms its
// folders from the root prefix at load time, and the prefix is read only once). What a test
// adds to the root is removed when it ends (RootSweeper), so the tests of a program see the
// same root run whole as run one by one.
#include "common/TemporaryRoot.h"
#include "support/RootSweeper.h"

#include <gtest/gtest.h>

namespace {

// Never destroyed by exit(): a forked death-test child that exits must not remove the root
// that the parent still uses. main removes it when the tests are done.
struct EarlyRoot {
    TemporaryRoot* root = new TemporaryRoot;
};
EarlyRoot earlyRoot __attribute__((init_priority(101)));

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new RootSweeper(earlyRoot.root->path()));
    const int result = RUN_ALL_TESTS();
    delete earlyRoot.root;
    return result;
}
