/*
 * Checks that the worker runs once over the whole range whatever the thread setting, that the
 * setting is clamped to 1 through 16, and that a null argument stops the call.
 */
#include "foundation/FxMultiProcess.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Calls {
    std::vector<tagFX_MP_RANGE> ranges;
};

unsigned Record(tagFX_MP_RANGE* range)
{
    // The range is copied before done is set, so the record keeps the value handed in.
    static_cast<Calls*>(range->data)->ranges.push_back(*range);
    range->done = 1;
    return 0;
}

TEST(FxMultiProcess, RunsTheWholeRangeOnceAndClampsTheThreadCount)
{
    struct Case {
        int threads;
        int count;
        int clamped;
    } cases[] = { { 40, 3, 16 }, { 0, 100, 1 }, { -5, 8, 1 }, { 4, 1080, 4 }, { 16, 0, 16 } };
    for (const Case& c : cases) {
        NumThreadsToUse = c.threads;
        Calls calls;
        EXPECT_EQ(DoFxMultiProcess(c.count, Record, &calls), 0);
        ASSERT_EQ(calls.ranges.size(), 1u);
        EXPECT_EQ(calls.ranges[0].first, 0);
        EXPECT_EQ(calls.ranges[0].end, c.count);
        EXPECT_EQ(calls.ranges[0].done, 0);
        EXPECT_EQ(NumThreadsToUse, c.clamped);
    }
    // The setting is global, so later tests need it put back.
    NumThreadsToUse = 1;
}

TEST(FxMultiProcess, NullWorkerOrDataCallsNothing)
{
    Calls calls;
    EXPECT_EQ(DoFxMultiProcess(10, Record, nullptr), 1);
    EXPECT_EQ(DoFxMultiProcess(10, nullptr, &calls), 1);
    EXPECT_TRUE(calls.ranges.empty());
}

} // namespace
