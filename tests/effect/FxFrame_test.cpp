/*
 * Checks a frame descriptor that holds a pixel address, sizes, a signed row size and a flag word.
 * Create stores these values, IsReady tests them against a request, and GetField derives a view of
 * one field or of the whole picture by changing the height, row size and start address. The tests
 * compare addresses and numbers and never look at pixel contents, so tiny buffers are enough.
 */
#include "effect/FxFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Both field bits, 1 for field 1 and 2 for field 2, so the buffer holds every line.
constexpr int kWhole = 3;
// Set when the first stored row is the top line; it decides which field begins at row 0.
constexpr int kTopDown = 0x10000;

TEST(FxFrame, StartsEmptyAndCreateStoresInArgumentOrder)
{
    CFxFrame frame;
    EXPECT_EQ(frame.GetData(), nullptr);
    EXPECT_EQ(frame.GetWidth(), 0);
    EXPECT_EQ(frame.GetHeight(), 0);
    EXPECT_EQ(frame.GetRowSize(), 0);
    EXPECT_EQ(frame.GetFlags(), 0u);
    EXPECT_EQ(frame.IsReady(0), 0);

    char pixels[16];
    // The flag word is kept bit for bit: 3 + 0x100 + 0x10000 + 0x20000 gives 0x30103, while IsTopD
    // and IsHFliped reduce their bit to 1.
    EXPECT_EQ(frame.Create(4, 2, 16, pixels, kWhole | kTopDown | 0x20000 | 0x100), 1);
    EXPECT_EQ(frame.GetWidth(), 4);
    EXPECT_EQ(frame.GetHeight(), 2);
    EXPECT_EQ(frame.GetRowSize(), 16);
    EXPECT_EQ(frame.GetData(), pixels);
    EXPECT_EQ(frame.GetFlags(), 0x30103u);
    EXPECT_EQ(frame.IsTopD(), 1);
    EXPECT_EQ(frame.IsHFliped(), 1);
}

// Width and height must be positive, while the row size only has to differ from 0. Flags 1 fail a
// request of 3 because one requested bit is absent.
TEST(FxFrame, IsReadyNeedsSizesDataAndEveryRequestedBit)
{
    char pixels[1];
    struct Case {
        int width, height, rowSize;
        bool data;
        int flags, request, ready;
    } cases[] = {
        {4, 2, 16, true, 0, 0, 1},            // a request of 0 checks only sizes and data
        {4, 2, -16, true, kWhole, kWhole, 1}, // rows may run backwards
        {0, 2, 16, true, kWhole, 0, 0},
        {4, 0, 16, true, kWhole, 0, 0},
        {-4, 2, 16, true, kWhole, 0, 0},
        {4, 2, 0, true, kWhole, 0, 0},
        {4, 2, 16, false, kWhole, 0, 0},
        {4, 2, 16, true, 1, kWhole, 0},       // field 2 bit missing
        {4, 2, 16, true, kWhole, kWhole | 0x100, 0},
        {4, 2, 16, true, kWhole | 0x100, kWhole | 0x100, 1},
    };
    for (const Case& c : cases) {
        CFxFrame frame;
        frame.Create(c.width, c.height, c.rowSize, c.data ? pixels : nullptr, c.flags);
        EXPECT_EQ(frame.IsReady(c.request), c.ready)
            << c.width << "x" << c.height << " row " << c.rowSize << " flags " << c.flags << " request " << c.request;
    }
}

TEST(FxFrame, GetFieldHandsOutTheRequestedField)
{
    std::vector<char> pixels(16);
    char* const base = pixels.data();
    struct Case {
        int flags, height, request;
        int ok, height_out, rowFactor, startRow;
    } cases[] = {
        {kWhole | kTopDown, 1080, 1, 1, 540, 2, 1},  // field 1: lines 1, 3, 5 from the top
        {kWhole | kTopDown, 1080, 2, 1, 540, 2, 0},
        {kWhole, 1080, 1, 1, 540, 2, 0},             // bottom-up: field 1 starts at the first stored row
        {kWhole, 1080, 2, 1, 540, 2, 1},
        {kWhole | kTopDown, 1080, 3, 1, 1080, 1, 0}, // the whole frame as stored
        {kWhole, 5, 1, 1, 2, 2, 0},                  // odd height rounds down
        {2, 1080, 2, 1, 540, 1, 0},                  // a buffer that holds field 2 only
        {2 | kTopDown, 1080, 2, 1, 540, 1, 0},
        {2, 1080, 1, 0, 0, 0, 0},                    // ... has no field 1
        {2, 1080, 3, 0, 0, 0, 0},
        {kWhole, 1080, 0, 0, 0, 0, 0},               // a request without a field
        {kWhole | 0x100, 1080, 0x101, 1, 540, 2, 0}, // format bits ride along with the field
        {kWhole, 1080, 0x101, 0, 0, 0, 0},           // ... but must be present
    };
    for (const Case& c : cases) {
        CFxFrame frame;
        frame.Create(720, c.height, 100, base, c.flags);
        int width = -1, height = -1, rowSize = -1;
        void* data = &pixels;
        EXPECT_EQ(frame.GetField(c.request, width, height, rowSize, data), c.ok)
            << "flags " << c.flags << " request " << c.request;
        if (!c.ok) {
            EXPECT_EQ(width, -1);  // outputs untouched on failure
            EXPECT_EQ(data, &pixels);
            continue;
        }
        EXPECT_EQ(width, 720);
        EXPECT_EQ(height, c.height_out) << "flags " << c.flags << " request " << c.request;
        // Taking every second line doubles the step: a top-down whole frame with rows of 100 gives
        // field 1 a row size of 200 and a start at base + 100. A buffer with a single field keeps
        // its 100.
        EXPECT_EQ(rowSize, 100 * c.rowFactor) << "flags " << c.flags << " request " << c.request;
        EXPECT_EQ(data, base + 100 * c.startRow) << "flags " << c.flags << " request " << c.request;
    }
}

TEST(FxFrame, RefusesFieldWhosePitchDoesNotFitIn32Bits)
{
    char pixels[1];
    CFxFrame frame;
    // Field 1 would need a row size of 2 x 0x40000000 = 0x80000000, one above the largest int, so
    // it is refused. The whole frame needs no doubling and passes.
    frame.Create(16, 4, 0x40000000, pixels, kWhole);
    int width = 0, height = 0, rowSize = 0;
    void* data = nullptr;
    EXPECT_EQ(frame.GetField(1, width, height, rowSize, data), 0);
    EXPECT_EQ(frame.GetField(3, width, height, rowSize, data), 1);
    EXPECT_EQ(rowSize, 0x40000000);

    frame.Create(16, 4, -0x3FFFFFFF, pixels, kWhole);
    EXPECT_EQ(frame.GetField(1, width, height, rowSize, data), 1);
    EXPECT_EQ(rowSize, -0x7FFFFFFE);
}

TEST(FxFrame, ComparesShapeNotPixelsAndAssignmentCopiesEverything)
{
    char first[1], second[1];
    CFxFrame a, b;
    a.Create(8, 4, 32, first, kWhole);
    b.Create(8, 4, 32, second, kWhole);
    EXPECT_FALSE(a != b);

    // Each entry changes one property of a, so a comparison that skips that property fails on its
    // own row.
    const struct {
        int width, height, rowSize, flags;
    } differences[] = {{9, 4, 32, kWhole}, {8, 5, 32, kWhole}, {8, 4, 36, kWhole}, {8, 4, 32, kWhole | kTopDown}};
    for (const auto& d : differences) {
        CFxFrame other;
        other.Create(d.width, d.height, d.rowSize, first, d.flags);
        EXPECT_TRUE(a != other) << d.width << "x" << d.height << " row " << d.rowSize << " flags " << d.flags;
    }

    CFxFrame copy;
    EXPECT_EQ(&(copy = b), &copy);
    // Assignment copies the pointer, so both frames then refer to the same pixels.
    EXPECT_EQ(copy.GetData(), second);
    EXPECT_FALSE(copy != b);
}

} // namespace
