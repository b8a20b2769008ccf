/*
 * Compares the generator with the C library's rand for equal seeds, and checks that its state
 * belongs to the thread and its values stay between 0 and FX_RAND_MAX.
 */
#include "foundation/FxRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

TEST(FxRandom, FollowsTheClassicSequenceForEverySeed)
{
    // The seeds include zero and both sides of the sign bit.
    for (unsigned seed : { 0u, 1u, 1234u, 6541234u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu }) {
        std::srand(seed);
        FxSrand(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(FxRand(), std::rand()) << "seed " << seed << " draw " << i;
    }
}

TEST(FxRandom, EachThreadKeepsItsOwnSequence)
{
    FxSrand(1234);
    std::vector<int> expected;
    for (int i = 0; i < 64; ++i)
        expected.push_back(FxRand());

    std::vector<std::vector<int>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& values : drawn)
        threads.emplace_back([&values] {
            FxSrand(1234);
            for (int i = 0; i < 64; ++i) {
                values.push_back(FxRand());
                // Yielding after each draw mixes the threads, so a shared state would disturb the
                // sequences.
                std::this_thread::yield();
            }
        });
    for (auto& t : threads)
        t.join();
    for (const auto& values : drawn)
        EXPECT_EQ(values, expected);
}

TEST(FxRandom, ValuesStayWithinRange)
{
    FxSrand(99);
    for (int i = 0; i < 10000; ++i) {
        const int value = FxRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, FX_RAND_MAX);
    }
}

} // namespace
