#include "renderlink/FxSpinWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// How often a poll looks at its condition before it gives up, when the condition never holds.
int LooksOfOnePoll(CFxSpinWait& wait)
{
    int looks = 0;
    EXPECT_FALSE(wait.Poll([&] {
        ++looks;
        return false;
    }));
    return looks;
}

}  // namespace

TEST(FxSpinWait, AYoungWaitSpinsItsSpanAndAnOldOneLooksOnce)
{
    struct Case {
        const char* name;
        std::chrono::microseconds phase;
        std::chrono::microseconds age;
        bool spins;
    };
    const Case cases[] = {
        {"default, young", CFxSpinWait::kSpinningPhase, {}, true},
        {"default, past its phase", CFxSpinWait::kSpinningPhase, CFxSpinWait::kSpinningPhase + std::chrono::milliseconds(1), false},
        {"one span, young", CFxSpinWait::kSpinSpan, {}, true},
        // A wait for a drawn frame spins once and then only looks: the drawing has every
        // processor to itself.
        {"one span, after it", CFxSpinWait::kSpinSpan, CFxSpinWait::kSpinSpan + std::chrono::microseconds(200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.spins) {
            CFxSpinWait wait(c.phase);
            std::this_thread::sleep_for(c.age);
            EXPECT_EQ(LooksOfOnePoll(wait), 1);
            continue;
        }
        // A young wait spins; on a busy machine the thread can be held up past the span before
        // its first look, so it is given a few tries.
        int most = 0;
        for (int attempt = 0; attempt < 20 && most <= 1; ++attempt) {
            CFxSpinWait wait(c.phase);
            most = std::max(most, LooksOfOnePoll(wait));
        }
        EXPECT_GT(most, 1);
    }
}

TEST(FxSpinWait, AConditionThatHoldsEndsThePollAtOnce)
{
    CFxSpinWait wait(CFxSpinWait::kSpinSpan);
    int looks = 0;
    EXPECT_TRUE(wait.Poll([&] { return ++looks == 3; }));
    EXPECT_EQ(looks, 3);
}
