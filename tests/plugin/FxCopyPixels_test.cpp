/*
 * Checks the routines that copy, clear and measure pixel rectangles. Single pixels are built as
 * raw bytes by Pixel, sent through CopyOne and compared byte for byte with a table, which pins
 * down depth scaling, channel order and rounding. Whole rectangles are then copied from a padded
 * host buffer into a tight plane and back. Buffers are filled beforehand with 0xEE or 0xAB, so a
 * stray or absent write shows up as a wrong byte. The tests share only constants and helpers, so
 * their order does not matter.
 */
#include "renderlink/client/FxCopyPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr unsigned kPremiere = 0;
constexpr unsigned kAfterEffects = 1;
// This one acts as a flag: combined with kAfterEffects it still gives the OFX channel order, as a
// case below checks.
constexpr unsigned kOFX = 0x100;

// One pixel of four channels of type T, as bytes.
template <class T>
std::vector<uint8_t> Pixel(T c0, T c1, T c2, T c3)
{
    const T channels[4] = {c0, c1, c2, c3};
    // The size is four times that of T: 4, 8 or 16 bytes, the three pixel sizes the copy is tested
    // with.
    std::vector<uint8_t> bytes(sizeof channels);
    std::memcpy(bytes.data(), channels, sizeof channels);
    return bytes;
}

// Copies one pixel and returns the destination's bytes.
std::vector<uint8_t> CopyOne(const std::vector<uint8_t>& source, int destinationSize, unsigned layout, int direction)
{
    std::vector<uint8_t> destination(size_t(destinationSize), 0xEE);
    // The destination comes first, then the source, each as data, two zeros, pitch, pixel size and
    // the x and y of the rectangle's corner; width, height, layout and direction follow. With a
    // single pixel the pitch can equal the pixel size.
    EXPECT_EQ(CopyPixels(destination.data(), 0, 0, destinationSize, destinationSize, 0, 0, source.data(), 0, 0,
                         int(source.size()), int(source.size()), 0, 0, 1, 1, layout, direction),
              1);
    return destination;
}

struct ConversionCase {
    const char* what;
    std::vector<uint8_t> source;
    int destinationSize;
    unsigned layout;
    // 0 copies from the host into the plane, 1 from the plane out to the host.
    int direction;
    std::vector<uint8_t> expected;
};

TEST(CopyPixels, ConvertsDepthAndChannelOrderAsEachHostLaysItsPixels)
{
    // After Effects pixels have their four channels reversed, OFX pixels swap the first and third,
    // and Premiere pixels keep their order. Full scale for After Effects 16-bit is 32768, and
    // fractions are dropped: 16384 * 65535 / 32768 is 32767.5 and gives 32767, while 128 * 32768 /
    // 255 gives 16448. Premiere's integer depths differ by a plain shift of 8 bits, so 0xFF
    // becomes 0xFF00 and not 0xFFFF.
    const ConversionCase cases[] = {
        {"AE 8-bit in", Pixel<uint8_t>(255, 10, 20, 30), 4, kAfterEffects, 0, Pixel<uint8_t>(30, 20, 10, 255)},
        {"AE 8-bit out", Pixel<uint8_t>(30, 20, 10, 255), 4, kAfterEffects, 1, Pixel<uint8_t>(255, 10, 20, 30)},
        {"AE 16-bit in to 16-bit plane", Pixel<uint16_t>(32768, 0, 16384, 1), 8, kAfterEffects, 0,
         Pixel<uint16_t>(1, 32767, 0, 65535)},
        {"AE 16-bit out of 16-bit plane", Pixel<uint16_t>(65535, 0, 32767, 1), 8, kAfterEffects, 1,
         Pixel<uint16_t>(0, 16383, 0, 32768)},
        {"AE 16-bit in to 8-bit plane", Pixel<uint16_t>(32768, 0, 16384, 128), 4, kAfterEffects, 0,
         Pixel<uint8_t>(0, 127, 0, 255)},
        {"AE 8-bit plane out to 16-bit", Pixel<uint8_t>(0, 128, 0, 255), 8, kAfterEffects, 1,
         Pixel<uint16_t>(32768, 0, 16448, 0)},
        {"AE float in to 8-bit plane", Pixel<float>(1.0f, 0.5f, 0.25f, 0.0f), 4, kAfterEffects, 0,
         Pixel<uint8_t>(0, 63, 127, 255)},
        {"Premiere 16-bit to 8-bit keeps the high byte", Pixel<uint16_t>(0x1234, 0xFFFF, 0x00FF, 0x8000), 4,
         kPremiere, 0, Pixel<uint8_t>(0x12, 0xFF, 0x00, 0x80)},
        {"Premiere 8-bit to 16-bit", Pixel<uint8_t>(0x12, 0xFF, 0, 1), 8, kPremiere, 1,
         Pixel<uint16_t>(0x1200, 0xFF00, 0, 0x100)},
        {"Premiere float to 8-bit", Pixel<float>(1.5f, 0.5f, 1.0f, 0.0f), 4, kPremiere, 1, Pixel<uint8_t>(255, 127, 255, 0)},
        {"Premiere float to 16-bit", Pixel<float>(1.5f, 0.5f, 1.0f, 0.0f), 8, kPremiere, 1,
         Pixel<uint16_t>(65535, 32767, 65535, 0)},
        {"8-bit to float", Pixel<uint8_t>(255, 0, 128, 1), 16, kPremiere, 0,
         Pixel<float>(1.0f, 0.0f, 128 * (1.0f / 255.0f), 1.0f / 255.0f)},
        {"16-bit to float", Pixel<uint16_t>(65535, 0, 1, 32768), 16, kPremiere, 0,
         Pixel<float>(65535 * (1.0f / 65535.0f), 0.0f, 1.0f / 65535.0f, 32768 * (1.0f / 65535.0f))},
        {"OFX float", Pixel<float>(0.1f, 0.2f, 0.3f, 1.0f), 16, kOFX, 0, Pixel<float>(0.3f, 0.2f, 0.1f, 1.0f)},
        {"OFX 8-bit, any layout with 0x100", Pixel<uint8_t>(1, 2, 3, 4), 4, kOFX | kAfterEffects, 1,
         Pixel<uint8_t>(3, 2, 1, 4)},
        {"OFX 16-bit to 8-bit", Pixel<uint16_t>(0x0100, 0x0200, 0x0300, 0xFFFF), 4, kOFX, 0, Pixel<uint8_t>(3, 2, 1, 255)},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(CopyOne(c.source, c.destinationSize, c.layout, c.direction), c.expected) << c.what;
}

TEST(CopyPixels, ClampsNegativeNaNAndOutOfRangeFloats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Negative numbers and NaN must become 0, infinity and 2.0 full scale. NaN needs its own
    // attention because every ordered comparison with it is false, and converting it to an integer
    // is undefined. The expected values below differ in order only through each layout's channel
    // swap.
    const std::vector<uint8_t> floats = Pixel<float>(-0.5f, nan, infinity, 2.0f);
    EXPECT_EQ(CopyOne(floats, 4, kPremiere, 1), Pixel<uint8_t>(0, 0, 255, 255));
    EXPECT_EQ(CopyOne(floats, 4, kAfterEffects, 1), Pixel<uint8_t>(255, 255, 0, 0));
    EXPECT_EQ(CopyOne(floats, 8, kOFX, 1), Pixel<uint16_t>(65535, 0, 0, 65535));
    // 0.99999 * 65535 is about 65534.3, so the last channel shows that values just under 1 are cut
    // down and not rounded up to full scale.
    EXPECT_EQ(CopyOne(Pixel<float>(-1e30f, -infinity, 1e30f, 0.99999f), 8, kPremiere, 1),
              Pixel<uint16_t>(0, 0, 65535, 65534));
}

TEST(CopyPixels, RefusesNullBuffersAndUnknownPixelSizesWithoutWriting)
{
    std::vector<uint8_t> destination(16, 0xEE);
    const std::vector<uint8_t> source(16, 1);
    // A null source, a null destination and a 3-byte pixel each return 0.
    EXPECT_EQ(CopyPixels(destination.data(), 0, 0, 16, 4, 0, 0, nullptr, 0, 0, 16, 4, 0, 0, 1, 1, kPremiere, 0), 0);
    EXPECT_EQ(CopyPixels(nullptr, 0, 0, 16, 4, 0, 0, source.data(), 0, 0, 16, 4, 0, 0, 1, 1, kAfterEffects, 0), 0);
    EXPECT_EQ(CopyPixels(destination.data(), 0, 0, 16, 3, 0, 0, source.data(), 0, 0, 16, 4, 0, 0, 1, 1, kOFX, 0), 0);
    // A rectangle of zero width or zero height is not an error: it returns 1 and writes nothing.
    EXPECT_EQ(CopyPixels(destination.data(), 0, 0, 16, 4, 0, 0, source.data(), 0, 0, 16, 4, 0, 0, 0, 1, kPremiere, 0), 1);
    EXPECT_EQ(CopyPixels(destination.data(), 0, 0, 16, 4, 0, 0, source.data(), 0, 0, 16, 4, 0, 0, 4, 0, kPremiere, 0), 1);
    EXPECT_EQ(destination, std::vector<uint8_t>(16, 0xEE));
}

// A rectangle moves between buffers of different pitches and origins; nothing outside it is
// touched, and going in and out again gives back what came in, in every layout and depth.
TEST(CopyPixels, CopiesARectangleAndRoundTripsEveryLayoutAndDepth)
{
    const int width = 5, height = 3;
    for (unsigned layout : {kPremiere, kAfterEffects, kOFX}) {
        for (int size : {4, 8, 16}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", " << size << " bytes");
            // A host row holds 8 pixels and 4 spare bytes, 36 bytes for 4-byte pixels, against 20
            // in the plane. With the rectangle at pixel 2 of row 1, there are untouched pixels on
            // all four sides.
            const int hostPitch = (width + 3) * size + 4;
            std::vector<uint8_t> host(size_t(hostPitch) * (height + 2));
            for (size_t i = 0; i < host.size(); ++i)
                host[i] = uint8_t(i * 7);
            if (size == 16) {  // floats within 0..1
                for (size_t i = 0; i + 4 <= host.size(); i += 4) {
                    // Arbitrary bytes could form NaN or values outside the range; i % 97 runs from
                    // 0 to 96, so the quotient stays within 0 and 1.
                    const float value = float(i % 97) / 96.0f;
                    std::memcpy(&host[i], &value, 4);
                }
            } else if (size == 8 && layout == kAfterEffects) {  // 0..32768
                for (size_t i = 0; i + 2 <= host.size(); i += 2) {
                    const uint16_t value = uint16_t((i * 131) % 32769);
                    std::memcpy(&host[i], &value, 2);
                }
            }
            const int planePitch = width * size;
            // The 8 bytes past the last row are a guard against writing beyond the plane.
            std::vector<uint8_t> plane(size_t(planePitch) * height + 8, 0xEE);
            ASSERT_EQ(CopyPixels(plane.data(), 0, 0, planePitch, size, 0, 0, host.data(), 0, 0, hostPitch, size, 2, 1,
                                 width, height, layout, 0),
                      1);
            EXPECT_EQ(plane.back(), 0xEE);
            std::vector<uint8_t> back(host.size(), 0xEE);
            ASSERT_EQ(CopyPixels(back.data(), 0, 0, hostPitch, size, 2, 1, plane.data(), 0, 0, planePitch, size, 0, 0,
                                 width, height, layout, 1),
                      1);
            // After Effects 16-bit channels scale to the full range and back: within one step.
            const bool scaled = size == 8 && layout == kAfterEffects;
            for (int y = 0; y < height + 2; ++y) {
                for (int x = 0; x < hostPitch; x += scaled ? 2 : 1) {
                    const size_t at = size_t(y) * hostPitch + x;
                    // x counts bytes here, not pixels, so the column limits are multiplied by the
                    // pixel size. Rows 1 to 3 and pixels 2 to 6 are inside.
                    const bool inside = y >= 1 && y <= height && x >= 2 * size && x < (2 + width) * size;
                    if (inside && scaled) {
                        uint16_t in, out;
                        std::memcpy(&in, &host[at], 2);
                        std::memcpy(&out, &back[at], 2);
                        // Both directions drop fractions, so a value can lose a step: 1 goes in as
                        // 1 (from 1.99) and comes out as 0 (from 0.5).
                        ASSERT_NEAR(out, in, 1) << "row " << y << ", byte " << x;
                    } else {
                        ASSERT_EQ(back[at], inside ? host[at] : 0xEE) << "row " << y << ", byte " << x;
                    }
                }
            }
        }
    }
}

TEST(ZAlpha, ClearsTheFourthChannelOfTheRectangleOnly)
{
    for (int size : {4, 8, 16}) {
        const int pitch = 4 * size;
        std::vector<uint8_t> buffer(size_t(pitch) * 3, 0xAB);
        EXPECT_EQ(ZAlpha(buffer.data(), 2, 2, pitch, size, 1, 1), 1);
        // The fourth channel starts at three channel widths: for 8-byte pixels these are bytes 6
        // and 7.
        const int channel = size / 4;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                for (int byte = 0; byte < size; ++byte) {
                    const bool cleared = y >= 1 && x >= 1 && x <= 2 && byte >= 3 * channel;
                    EXPECT_EQ(buffer[size_t(y * pitch + x * size + byte)], cleared ? 0 : 0xAB)
                        << size << " bytes, pixel " << x << "," << y;
                }
            }
        }
    }
    std::vector<uint8_t> buffer(64, 0xAB);
    EXPECT_EQ(ZAlpha(nullptr, 2, 2, 16, 4, 0, 0), 0);
    // Unlike CopyPixels, an unsupported pixel size returns 1 here, yet the buffer stays as it was.
    // Only the null buffer returns 0.
    EXPECT_EQ(ZAlpha(buffer.data(), 2, 2, 16, 3, 0, 0), 1);
    EXPECT_EQ(ZAlpha(buffer.data(), 2, 0, 16, 4, 0, 0), 1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
}

TEST(ZAll, ClearsEveryByteOfTheRectangleRows)
{
    std::vector<uint8_t> buffer(48, 0xAB);
    EXPECT_EQ(ZAll(buffer.data(), 2, 2, 16, 4, 1, 1), 1);
    for (size_t i = 0; i < buffer.size(); ++i) {
        const size_t row = i / 16, column = i % 16;
        // Two 4-byte pixels starting at pixel 1 cover columns 4 to 11 of rows 1 and 2.
        EXPECT_EQ(buffer[i], row >= 1 && row <= 2 && column >= 4 && column < 12 ? 0 : 0xAB) << i;
    }
    EXPECT_EQ(ZAll(nullptr, 2, 2, 16, 4, 0, 0), 0);
    EXPECT_EQ(ZAll(buffer.data(), 2, 2, 16, 5, 0, 0), 1);
}

TEST(Rectangles, UnionEmptinessAndEdges)
{
    const PF_LRect source{0, 0, 10, 10};
    const struct {
        PF_LRect destination;
        PF_LRect expected;
    } unions[] = {
        {{5, 5, 5, 9}, {0, 0, 10, 10}},     // empty destination: the source
        {{5, 5, 20, 8}, {0, 0, 20, 10}},    // the smallest rectangle holding both
        {{-3, 2, 4, 30}, {-3, 0, 10, 30}},
        {{2, 2, 3, 3}, {0, 0, 10, 10}},
    };
    for (const auto& c : unions) {
        PF_LRect destination = c.destination;
        UnionLRect(&source, &destination);
        EXPECT_EQ(std::memcmp(&destination, &c.expected, sizeof destination), 0)
            << destination.left << "," << destination.top << "," << destination.right << "," << destination.bottom;
    }
    PF_LRect kept{1, 2, 3, 4};
    // The right side lies left of the left side, so this source is empty and must not widen the
    // destination. Merging it anyway would raise the bottom from 4 to 9.
    const PF_LRect empty{7, 7, 3, 9};
    UnionLRect(&empty, &kept);
    EXPECT_EQ(kept.left, 1);
    EXPECT_EQ(kept.bottom, 4);

    EXPECT_TRUE(IsEmptyRect(PF_LRect{5, 5, 5, 9}));
    // Here the bottom, 8, lies above the top, 9: reversed sides count as empty just as equal ones
    // do.
    EXPECT_TRUE(IsEmptyRect(PF_LRect{0, 9, 5, 8}));
    EXPECT_FALSE(IsEmptyRect(PF_LRect{0, 0, 1, 1}));

    // For edges the right and bottom values belong to the box, so 9 is on the edge and 10 is
    // outside. Matching one side is not enough: (9, 10) has x on the right edge but y beyond the
    // bottom.
    const PF_LRect box{0, 0, 9, 9};
    EXPECT_TRUE(IsEdgePixel(box, 9, 4));
    EXPECT_TRUE(IsEdgePixel(box, 4, 0));
    EXPECT_TRUE(IsEdgePixel(box, 0, 9));
    EXPECT_FALSE(IsEdgePixel(box, 4, 4));
    EXPECT_FALSE(IsEdgePixel(box, 10, 4));
    EXPECT_FALSE(IsEdgePixel(box, 9, 10));
}

}  // namespace
