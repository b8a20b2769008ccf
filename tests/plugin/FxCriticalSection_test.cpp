/*
 * Makes two threads each add one to a plain counter 100,000 times under one lock; a separate read
 * and write means that any overlap could lose an update.
 */
#include "plugin/frame/FxCriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(FxCriticalSection, SerialisesTwoThreads)
{
    FxCriticalSection lock;
    EXPECT_EQ(lock.Init(), 0);  // made by the constructor already
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            EXPECT_EQ(lock.Lock(), 1);
            const long seen = counter;
            counter = seen + 1;
            EXPECT_EQ(lock.Unlock(), 1);
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(counter, 200000);
}

}  // namespace
