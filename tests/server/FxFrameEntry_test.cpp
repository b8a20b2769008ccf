// The frame entry over a stand-in effect that draws pixel by pixel: what it hands the effect,
// when a frame goes in one pass and when in tiles, where the seams fall, that every output
// pixel is written exactly once, and that tiled frames match the whole-frame result.
#include "effect/FxEffect.h"
#include "server/FxFrameEntry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The stand-in: records what it is told and draws into its output frame. In Draw::Bytes every
// output byte is a function of the same byte of both inputs; in Draw::Stamp pixel byte 0 is
// input-1 byte 0 plus one (so a pixel written twice shows 2 when its tile read the plane it
// writes) and bytes 1 and 2 the number of the pass that drew it.
class StandInEffect : public CFxEffect {
public:
    enum class Draw { Bytes, Stamp };
    // One record per Execute call, filled in two steps: SetTileInfo sets the four geometry values
    // and the scale, then Execute adds what it finds on the output frame. Sizes and points are in
    // pixels and frame lines, rowSize is in bytes.
    struct Pass {
        CSize frameSize, fullSize;
        CPoint firstPoint, tileOffset;
        unsigned scale = 0;
        int filterMode = 0;
        int width = 0, height = 0, rowSize = 0, fieldMode = 0;
    };

    // The result depends only on the two bytes at the same position, so a tile gives the same
    // bytes as the whole frame wherever its edges fall. For example 0x0F and 0xF0 differ in every
    // bit, which gives 255 - 255 = 0, while two equal bytes give 255.
    static uint8_t Mix(uint8_t a, uint8_t b) { return uint8_t(255 - (a ^ b)); }

    int GetLoadedEffectTilingCaps() const override { return tilingCaps; }
    void SetData(void* block, int* ids, int n) override
    {
        // Each call adds an entry, so the vector's size also counts the calls; the null list and
        // the count keep the latest call only.
        dataBlocks.push_back(block);
        dataListNull = ids == nullptr;
        dataCount = n;
    }
    void SetTileInfo(CSize frameSize, CSize fullSize, CPoint firstPoint, CPoint tileOffset, unsigned scale) override
    {
        // The base version still runs, so the override only adds the recording and the effect's
        // own tile state is set as usual.
        CFxEffect::SetTileInfo(frameSize, fullSize, firstPoint, tileOffset, scale);
        // Starts a fresh record, so nothing from the previous pass is left in it. The five zeros
        // are placeholders that Execute overwrites, which is why this call has to come before
        // Execute for the geometry to belong to the right pass.
        next = Pass{frameSize, fullSize, firstPoint, tileOffset, scale, 0, 0, 0, 0, 0};
    }
    int Execute(int mode) override
    {
        // Frames 0 and 1 are the inputs and frame 2 is the output; size and pixel format are read
        // from the output alone, while each frame keeps its own row size.
        const CFxFrame& in1 = *GetFrame(0);
        const CFxFrame& in2 = *GetFrame(1);
        const CFxFrame& out = *GetFrame(2);
        next.filterMode = GetFilterMode();
        next.width = out.GetWidth();
        next.height = out.GetHeight();
        next.rowSize = out.GetRowSize();
        next.fieldMode = mode;
        // Stored before drawing, so the pass number below is the index of this very record: the
        // first pass draws with number 0.
        passes.push_back(next);
        const unsigned flags = out.GetFlags();
        // The 0x200 bit is tested first and means 16 bytes, then 0x100 means 8, and with neither a
        // pixel has 4. Format() below builds words that follow the same reading.
        const int pixelSize = (flags & 0x200) ? 16 : (flags & 0x100) ? 8 : 4;
        // With both low bits set the frame holds all its lines. Any other value is a single field,
        // whose height still counts frame lines, so a height of 4096 means 2048 stored rows.
        const int rows = (flags & 3) == 3 ? out.GetHeight() : out.GetHeight() / 2;
        const int passNumber = int(passes.size()) - 1;
        for (int y = 0; y < rows; ++y) {
            // The row offset is computed in 64 bits, because row number times row size can pass
            // the range of int in a large frame.
            const auto* a = static_cast<const uint8_t*>(in1.GetData()) + int64_t(y) * in1.GetRowSize();
            const auto* b = static_cast<const uint8_t*>(in2.GetData()) + int64_t(y) * in2.GetRowSize();
            auto* o = static_cast<uint8_t*>(out.GetData()) + int64_t(y) * out.GetRowSize();
            for (int x = 0; x < out.GetWidth(); ++x) {
                if (draw == Draw::Bytes) {
                    for (int k = 0; k < pixelSize; ++k)
                        o[x * pixelSize + k] = Mix(a[x * pixelSize + k], b[x * pixelSize + k]);
                } else {
                    // Stamp mode assumes 4-byte pixels. The byte is read from input 1 just before
                    // it is written, so when both are the same memory the value counts up.
                    o[x * 4] = uint8_t(a[x * 4] + 1);
                    // The number is split low byte first, so pass 17 is stored as 17, 0, and the
                    // seam test puts it together again with a shift by 8.
                    o[x * 4 + 1] = uint8_t(passNumber);
                    o[x * 4 + 2] = uint8_t(passNumber >> 8);
                    o[x * 4 + 3] = 0;
                }
            }
        }
        return 0;
    }

    // These two accessors open up members of the base class that the tests could not read from
    // outside.
    int HostVersion() const { return m_nHostVersion; }
    int SetupWord() const { return m_nSetup; }

    // Zero declares no tiling, and the entry then draws up to 16384 columns or rows in one pass;
    // the tests set 1, which lowers that limit to 8192.
    int tilingCaps = 0;
    Draw draw = Draw::Bytes;
    std::vector<Pass> passes;
    std::vector<void*> dataBlocks;
    // This and dataCount start at values the entry does not pass, so a missing SetData call cannot
    // look like a null list with count 0.
    bool dataListNull = false;
    int dataCount = -1;

private:
    Pass next;
};

// Pixel format word of a whole frame (field mode 3) with this pixel size.
uint32_t Format(int pixelSize, int fieldMode = 3)
{
    // The field mode sits in the two low bits and the pixel size in the higher ones: Format(16)
    // gives 0xA03, Format(8) gives 0x103, and Format(4, 1) gives just 1.
    return uint32_t(fieldMode) | (pixelSize == 16 ? 0xA00u : pixelSize == 8 ? 0x100u : 0u);
}

// Three planes of random bytes (the output's outside the picture included, to show what the
// entry leaves alone) and the record over them.
struct TestFrame {
    TestFrame(int width, int height, int pixelSize, uint32_t format, int pitch = 0)
        : pixelSize(pixelSize), pitch(pitch ? pitch : width),
          rows((format & 3) == 3 ? height : height / 2)
    {
        // The pitch counts pixels, not bytes, hence the multiplication by the pixel size. The
        // member is named through this-> because the parameter of the same name may still be 0,
        // meaning "as wide as the picture".
        const size_t bytes = size_t(this->pitch) * size_t(rows) * size_t(pixelSize);
        // The seed comes from the size alone, so a failing case sees the same bytes on every run.
        std::mt19937 random(uint32_t(width * 31 + height));
        for (auto* plane : {&input1, &input2, &output}) {
            plane->resize(bytes);
            for (auto& byte : *plane)
                byte = uint8_t(random());
        }
        record.FilterMode = 0x40;
        record.PixelFormat = format;
        record.Width = width;
        record.Height = height;
        record.Input1Pitch = record.Input2Pitch = record.OutputPitch = this->pitch;
        record.PixelAspect = 1.0;
        // The record points into the vectors of this object, so they must not be resized, nor the
        // object copied and the original dropped, while the record is in use.
        record.pInput1 = input1.data();
        record.pInput2 = input2.data();
        record.pOutput = output.data();
    }

    // The output as one pass of the byte-wise stand-in draws it; bytes outside the picture
    // keep their values.
    std::vector<uint8_t> WholeFrameResult() const
    {
        // Starts from a copy of the current output, so this has to be called before the frame is
        // rendered; afterwards the copy would already hold the entry's own bytes outside the
        // picture.
        std::vector<uint8_t> expected = output;
        const size_t rowBytes = size_t(pitch) * size_t(pixelSize);
        for (size_t y = 0; y < size_t(rows); ++y) {
            // Runs over the picture's width and not the pitch. With 8193 columns in rows of 8200,
            // the last 7 pixels of each row stay as they were.
            for (size_t i = 0; i < size_t(record.Width) * size_t(pixelSize); ++i)
                expected[y * rowBytes + i] = StandInEffect::Mix(input1[y * rowBytes + i], input2[y * rowBytes + i]);
        }
        return expected;
    }

    int pixelSize;
    int pitch;
    int rows;
    std::vector<uint8_t> input1, input2, output;
    tagDSADAPTER record{};
};

TEST(FxFrameEntry, TiledFramesMatchTheWholeFrameResult)
{
    struct Case {
        const char* what;
        int width, height, pixelSize, tilingCaps, fieldMode, pitch;
        size_t passes;
    };
    // Tiles are 2048 long and start 1536 apart, so a side of n needs 1 + ceil((n - 2048) / 1536)
    // of them: 16385 gives 1 + 10 = 11 and 8193 gives 1 + 5 = 6. One less, 16384 or 8192, is the
    // longest side still drawn in one pass.
    const Case cases[] = {
        {"16384 columns without declared tiling: one pass", 16384, 1, 4, 0, 3, 0, 1},
        {"16384 columns of 16-byte pixels without declared tiling: one pass", 16384, 1, 16, 0, 3, 0, 1},
        {"16385 columns without declared tiling: tiles of 2048", 16385, 1, 4, 0, 3, 0, 11},
        {"16385 rows without declared tiling", 1, 16385, 8, 0, 3, 0, 11},
        {"8192 columns of 4-byte pixels with tiling: one pass", 8192, 1, 4, 1, 3, 0, 1},
        {"8192 columns of 8-byte pixels with tiling: one pass", 8192, 1, 8, 1, 3, 0, 1},
        {"8192 columns of 16-byte pixels with tiling: one pass", 8192, 1, 16, 1, 3, 0, 1},
        {"8193 columns of 4-byte pixels with tiling", 8193, 1, 4, 1, 3, 0, 6},
        {"8193 columns of 8-byte pixels with tiling", 8193, 1, 8, 1, 3, 0, 6},
        {"8193 columns of 16-byte pixels with tiling", 8193, 3, 16, 1, 3, 0, 6},
        {"8193 columns in rows longer than the picture", 8193, 2, 4, 1, 3, 8200, 6},
        {"a picture narrower than a tile: only row seams", 300, 8193, 4, 1, 3, 0, 6},
        {"one field of 16386 lines: 8193 stored rows", 3, 16386, 4, 1, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFrame frame(c.width, c.height, c.pixelSize, Format(c.pixelSize, c.fieldMode), c.pitch);
        const std::vector<uint8_t> expected = frame.WholeFrameResult();
        StandInEffect effect;
        effect.tilingCaps = c.tilingCaps;
        RenderFrameRecord(&effect, &frame.record, 2);
        ASSERT_EQ(effect.passes.size(), c.passes);
        EXPECT_TRUE(frame.output == expected);
        for (const StandInEffect::Pass& pass : effect.passes) {
            EXPECT_EQ(pass.fieldMode, c.fieldMode);
            // Tiles draw into rows of a fixed 2048 pixels even when the tile itself is narrower,
            // and their filter mode is the record's 0x40 with 0x200 added.
            if (c.passes > 1) {
                EXPECT_LE(pass.width, 2048);
                EXPECT_EQ(pass.rowSize, 2048 * c.pixelSize);
                EXPECT_EQ(pass.filterMode, 0x240);
                // A field's tile height counts two frame lines for each stored row, so it has to
                // be even; for whole frames the modulus of 1 lets every height through.
                EXPECT_EQ(pass.height % (c.fieldMode == 3 ? 1 : 2), 0);
            }
        }
        // A side that fits in one tile is not cut, so each pass has the picture's full width.
        if (c.width <= 2048) {
            for (const StandInEffect::Pass& pass : effect.passes)
                EXPECT_EQ(pass.width, c.width);
        }
    }
}

// A 3600-wide frame tiled by rows and columns: seams at 1792 and 3328 across, and every 1536
// rows from 1792 down; each pixel written once.
TEST(FxFrameEntry, SeamsLieInTheMiddleOfTheOverlapsAndEveryPixelIsWrittenOnce)
{
    const int width = 3600;
    const int height = 8193;
    // Starts at zero, so byte 0 of a pixel ends up as the number of times it was written.
    std::vector<uint8_t> plane(size_t(width) * height * 4, 0);
    tagDSADAPTER record{};
    record.PixelFormat = 3;
    record.Width = width;
    record.Height = height;
    record.Input1Pitch = record.Input2Pitch = record.OutputPitch = width;
    // The output is its own input: a tile reads what earlier tiles wrote, so a pixel written
    // twice counts 2.
    record.pInput1 = record.pInput2 = record.pOutput = plane.data();
    StandInEffect effect;
    effect.tilingCaps = 1;
    effect.draw = StandInEffect::Draw::Stamp;
    RenderFrameRecord(&effect, &record, 2);

    // Across, 3600 needs three tiles and the last is 528 wide; down, 8193 needs six and the last
    // has 513 rows.
    ASSERT_EQ(effect.passes.size(), 3u * 6u);
    const int64_t columnStarts[] = {0, 1536, 3072};
    // Tiles run left to right, then on to the next row of tiles, so i % 3 is the column and i / 3
    // the row. The picture is bottom-up, so the y offset equals the first stored row.
    for (size_t i = 0; i < effect.passes.size(); ++i) {
        EXPECT_EQ(effect.passes[i].tileOffset.x, columnStarts[i % 3]);
        EXPECT_EQ(effect.passes[i].tileOffset.y, int64_t(i / 3) * 1536);
    }
    // Tile column or row of a position along one side.
    auto tileIndex = [](int position, int last) { return position < 1792 ? 0 : std::min(1 + (position - 1792) / 1536, last); };
    struct Seam {
        int position, tile;
    };
    // Checks the helper on both sides of each column seam first, since the pixel loop below relies
    // on it.
    for (const Seam& s : {Seam{0, 0}, Seam{1791, 0}, Seam{1792, 1}, Seam{3327, 1}, Seam{3328, 2}, Seam{3599, 2}})
        EXPECT_EQ(tileIndex(s.position, 2), s.tile) << s.position;
    int wrong = 0;
    // Both loops stop after five bad pixels, because one misplaced seam would otherwise report
    // thousands.
    for (int y = 0; y < height && wrong < 5; ++y) {
        for (int x = 0; x < width && wrong < 5; ++x) {
            const uint8_t* pixel = &plane[(size_t(y) * width + x) * 4];
            const int pass = pixel[1] | (pixel[2] << 8);
            const int expectedPass = tileIndex(y, 5) * 3 + tileIndex(x, 2);
            // The write count is needed beside the pass number: a pixel never written holds zeros
            // and would pass for one drawn by tile 0.
            if (pixel[0] != 1 || pass != expectedPass) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") written " << int(pixel[0]) << " times, by tile "
                              << pass << " instead of " << expectedPass;
                ++wrong;
            }
        }
    }
}

// Tile offsets count frame lines from the picture's bottom: a top-down picture's first stored
// rows are its top.
TEST(FxFrameEntry, TileOffsetsFollowTheRowOrder)
{
    struct Case {
        const char* what;
        int topDown, fieldMode, height;
        int64_t firstY, lastY, firstHeight, lastHeight;
    };
    // Each case has 10000 stored rows, so the seventh and last tile starts at row 9216 and has 784
    // rows. Top-down, the first tile's offset is 10000 - 2048 = 7952 and the last one's is 0. In a
    // field both offsets and heights double: 9216 becomes 18432 and 784 becomes 1568.
    const Case cases[] = {
        {"top-down whole frame", 1, 3, 10000, 7952, 0, 2048, 784},
        {"bottom-up whole frame", 0, 3, 10000, 0, 9216, 2048, 784},
        {"bottom-up field: frame lines twice the stored rows", 0, 2, 20000, 0, 18432, 4096, 1568},
        {"top-down field", 1, 1, 20000, 15904, 0, 4096, 1568},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFrame frame(1, c.height, 4, Format(4, c.fieldMode));
        frame.record.TopDown = c.topDown;
        StandInEffect effect;
        effect.tilingCaps = 1;
        RenderFrameRecord(&effect, &frame.record, 2);
        ASSERT_EQ(effect.passes.size(), 7u);
        EXPECT_EQ(effect.passes.front().tileOffset.y, c.firstY);
        EXPECT_EQ(effect.passes.back().tileOffset.y, c.lastY);
        EXPECT_EQ(effect.passes.front().height, c.firstHeight);
        EXPECT_EQ(effect.passes.back().height, c.lastHeight);
        for (const StandInEffect::Pass& pass : effect.passes) {
            EXPECT_EQ(pass.frameSize.cx, 1);
            EXPECT_EQ(pass.frameSize.cy, c.height);
            EXPECT_EQ(pass.fullSize.cy, c.height);
            EXPECT_EQ(pass.firstPoint.x, 0);
            EXPECT_EQ(pass.firstPoint.y, 0);
            EXPECT_EQ(pass.scale, 1u);
        }
    }
}

TEST(FxFrameEntry, OnePassHandsTheRegionOnUnchanged)
{
    TestFrame frame(8, 4, 4, Format(4));
    // The values all differ from what the entry uses without a region, so each expectation below
    // shows that the region's own number came through, including the scale of 0.
    tagDSREGION region{8, 4, 640, 480, 16, 32, 5, 6, 0};
    frame.record.FilterMode = 0x200;
    frame.record.pRegion = &region;
    StandInEffect effect;
    RenderFrameRecord(&effect, &frame.record, 2);
    ASSERT_EQ(effect.passes.size(), 1u);
    const StandInEffect::Pass& pass = effect.passes[0];
    EXPECT_EQ(pass.frameSize.cx, 8);
    EXPECT_EQ(pass.frameSize.cy, 4);
    EXPECT_EQ(pass.fullSize.cx, 640);
    EXPECT_EQ(pass.fullSize.cy, 480);
    EXPECT_EQ(pass.firstPoint.x, 5);
    EXPECT_EQ(pass.firstPoint.y, 6);
    EXPECT_EQ(pass.tileOffset.x, 16);
    EXPECT_EQ(pass.tileOffset.y, 32);
    EXPECT_EQ(pass.scale, 0u);
    EXPECT_EQ(pass.filterMode, 0x200);

    // The same effect is used again, so values left over from the region would show here. Without
    // one, the full size is the picture's own, the offset is 0 and the scale is 1.
    frame.record.pRegion = nullptr;
    frame.record.FilterMode = 0x40;
    RenderFrameRecord(&effect, &frame.record, 2);
    ASSERT_EQ(effect.passes.size(), 2u);
    EXPECT_EQ(effect.passes[1].fullSize.cx, 8);
    EXPECT_EQ(effect.passes[1].fullSize.cy, 4);
    EXPECT_EQ(effect.passes[1].tileOffset.x, 0);
    EXPECT_EQ(effect.passes[1].scale, 1u);
    EXPECT_EQ(effect.passes[1].filterMode, 0x40);
}

int ProgressCallBack(int, int, CFxEffect*, void*) { return 0; }

TEST(FxFrameEntry, HandsTheRecordsTimingAndInstanceBlockToTheEffect)
{
    TestFrame frame(4, 2, 4, Format(4));
    unsigned char block[16] = {'E', 'F', 'X'};
    int context = 0;
    frame.record.pInstance = block;
    frame.record.HostVersion = 7;
    frame.record.Widescreen = 1;
    frame.record.PixelAspect = 1.5;
    frame.record.Duration = 100;
    frame.record.Frame = 40;
    frame.record.FrameRate = 25;
    frame.record.SetupValue = 3;
    frame.record.pProgress = reinterpret_cast<void*>(&ProgressCallBack);
    frame.record.pProgressContext = &context;
    StandInEffect effect;
    RenderFrameRecord(&effect, &frame.record, 2);
    ASSERT_EQ(effect.dataBlocks.size(), 1u);
    EXPECT_EQ(effect.dataBlocks[0], block);
    EXPECT_TRUE(effect.dataListNull);
    EXPECT_EQ(effect.dataCount, 0);
    EXPECT_EQ(effect.HostVersion(), 7);
    EXPECT_EQ(effect.IsWidescreen(), 1);
    EXPECT_DOUBLE_EQ(effect.GetAspect(), 1.5);
    EXPECT_EQ(effect.GetActiveFrame(), 40);
    EXPECT_EQ(effect.GetFPS(), 25);
    // The effect holds the record's setup value multiplied by 256, so 3 arrives as 768.
    EXPECT_EQ(effect.SetupWord(), 3 * 256);
    EXPECT_EQ(effect.GetVEData(), &context);
    EXPECT_EQ(effect.passes.size(), 1u);

    // Without a block the instance data is left alone.
    frame.record.pInstance = nullptr;
    // The second frame is still drawn, so the pass count grows to 2 while the number of SetData
    // calls stays at 1.
    RenderFrameRecord(&effect, &frame.record, 2);
    EXPECT_EQ(effect.dataBlocks.size(), 1u);
    EXPECT_EQ(effect.passes.size(), 2u);
}

TEST(FxFrameEntry, LeavesTheOutputAloneForRecordsItCannotDraw)
{
    struct Case {
        const char* what;
        int width, height, outputPitch, pixelSize;
    };
    const Case cases[] = {
        {"no columns", 0, 4, 8, 4},
        {"no rows", 8, 0, 8, 4},
        {"negative width", -8, 4, 8, 4},
        {"output rows shorter than the picture", 8, 4, 7, 4},
        {"negative output pitch", 8, 4, -8, 4},
        {"a row of more than 2 GB", 8, 4, INT_MAX / 8, 16},
    };
    // Only the record is changed; the planes keep their 8 by 4 pixels of 4 bytes. The entry
    // therefore has to refuse from the numbers alone. In the last case a row would take 268435455
    // * 16 bytes, nearly 4 GB, which does not fit an int.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFrame frame(8, 4, 4, Format(c.pixelSize));
        frame.record.Width = c.width;
        frame.record.Height = c.height;
        frame.record.OutputPitch = c.outputPitch;
        const std::vector<uint8_t> before = frame.output;
        StandInEffect effect;
        RenderFrameRecord(&effect, &frame.record, 2);
        EXPECT_TRUE(effect.passes.empty());
        EXPECT_TRUE(effect.dataBlocks.empty());
        EXPECT_TRUE(frame.output == before);
    }
    TestFrame frame(8, 4, 4, Format(4));
    // With no effect there are no passes to count, so this call only has to return; the null
    // record after it must also leave the effect without a pass.
    RenderFrameRecord(nullptr, &frame.record, 2);
    StandInEffect effect;
    RenderFrameRecord(&effect, nullptr, 2);
    EXPECT_TRUE(effect.passes.empty());
}

}  // namespace
