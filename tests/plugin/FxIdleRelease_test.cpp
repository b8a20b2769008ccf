// The plug-in's idle release: its action runs once a quiet period after the last touch, and
// again only after another touch; stopping waits for the thread.
#include "plugin/frame/FxIdleRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits until the release has run `runs` times, or a limit far beyond its period runs out.
bool WaitForRuns(const CFxIdleRelease& release, unsigned runs)
{
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (release.Runs() < runs && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    return release.Runs() >= runs;
}

TEST(FxIdleRelease, RunsOnceAfterEachQuietPeriod)
{
    std::atomic<int> actions = 0;
    CFxIdleRelease release(20ms, [&] { ++actions; });
    EXPECT_EQ(release.Runs(), 0u);
    release.Touch();
    ASSERT_TRUE(WaitForRuns(release, 1));
    // Nothing touched it since: it stays at one run however long it waits.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(release.Runs(), 1u);
    release.Touch();
    release.Touch();
    ASSERT_TRUE(WaitForRuns(release, 2));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(actions.load(), 2);
}

TEST(FxIdleRelease, StoppingDropsAPendingRunAndATouchStartsAgain)
{
    std::atomic<int> actions = 0;
    CFxIdleRelease release(std::chrono::hours(1), [&] { ++actions; });
    release.Touch();
    release.Stop();
    EXPECT_EQ(actions.load(), 0);
    CFxIdleRelease quick(10ms, [&] { ++actions; });
    quick.Touch();
    quick.Stop();
    quick.Touch();
    ASSERT_TRUE(WaitForRuns(quick, 1));
    EXPECT_GE(actions.load(), 1);
}

}  // namespace
