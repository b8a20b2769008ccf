/*
 * Checks how pixel worlds store colours in six formats and what copying and filling do to them.
 * Most tests build the 2 x 2 picture of Quad, run one operation and compare pixels read back with
 * FxHostReadPixel, allowing the rounding that Tolerance gives for the format. Since writing and
 * reading could share a mistake that cancels out, the byte order test looks at the raw memory
 * instead.
 */
#include "fxhost/FxHostWorld.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Three ARGB formats, then three BGRA ones, each group going from 4 to 8 to 16 bytes a pixel. A
// format added here runs through all the loops below, but Tolerance knows only these three sizes.
constexpr PF_PixelFormat kFormats[] = {PF_PixelFormat_ARGB32,       PF_PixelFormat_ARGB64,
                                       PF_PixelFormat_ARGB128,      PrPixelFormat_BGRA_4444_8u,
                                       PrPixelFormat_BGRA_4444_16u, PrPixelFormat_BGRA_4444_32f};

std::string Name(PF_PixelFormat format)
{
    // The code's four bytes are used as text in failure messages; the fifth byte stays zero and
    // ends the string.
    char text[5] = {};
    std::memcpy(text, &format, 4);
    return text;
}

bool Premiere(PF_PixelFormat format)
{
    // Whatever is not ARGB counts as Premiere's, so the flag given to the world follows from the
    // format alone.
    return !PF_PixelFormatIsARGB(format);
}

// Quantisation step of the coarser of two formats.
float Tolerance(PF_PixelFormat a, PF_PixelFormat b)
{
    const int bytes = std::min(PF_PixelFormatBytes(a), PF_PixelFormatBytes(b));
    // Rounding to the nearest step is off by half a step at most: between ARGB32 and ARGB128 the
    // smaller size is 4 bytes, which allows 0.5 / 255, about 0.002. The added 1e-6 absorbs float
    // error.
    return bytes == 4 ? 0.5f / 255 + 1e-6f : bytes == 8 ? 0.5f / 32768 + 1e-6f : 1e-6f;
}

void ExpectColor(const FxHostColor& got, const FxHostColor& want, float tolerance, const std::string& where)
{
    EXPECT_NEAR(got.alpha, want.alpha, tolerance) << where;
    EXPECT_NEAR(got.red, want.red, tolerance) << where;
    EXPECT_NEAR(got.green, want.green, tolerance) << where;
    EXPECT_NEAR(got.blue, want.blue, tolerance) << where;
}

// A 2 x 2 picture, one colour a pixel, top row first.
const FxHostColor kQuad[4] = {{1, 1, 0, 0}, {1, 0, 1, 0}, {0.5f, 0, 0, 1}, {0, 0.25f, 0.5f, 0.75f}};

FxHostWorld Quad(PF_PixelFormat format)
{
    FxHostWorld world(2, 2, format, Premiere(format), 12);
    // The index runs along the rows, so i = 2 is column 0 of row 1.
    for (int i = 0; i < 4; ++i)
        FxHostWritePixel(world.World(), i % 2, i / 2, kQuad[i]);
    return world;
}

TEST(FxHostWorld, ChannelsLieInTheFormatsByteOrder)
{
    struct Case {
        PF_PixelFormat format;
        uint8_t bytes[4];  // the first channel of each 8-bit or the low byte of wider ones
    };
    FxHostWorld argb(1, 1, PF_PixelFormat_ARGB32, false);
    // The four values differ, so swapped channels cannot go unnoticed: 0.2, 0.4 and 0.6 of 255 are
    // 51, 102 and 153.
    FxHostWritePixel(argb.World(), 0, 0, FxHostColor{1.0f, 0.2f, 0.4f, 0.6f});
    const auto* a = static_cast<const uint8_t*>(argb.World().data);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[1], 51);
    EXPECT_EQ(a[2], 102);
    EXPECT_EQ(a[3], 153);
    FxHostWorld bgra(1, 1, PrPixelFormat_BGRA_4444_8u, true);
    FxHostWritePixel(bgra.World(), 0, 0, FxHostColor{1.0f, 0.2f, 0.4f, 0.6f});
    const auto* b = static_cast<const uint8_t*>(bgra.World().data);
    EXPECT_EQ(b[0], 153);
    EXPECT_EQ(b[1], 102);
    EXPECT_EQ(b[2], 51);
    EXPECT_EQ(b[3], 255);
    // A Premiere world repeats its format in the reserved field, and an After Effects world leaves
    // it zero.
    EXPECT_EQ(bgra.World().reserved, PrPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(argb.World().reserved, 0u);

    FxHostWorld deep(1, 1, PF_PixelFormat_ARGB64, false);
    FxHostWritePixel(deep.World(), 0, 0, FxHostColor{1.0f, 0.5f, 0, 0});
    uint16_t channels[4];
    std::memcpy(channels, deep.World().data, sizeof channels);
    // Full scale is 32768 in this format, not 65535, so one half is exactly 16384.
    EXPECT_EQ(channels[0], 32768);
    EXPECT_EQ(channels[1], 16384);
    // Premiere's 16-bit channels use the full 16 bits.
    FxHostWorld full(1, 1, PrPixelFormat_BGRA_4444_16u, true);
    FxHostWritePixel(full.World(), 0, 0, FxHostColor{1.0f, 0.5f, 0, 0});
    std::memcpy(channels, full.World().data, sizeof channels);
    // In BGRA order alpha comes last and red before it. Half of 65535 is 32767.5, which rounds up
    // to 32768.
    EXPECT_EQ(channels[3], 65535);
    EXPECT_EQ(channels[2], 32768);
}

TEST(FxHostWorld, CopiesBetweenEveryPairOfFormats)
{
    for (PF_PixelFormat from : kFormats) {
        for (PF_PixelFormat to : kFormats) {
            const FxHostWorld source = Quad(from);
            FxHostWorld destination(2, 2, to, Premiere(to));
            // Null rectangles mean the whole world on both sides. The loops also pair each format
            // with itself.
            ASSERT_EQ(FxHostCopyWorld(source.World(), destination.World(), nullptr, nullptr), PF_Err_NONE);
            for (int i = 0; i < 4; ++i)
                ExpectColor(FxHostReadPixel(destination.World(), i % 2, i / 2), kQuad[i], Tolerance(from, to),
                            Name(from) + " to " + Name(to));
        }
    }
}

TEST(FxHostWorld, CopyScalesToTheNearestPixelAndKeepsOutsideTheRectangle)
{
    struct Case {
        PF_LRect destination;      // into a 4 x 4 world
        int x, y;                  // a destination pixel
        int quadPixel;             // the source pixel it shows, -1: untouched (transparent black)
    };
    // Rectangles are left, top, right, bottom with the last two exclusive. A pixel's centre is
    // scaled back to the source: column 1 of 4 gives 1.5 * 2 / 4 = 0.75, so source column 0, and
    // column 2 gives 1.25, so column 1.
    const Case cases[] = {
        {{0, 0, 4, 4}, 0, 0, 0}, {{0, 0, 4, 4}, 1, 1, 0}, {{0, 0, 4, 4}, 2, 0, 1}, {{0, 0, 4, 4}, 3, 3, 3},
        {{0, 0, 4, 4}, 0, 2, 2}, {{1, 1, 3, 3}, 1, 1, 0}, {{1, 1, 3, 3}, 2, 2, 3}, {{1, 1, 3, 3}, 0, 0, -1},
        {{0, 0, 1, 1}, 0, 0, 3},  // four pixels down to one: the centre lies on a corner, the lower right wins
    };
    for (PF_PixelFormat format : kFormats) {
        for (const Case& c : cases) {
            const FxHostWorld source = Quad(format);
            FxHostWorld destination(4, 4, format, Premiere(format), 4);
            ASSERT_EQ(FxHostCopyWorld(source.World(), destination.World(), nullptr, &c.destination), PF_Err_NONE);
            const FxHostColor want = c.quadPixel < 0 ? FxHostColor{} : kQuad[c.quadPixel];
            ExpectColor(FxHostReadPixel(destination.World(), c.x, c.y), want, Tolerance(format, format),
                        Name(format) + " pixel " + std::to_string(c.x) + "," + std::to_string(c.y));
        }
    }
}

TEST(FxHostWorld, FillsWithAColourOrTransparentBlack)
{
    const PF_Pixel orange{255, 255, 128, 0};
    const FxHostColor orangeColor{1, 1, 128 / 255.0f, 0};
    for (PF_PixelFormat format : kFormats) {
        FxHostWorld world = Quad(format);
        // This covers the right column only, so the pixel at 0,0 has to keep its colour.
        const PF_LRect right{1, 0, 2, 2};
        ASSERT_EQ(FxHostFillWorld(world.World(), &orange, &right), PF_Err_NONE);
        const float tolerance = Tolerance(format, format);
        ExpectColor(FxHostReadPixel(world.World(), 0, 0), kQuad[0], tolerance, Name(format));
        ExpectColor(FxHostReadPixel(world.World(), 1, 0), orangeColor, tolerance, Name(format));
        ExpectColor(FxHostReadPixel(world.World(), 1, 1), orangeColor, tolerance, Name(format));
        ASSERT_EQ(FxHostFillWorld(world.World(), nullptr, nullptr), PF_Err_NONE);
        // Zero is exact in every format, hence no tolerance.
        for (int i = 0; i < 4; ++i)
            ExpectColor(FxHostReadPixel(world.World(), i % 2, i / 2), FxHostColor{}, 0, Name(format));
    }
}

TEST(FxHostWorld, RefusesWorldsWithoutPixelsAndRectanglesOutside)
{
    FxHostWorld world = Quad(PF_PixelFormat_ARGB32);
    FxHostWorld empty;
    // The first rectangle ends at column 3 of a world 2 wide; the second has its right edge left
    // of its left edge.
    const PF_LRect outside{0, 0, 3, 2};
    const PF_LRect inverted{2, 0, 1, 2};
    EXPECT_EQ(FxHostCopyWorld(empty.World(), world.World(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(FxHostCopyWorld(world.World(), world.World(), &outside, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(FxHostFillWorld(world.World(), nullptr, &inverted), PF_Err_BAD_CALLBACK_PARAM);
    // Only the format is changed in this copy of the description, which still points to the same
    // pixels, so the refusal can come only from the format.
    PF_EffectWorld unknown = world.World();
    unknown.host_format = PF_PixelFormat_INVALID;
    EXPECT_EQ(FxHostFillWorld(unknown, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    ExpectColor(FxHostReadPixel(world.World(), 0, 0), kQuad[0], 0.002f, "untouched");
}

}  // namespace
