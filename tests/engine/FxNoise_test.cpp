#include "engine/FxNoise.h"

#include "foundation/FxRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

TEST(FxNoise, PictureComesFromTheFixedSeed)
{
    CFxNoise noise;
    const unsigned char* picture = noise.GetNoise(256, 256, 1, 4);
    ASSERT_NE(picture, nullptr);
    // Three draws a byte from seed 6541234: ((r1 ^ r2) >> 7) & 0xFF, then one discarded.
    const struct {
        size_t at;
        unsigned char value;
    } bytes[] = {{0, 0x18}, {1, 0x62}, {2, 0x74}, {3, 0x11}, {7, 0x71}, {8, 0xAA}, {65535, 0xE3}, {65536, 0xB3}};
    for (const auto& b : bytes)
        EXPECT_EQ(picture[b.at], b.value) << "byte " << b.at;

    // The generator was reseeded: the next draw continues the noise sequence.
    FxSrand(6541234);
    for (int i = 0; i < 3 * 256 * 256 * 4; ++i)
        FxRand();
    const int expected = FxRand();
    noise.FreeMembers();
    noise.GetNoise(256, 256, 1, 4);
    EXPECT_EQ(FxRand(), expected);
}

TEST(FxNoise, SameSizeIsServedFromTheCache)
{
    CFxNoise noise;
    unsigned char* first = noise.GetNoise(256, 256, 1, 4);
    ASSERT_NE(first, nullptr);
    const std::vector<unsigned char> saved(first, first + 256 * 256 * 4);
    first[0] ^= 0xFF;  // a cached picture is handed out as it is, not made again
    EXPECT_EQ(noise.GetNoise(256, 256, 1, 4), first);
    EXPECT_NE(first[0], saved[0]);
    first[0] = saved[0];

    // Another size makes a new picture from the same seed.
    const unsigned char* small = noise.GetNoise(128, 128, 1, 4);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(std::memcmp(small, saved.data(), 128 * 128 * 4), 0);
    const unsigned char* again = noise.GetNoise(256, 256, 1, 4);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(again, saved.data(), saved.size()), 0);

    // Every one of the four values is part of the cache key.
    const struct {
        int width, height, depth, channels;
    } others[] = {{256, 256, 2, 4}, {256, 256, 1, 3}, {255, 256, 1, 4}, {256, 255, 1, 4}};
    for (const auto& o : others) {
        const unsigned char* cached = noise.GetNoise(256, 256, 1, 4);
        const_cast<unsigned char*>(cached)[1] ^= 0x55;
        const unsigned char* made = noise.GetNoise(o.width, o.height, o.depth, o.channels);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made[1], saved[1]) << o.width << "x" << o.height << "x" << o.depth << "x" << o.channels;
    }
}

TEST(FxNoise, RefusesSizesThatCannotBeAllocatedAndTriesAgainNextTime)
{
    CFxNoise noise;
    ASSERT_NE(noise.GetNoise(16, 16, 1, 4), nullptr);
    const struct {
        int width, height, depth, channels;
    } refused[] = {
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the byte count overflows 64 bits
        {0, 16, 1, 4},
        {16, -16, 1, 4},
        {16, 16, 0, 4},
        {16, 16, 1, -4},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(noise.GetNoise(r.width, r.height, r.depth, r.channels), nullptr)
            << r.width << "x" << r.height << "x" << r.depth << "x" << r.channels;
        // Nothing stays cached after a failure: the same good request is made afresh.
        EXPECT_EQ(noise.GetNoise(16, 16, 1, 4)[0], 0x18);
    }
}

TEST(FxNoise, BytesPerPixelSetting)
{
    CFxNoise noise;
    EXPECT_EQ(noise.GetBpp(), 1);
    const unsigned char* picture = noise.GetNoise(8, 8, 1, 4);
    ASSERT_NE(picture, nullptr);
    const_cast<unsigned char*>(picture)[0] = 0;  // marks the cached picture

    // 3 stores 1, which was the setting already: the picture stays.
    EXPECT_EQ(noise.SetBpp(3), 1);
    EXPECT_EQ(noise.GetNoise(8, 8, 1, 4)[0], 0);

    // A new setting releases the picture; the next request makes it again.
    EXPECT_EQ(noise.SetBpp(4), 4);
    EXPECT_EQ(noise.GetBpp(), 4);
    EXPECT_EQ(noise.GetNoise(8, 8, 1, 4)[0], 0x18);
    EXPECT_EQ(noise.SetBpp(2), 2);
    EXPECT_EQ(noise.SetBpp(0), 1);
    EXPECT_EQ(noise.GetBpp(), 1);
}

} // namespace
