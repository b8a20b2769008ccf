// Waiting for child programs: a child that exits is collected, one that outlives the wait's
// limit or that the host gives up on is ended and collected, so no wait lasts for ever.
#include "renderlink/client/FxChildProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the child has been collected (it is no longer a child of this process).
bool Collected(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ChildWait, AChildThatExitsIsCollected)
{
    const pid_t child = FxSpawnProgram({"/bin/true"});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(FxWaitForChild(child, FxChildWait{std::chrono::seconds(20), {}}));
    EXPECT_TRUE(Collected(child));
    EXPECT_FALSE(FxRunProgram({"/no/such/program"}, FxChildWait{}));
}

TEST(ChildWait, AChildThatOutlivesTheLimitOrThatTheHostGivesUpOnIsEndedAndCollected)
{
    int asked = 0;
    struct Case {
        const char* name;
        FxChildWait wait;
        int asks;
    };
    const Case cases[] = {
        {"limit", FxChildWait{std::chrono::milliseconds(150), {}}, 0},
        {"host gives up", FxChildWait{std::chrono::milliseconds(0), [&asked] { return ++asked == 3; }}, 3},
    };
    for (const Case& c : cases) {
        const pid_t child = FxSpawnProgram({"/bin/sleep", "30"});
        ASSERT_GT(child, 0) << c.name;
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(FxWaitForChild(child, c.wait)) << c.name;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << c.name;
        EXPECT_TRUE(Collected(child)) << c.name;
        EXPECT_EQ(asked, c.asks) << c.name;
    }
}

} // namespace
