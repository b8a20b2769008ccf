// A frame on its way to the render front: what each host pixel format means, the frame rate
// and timing words, and the frame record of one- and two-input effects and of one field.
#include "plugin/frame/FxRenderFrame.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderFrame, PixelFormatsGiveBytesFormatBitsAndChannelOrder)
{
    struct Row {
        PF_PixelFormat format;
        bool known;
        int bytes;
        uint32_t bits;
        int order;
    };
    // An unknown format differs from 8-bit BGRA only in its known flag. It still gets 4 bytes, no
    // format bits and channel order 0, so a caller must look at known to tell the two apart.
    const Row rows[] = {
        {PF_PixelFormat_ARGB32, true, 4, 0, 1},
        {PF_PixelFormat_ARGB64, true, 8, 0x100, 1},
        {PF_PixelFormat_ARGB128, true, 16, 0xA00, 1},
        {PrPixelFormat_BGRA_4444_8u, true, 4, 0, 0},
        {PrPixelFormat_BGRA_4444_16u, true, 8, 0x100, 0},
        {PrPixelFormat_BGRA_4444_32f, true, 16, 0xA00, 0},
        {PF_PixelFormat_INVALID, false, 4, 0, 0},
        {0x12345678, false, 4, 0, 0},
    };
    for (const Row& row : rows) {
        const FxPixelFormatInfo info = FxPixelFormatOf(row.format);
        EXPECT_EQ(info.known, row.known) << std::hex << row.format;
        EXPECT_EQ(info.bytesPerPixel, row.bytes) << std::hex << row.format;
        EXPECT_EQ(info.formatBits, row.bits) << std::hex << row.format;
        EXPECT_EQ(info.channelOrder, row.order) << std::hex << row.format;
    }
}

TEST(RenderFrame, FrameRateIsHeldBetweenThreeAndOneHundredTwentyAndAZeroStepCountsAsOne)
{
    struct Row {
        uint32_t scale;
        int32_t step;
        int32_t rate;
    };
    // The quotient is cut to a whole number, then held in range: 2997/100 is 29.97 and gives 29,
    // 10/5 is 2 and rises to 3, 1000/1 falls to 120. 25/0 is taken as 25/1 and gives 25.
    const Row rows[] = {{30, 1, 30}, {2997, 100, 29}, {600, 20, 30}, {1, 1, 3}, {10, 5, 3}, {1000, 1, 120},
        {240, 2, 120}, {25, 0, 25}, {0, 1, 3}, {0, 0, 3}, {5000, 0, 120}};
    for (const Row& row : rows)
        EXPECT_EQ(FxFrameRate(row.scale, row.step), row.rate) << row.scale << "/" << row.step;
}

TEST(RenderFrame, TimingWordsComeFromTheHostsTimes)
{
    PF_InData in{};
    in.time_scale = 30;
    in.total_time = 300;
    in.current_time = 120;
    in.pixel_aspect_ratio = PF_RationalScale{10, 11};
    tagDSADAPTER record{};
    // A time step of 2 turns host times into frame counts: 30/2 is 15, 300/2 is 150 and 120/2 is
    // 60.
    FxFillTiming(record, &in, 2);
    EXPECT_EQ(record.FrameRate, 15);
    EXPECT_EQ(record.Duration, 150);
    EXPECT_EQ(record.Frame, 60);
    EXPECT_DOUBLE_EQ(record.PixelAspect, 10.0 / 11.0);
    // A zero denominator must give a pixel aspect of 1.0 rather than a division by zero, and a
    // step of 0 leaves the times undivided.
    in.pixel_aspect_ratio = PF_RationalScale{1, 0};
    FxFillTiming(record, &in, 0);
    EXPECT_EQ(record.Duration, 300);
    EXPECT_EQ(record.Frame, 120);
    EXPECT_EQ(record.PixelAspect, 1.0);
}

TEST(RenderFrame, TheRecordNamesTheFilterModeTheBuffersAndTheFieldOnly)
{
    uint8_t pixels[3][64] = {};
    // The two worlds and the second input have different pitches (48, 40, 56), so a pitch written
    // into the wrong word of the record shows up.
    PF_EffectWorld input{pixels[0], 48, 4, 1, {}, 0, 0, {1, 1}, 0, PF_PixelFormat_ARGB64};
    PF_EffectWorld output{pixels[1], 40, 4, 1, {}, 0, 0, {1, 1}, 0, PF_PixelFormat_ARGB64};
    const FxPixelFormatInfo format = FxPixelFormatOf(PF_PixelFormat_ARGB64);
    char block[4] = "EFX";
    const FxSecondInput second{pixels[2], 56, true, false};
    tagDSADAPTER record = FxFrameRecord(true, format, FX_FIELD_UPPER, 4, 2, input, second, output, pixels[1] + 8, block);
    EXPECT_EQ(record.FilterMode, 0x10008u);
    // The format bits 0x100 joined with channel order 1.
    EXPECT_EQ(record.PixelFormat, 0x101u);
    EXPECT_EQ(record.Width, 4);
    // The height is the 2 passed in, not the 1 of the worlds.
    EXPECT_EQ(record.Height, 2);
    EXPECT_EQ(record.Input1Pitch, 48);
    EXPECT_EQ(record.Input2Pitch, 56);
    EXPECT_EQ(record.OutputPitch, 40);
    EXPECT_EQ(record.pInput1, pixels[0]);
    EXPECT_EQ(record.pInput2, pixels[2]);
    // The output pointer is the one passed in, 8 bytes past the start of the output world's
    // pixels.
    EXPECT_EQ(record.pOutput, pixels[1] + 8);
    EXPECT_EQ(record.pInstance, block);
    EXPECT_EQ(record.ClearAlpha2, 0u);
    // Timing stays zero here because FxFillTiming writes those words in a step of its own.
    EXPECT_EQ(record.FrameRate, 0);
    EXPECT_EQ(record.TopDown, 0);
    EXPECT_EQ(record.pRegion, nullptr);

    // This second input names the first input's own pixels and pitch, with both flags the other
    // way round.
    const FxSecondInput standIn{pixels[0], 48, false, true};
    record = FxFrameRecord(false, FxPixelFormatOf(PrPixelFormat_BGRA_4444_32f), FX_FIELD_WHOLE, 4, 1, input, standIn,
        output, pixels[1], block);
    EXPECT_EQ(record.FilterMode, 0x10001u);
    // Bits 0xA00 with channel order 0 come out as 0xA03, so the low bits are not a plain copy of
    // channelOrder.
    EXPECT_EQ(record.PixelFormat, 0xA03u);
    EXPECT_EQ(record.ClearAlpha2, 1u);
}

} // namespace
